// The touch controls driven end to end: SDL mouse and finger events pushed into SDL's queue as a
// window would, read by the shell's event pump, through Input and the event system to the demo's
// joystick and fire button (their own templates, under the start-up canvas), to the scripts'
// listeners; drawn by the software renderer offscreen, whose pixels show the knob, the arrow and the
// button's size. No display needed.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/assets/Texture2D.h"
#include "engine/input/Screen.h"
#include "engine/platform/sdl/SdlEvents.h"
#include "engine/render/Graphics.h"
#include "engine/render/sdl/SdlRenderer.h"
#include "engine/scene/SceneFormat.h"
#include "engine/ui/VirtualJoystick.h"
#include "lua/LuaEnv.h"
#include "scene/TouchControls.h"
#include "tests/startup/StartupFixture.h"

using namespace shoal;

namespace {

constexpr int kWidth = 360, kHeight = 640;

// The scripts note every control event as a "touch ..." line, and touchUI when it changes.
const char* kScript = R"(
local function note(s) print("touch " .. s) end
local lastTouchUI
function start()
  -- The loading panel goes, as the demo's scripts do it.
  SceneObject.Find("Canvas/Load").node.localScale = Vector3(0, 0, 0)
  local fire = SceneObject.Find("Canvas/Hud/fire")
  local trigger = fire:GetComponent("ButtonTriggerListener")
  trigger.onClick:AddListener(function() note("click") end)
  trigger.onDoubleClick:AddListener(function() note("double click") end)
  trigger.onPress:AddListener(function() note("press") end)
  fire:AddComponent("UIBtnScaleEffect")
  local stick = SceneObject.Find("Canvas/TactileControlsCanvas/Joystick"):GetComponent("VirtualJoystick")
  stick.onTouchStart:AddListener(function() note("touch start") end)
  stick.onMoveStart:AddListener(function() note("move start") end)
  stick.onMove:AddListener(function(d) note(string.format("move %.2f,%.2f", d.x, d.y)) end)
  stick.onMoveEnd:AddListener(function() note("move end") end)
  stick.onTouchUp:AddListener(function() note("touch up") end)
  TouchInput.SetControlActivated("Joystick", true)
end
function update()
  -- What a test asks of the frame, as one line.
  if probe then
    local line = probe()
    if line then note(line) end
  end
  local over = LCC.touchUI()
  if over ~= lastTouchUI then
    lastTouchUI = over
    note("touchUI " .. tostring(over))
  end
end
)";

bool Yellow(uint32_t rgba) {  // the arrow
  return (rgba >> 24) > 200 && ((rgba >> 8) & 0xff) < 100;
}
bool Light(uint32_t rgba) {  // the knob
  return (rgba >> 24) > 120 && ((rgba >> 16) & 0xff) > 140 && ((rgba >> 8) & 0xff) > 150 && !Yellow(rgba);
}

// The start-up scene with the demo's hud (its fire button: long press after 0.25 s) and joystick
// (radius 60, dead zone 0.15) under its canvas, on a 360 x 640 screen; frames of 1/16 s, so sums of
// frame times are exact.
class TouchInputTest : public test::StartupTest {
 protected:
  void Configure(engine::AppOptions& o) override { o.manualStep = 1.0 / 16; }
  void SetUp() override {
    StartupTest::SetUp();
    events = std::make_unique<engine::SdlEvents>(*app);
    graphics = &app->Get<engine::Graphics>();
    graphics->SetRenderer(engine::SdlRenderer::CreateOffscreen(kWidth, kHeight));
    // The screen keeps its size whatever the start-up asks, as with `shoal run --window`.
    app->AddHook(engine::FramePhase::FrameStart, [this] {
      engine::Screen& screen = app->Get<engine::Screen>();
      if (screen.width() != kWidth || screen.height() != kHeight) screen.SetResolution(kWidth, kHeight);
    });
    app->Get<engine::Screen>().SetResolution(kWidth, kHeight);
    AgreeBeforehand();
    Scripts({{"main.lua", kScript}});
    main = Boot();
    ASSERT_TRUE(main);
    engine::Node* canvas = app->scene().Find("Canvas")->node();
    for (const char* t : {"hud/hud.prefab", "joystick/joystick.prefab"})
      ASSERT_TRUE(engine::SceneFormat::Instantiate(
          *app, test::ReadFile(std::string(SHOAL_SOURCE_DIR) + "/demo/templates/prefab/" + t), canvas, t));
    ASSERT_TRUE(RunToScripts(main));
    Frames();
    touchUI.clear();
  }
  void TearDown() override {
    events.reset();
    StartupTest::TearDown();
  }

  using Lines = std::vector<std::string>;
  // Runs `n` frames; returns the control events the scripts heard in them (their touchUI changes go
  // to `touchUI`) and keeps the last frame's pixels.
  Lines Frames(int n = 1) {
    log->Clear();
    app->RunFrames(n);
    shot = graphics->renderer().ReadPixels();
    EXPECT_TRUE(shot);
    Lines out;
    for (const std::string& t : log->Texts())
      if (t.rfind("touch touchUI ", 0) == 0)
        touchUI.push_back(t.substr(14));
      else if (t.rfind("touch ", 0) == 0)
        out.push_back(t.substr(6));
    return out;
  }
  void Lua(const std::string& code) { main->luaMainEnv->DoString(code, "test"); }

  // A mouse, or a finger by its SDL id; positions are screen pixels (lower-left origin).
  struct Pointer {
    bool mouse;
    SDL_FingerID finger;
  };
  static void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
  enum Kind { kDown, kMove, kUp };
  static void Send(Pointer p, Kind kind, engine::Vector2 at) {
    SDL_Event e{};
    if (p.mouse) {
      int x = int(at.x), y = int(float(kHeight) - at.y);
      if (kind == kMove) {
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        e.motion.state = SDL_BUTTON_LMASK;
      } else {
        e.type = kind == kDown ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = kind == kDown ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = y;
      }
    } else {
      e.type = kind == kDown ? SDL_FINGERDOWN : kind == kMove ? SDL_FINGERMOTION : SDL_FINGERUP;
      e.tfinger.fingerId = p.finger;
      e.tfinger.x = at.x / float(kWidth);
      e.tfinger.y = 1.0f - at.y / float(kHeight);
    }
    Push(e);
  }
  static void Down(Pointer p, engine::Vector2 at) { Send(p, kDown, at); }
  static void Move(Pointer p, engine::Vector2 at) { Send(p, kMove, at); }
  static void Up(Pointer p, engine::Vector2 at) { Send(p, kUp, at); }
  static void Tap(Pointer p, engine::Vector2 at) {
    Down(p, at);
    Up(p, at);
  }

  engine::SceneObject* Find(const std::string& path) { return app->scene().Find(path); }
  engine::RectNode* Rect(const std::string& path) { return Find(path)->rectNode(); }
  static constexpr const char* kStick = "Canvas/TactileControlsCanvas/Joystick";
  engine::Vector2 StickCentre() { return Rect(kStick)->worldRect().center(); }
  engine::Vector2 FireCentre() { return Rect("Canvas/Hud/fire")->worldRect().center(); }
  engine::VirtualJoystick* Stick() { return Find(kStick)->GetComponent<engine::VirtualJoystick>(); }
  engine::Vector2 KnobAt() { return Rect(std::string(kStick) + "/Knob")->anchoredPosition(); }
  engine::SceneObject* ArrowObject() { return Find(std::string(kStick) + "/Arrow"); }
  float ArrowZ() { return ArrowObject()->rectNode()->localEulerAngles().z; }
  float HintY() { return Rect("Canvas/TactileControlsCanvas/ShowArea")->anchoredPosition3D().y; }

  // A pixel of the last frame, at screen pixels (lower-left origin).
  uint32_t Pixel(engine::Vector2 p) const {
    return shot ? shot->GetPixel(int(p.x), kHeight - 1 - int(p.y)) : 0;
  }

  std::unique_ptr<engine::SdlEvents> events;
  engine::Graphics* graphics = nullptr;
  Main* main = nullptr;
  std::shared_ptr<engine::Texture2D> shot;
  Lines touchUI;
};

TEST_F(TouchInputTest, PressDragAndReleaseOnTheStickWithTheMouseOrAFinger) {
  for (Pointer p : {Pointer{true, 0}, Pointer{false, 41}}) {
    SCOPED_TRACE(p.mouse ? "mouse" : "finger");
    const engine::Vector2 c = StickCentre();
    EXPECT_EQ(HintY(), 340) << "the hint shows while the stick is idle";
    // Down inside the dead zone (9 pixels): the stick takes the pointer, the knob follows, no move.
    Down(p, c + engine::Vector2(5, 0));
    EXPECT_EQ(Frames(), Lines{"touch start"});
    EXPECT_TRUE(Stick()->isTouched());
    EXPECT_EQ(HintY(), 9999);
    EXPECT_FALSE(ArrowObject()->activeSelf());
    EXPECT_NEAR(KnobAt().x, 5, 0.01);

    // Dragged beyond the radius: the knob stops at 60, the direction has length 1; the arrow turns
    // to it (drawn pointing up: clockwise for directions to the right) and shows beside the knob.
    struct Case {
      engine::Vector2 to;
      const char* move;
      float z;
    } cases[] = {{{0, 100}, "move 0.00,1.00", 0},
                 {{100, 0}, "move 1.00,0.00", 270},
                 {{-100, 0}, "move -1.00,0.00", 90},
                 {{0, -100}, "move 0.00,-1.00", 180},
                 {{50, 50}, "move 0.71,0.71", 315}};
    bool first = true;
    for (const Case& k : cases) {
      SCOPED_TRACE(k.move);
      Move(p, c + k.to);
      EXPECT_EQ(Frames(), (first ? Lines{"move start", k.move} : Lines{k.move}));
      first = false;
      engine::Vector2 unit = glm::normalize(k.to);
      EXPECT_NEAR(glm::length(KnobAt() - unit * 60.0f), 0, 0.05);
      EXPECT_TRUE(ArrowObject()->activeSelf());
      EXPECT_NEAR(ArrowZ(), k.z, 1e-3);
      EXPECT_EQ(HintY(), 9999) << "hidden while the stick is used";
      EXPECT_TRUE(Yellow(Pixel(c + unit * 5.0f)));
      EXPECT_FALSE(Yellow(Pixel(c - unit * 5.0f)));
      // The knob, beside the arrow that runs under it.
      EXPECT_TRUE(Light(Pixel(c + unit * 60.0f + engine::Vector2(-unit.y, unit.x) * 25.0f)));
      EXPECT_FALSE(Light(Pixel(c)));
    }
    EXPECT_EQ(Frames(), Lines{"move 0.71,0.71"}) << "a held stick reports every frame";

    // Back into the dead zone: the move ends, the arrow hides and the hint shows.
    Move(p, c + engine::Vector2(4, -4));
    EXPECT_EQ(Frames(), (Lines{"move 0.00,0.00", "move end"}));
    EXPECT_FALSE(ArrowObject()->activeSelf());
    EXPECT_EQ(HintY(), 340);
    Move(p, c + engine::Vector2(-100, 0));
    EXPECT_EQ(Frames(), (Lines{"move start", "move -1.00,0.00"}));
    // Released: the knob goes home.
    Up(p, c + engine::Vector2(-100, 0));
    EXPECT_EQ(Frames(), (Lines{"move 0.00,0.00", "move end", "touch up"}));
    EXPECT_FALSE(Stick()->isTouched());
    EXPECT_EQ(KnobAt(), engine::Vector2(0, 0));
    EXPECT_EQ(HintY(), 340);
    EXPECT_FALSE(ArrowObject()->activeSelf());
    EXPECT_TRUE(Light(Pixel(c)));
    // Moves after the release are the pointer's own business.
    Move(p, c + engine::Vector2(50, 0));
    EXPECT_EQ(Frames(), Lines{});
  }
}

TEST_F(TouchInputTest, TwoFingersTheStickKeepsItsFingerWhileTheFireButtonClicksAndHolds) {
  const Pointer stickFinger{false, 7}, fireFinger{false, 8};
  const engine::Vector2 c = StickCentre(), fire = FireCentre();
  // Landed inside the stick and moved out of the area within the same frame: still the stick's.
  Down(stickFinger, c + engine::Vector2(30, 0));
  Move(stickFinger, c + engine::Vector2(100, 0));
  EXPECT_EQ(Frames(), (Lines{"touch start", "move start", "move 1.00,0.00"}));
  auto others = [](const Lines& lines) {  // all but the stick's move reports
    Lines out;
    for (const std::string& l : lines)
      if (l != "move 1.00,0.00") out.push_back(l);
    return out;
  };
  // The start-up turns multi-touch off: a second finger is not seen.
  Tap(fireFinger, fire);
  EXPECT_EQ(others(Frames(10)), Lines{});
  Lua("Input.multiTouchEnabled = true");

  // A tap is reported as a click 0.5 s after it; two taps within that time as one double click.
  Tap(fireFinger, fire);
  EXPECT_EQ(others(Frames(7)), Lines{});
  EXPECT_EQ(others(Frames()), Lines{"click"});
  Tap(fireFinger, fire);
  Frames();
  Tap(fireFinger, fire);
  EXPECT_EQ(others(Frames(6)), Lines{});
  EXPECT_EQ(others(Frames()), Lines{"double click"});
  EXPECT_TRUE(Stick()->isTouched());
  EXPECT_NEAR(glm::length(Stick()->axis() - engine::Vector2(1, 0)), 0, 1e-4);

  // Held: shrunk at once; a long press after more than 0.25 s, then on every frame.
  engine::Vector2 edge = Rect("Canvas/Hud/fire")->worldRect().min() + engine::Vector2(3, 75);
  engine::Vector2 beside = edge - engine::Vector2(8, 0);
  Frames();
  uint32_t buttonColour = Pixel(edge);
  ASSERT_NE(buttonColour, Pixel(beside));
  Down(fireFinger, fire);
  EXPECT_EQ(others(Frames(4)), Lines{}) << "held 0.25 s exactly: not yet";
  engine::Node* button = Find("Canvas/Hud/fire")->node();
  EXPECT_EQ(button->localScale(), engine::Vector3(0.9f));
  EXPECT_EQ(Pixel(edge), Pixel(beside)) << "the edge is bare while the button is shrunk";
  EXPECT_EQ(others(Frames()), Lines{"press"});
  EXPECT_EQ(others(Frames(2)), (Lines{"press", "press"}));
  // The stick's finger slides over the button and back: the other finger's hold goes on.
  Move(stickFinger, fire + engine::Vector2(30, 30));
  Frames();
  Move(stickFinger, c + engine::Vector2(100, 0));
  EXPECT_EQ(others(Frames(2)), (Lines{"press", "press"}));
  EXPECT_TRUE(Stick()->isTouched());
  // Released over the button: the click that ends a long press is swallowed; the size comes back.
  Up(fireFinger, fire);
  EXPECT_EQ(others(Frames(10)), Lines{});
  EXPECT_EQ(button->localScale(), engine::Vector3(1));
  EXPECT_EQ(Pixel(edge), buttonColour);

  Up(stickFinger, c + engine::Vector2(100, 0));
  EXPECT_EQ(Frames(), (Lines{"move 0.00,0.00", "move end", "touch up"}));
}

// A press and a release inside one frame, as a quick click or tap sends them: the frame's down and up
// are both true and every consumer sees the whole tap; a second tap in the same frame is the next
// frame's, not merged into the first.
TEST_F(TouchInputTest, TapsInsideOneFrameReachEveryConsumerOneByOne) {
  const Pointer mouse{true, 0}, finger{false, 9};
  const engine::Vector2 c = StickCentre(), fire = FireCentre();
  Lua(R"(Input.multiTouchEnabled = true
    probe = function()
      local down, up, held = Input.GetMouseButtonDown(0), Input.GetMouseButtonUp(0), Input.GetMouseButton(0)
      if down or up then return string.format("mouse down %s up %s held %s", tostring(down), tostring(up), tostring(held)) end
    end)");
  Tap(mouse, fire);
  EXPECT_EQ(Frames(), Lines{"mouse down true up true held false"});
  EXPECT_EQ(Frames(8), Lines{"click"});
  EXPECT_EQ(Find("Canvas/Hud/fire")->node()->localScale(), engine::Vector3(1));

  // Two clicks in one frame: one in this frame, one in the next, so a double click.
  Tap(mouse, fire);
  Tap(mouse, fire);
  EXPECT_EQ(Frames(), Lines{"mouse down true up true held false"});
  EXPECT_EQ(Frames(), Lines{"mouse down true up true held false"});
  EXPECT_EQ(Frames(8), Lines{"double click"});

  // The stick takes a tap too: its touch starts and ends in that frame; three taps, three frames.
  Lua("probe = nil");
  Tap(finger, c);
  EXPECT_EQ(Frames(), (Lines{"touch start", "touch up"}));
  for (int i = 0; i < 3; ++i) Tap(finger, c + engine::Vector2(float(i), 0));
  EXPECT_EQ(Frames(), (Lines{"touch start", "touch up"}));
  EXPECT_EQ(Frames(), (Lines{"touch start", "touch up"}));
  EXPECT_EQ(Frames(), (Lines{"touch start", "touch up"}));
  EXPECT_EQ(Frames(3), Lines{});
  // A press held across frames then released: the same as before.
  Down(finger, c);
  EXPECT_EQ(Frames(), Lines{"touch start"});
  Up(finger, c);
  EXPECT_EQ(Frames(), Lines{"touch up"});
}

// A press that begins on an element that takes pointer events belongs to the interface until it
// lifts, wherever it goes; one that begins on the field stays the field's. Scripts ask through
// Input.IsPointerOverUI, for the mouse or a finger.
TEST_F(TouchInputTest, APressThatBeganOnTheInterfaceIsTheInterfacesUntilItLifts) {
  const Pointer mouse{true, 0}, finger{false, 12};
  const engine::Vector2 fire = FireCentre(), stick = StickCentre(), field(180, 400);
  ASSERT_EQ(app->Get<engine::EventSystem>().Raycast(field), nullptr) << "the field has no element";
  Lua(R"(Input.multiTouchEnabled = true
    probe = function()
      return "over " .. tostring(Input.IsPointerOverUI()) .. " " .. tostring(Input.IsPointerOverUI(1))
    end)");
  Frames();
  struct Step {
    Pointer p;
    Kind kind;
    engine::Vector2 at;
    const char* seen;  // the probe's line in the step's frame, then in the next
    const char* after;
  } steps[] = {
      {mouse, kMove, field, "over false false", "over false false"},
      {mouse, kMove, fire, "over true false", "over true false"},  // hovering the button
      {mouse, kDown, fire, "over true false", "over true false"},  // pressed on it
      {mouse, kMove, field, "over true false",
       "over true false"},  // dragged onto the field: still the interface's
      {mouse, kUp, field, "over true false",
       "over false false"},  // lifted there: the interface's in that frame
      {mouse, kDown, field, "over false false", "over false false"},  // a press on the field
      {mouse, kMove, fire, "over false false",
       "over false false"},  // dragged over the button: still the field's
      {mouse, kUp, fire, "over false false", "over true false"},  // lifted: then it hovers the button
      {mouse, kMove, field, "over false false", "over false false"},
      {mouse, kDown, field, "over false false", "over false false"},  // held on the field, and
      {finger, kDown, stick, "over false true", "over false true"},   // a finger (pointer 1) on the stick
      {finger, kMove, field, "over false true", "over false true"},
      {finger, kUp, field, "over false true", "over false false"},
      {mouse, kUp, field, "over false false", "over false false"},
      {mouse, kDown, fire, "over true false", "over true false"},  // a tap on the button in one frame
      {mouse, kUp, fire, "over true false", "over true false"},
  };
  auto probed = [](const Lines& lines) {
    Lines overs;
    for (const std::string& l : lines)
      if (l.rfind("over ", 0) == 0) overs.push_back(l);
    return overs;
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    const Step& s = steps[i];
    SCOPED_TRACE("step " + std::to_string(i + 1));
    Send(s.p, s.kind, s.at);
    if (i + 1 < std::size(steps) && steps[i + 1].kind == kUp && s.kind == kDown &&
        i + 1 == std::size(steps) - 1) {
      Send(steps[i + 1].p, kUp, steps[i + 1].at);  // the last press and release in one frame
      EXPECT_EQ(probed(Frames()), Lines{s.seen});
      EXPECT_EQ(probed(Frames()), Lines{steps[i + 1].after});
      break;
    }
    EXPECT_EQ(probed(Frames()), Lines{s.seen});
    EXPECT_EQ(probed(Frames()), Lines{s.after});
  }
}

TEST_F(TouchInputTest, TouchUIIsTrueWhileATouchOnTheStickHasNoOtherElementOverIt) {
  const Pointer finger{false, 3};
  const engine::Vector2 c = StickCentre();
  Tap(finger, FireCentre());  // a touch elsewhere
  Frames();
  EXPECT_EQ(touchUI, Lines{});
  Down(finger, c);
  Frames();
  EXPECT_EQ(touchUI, Lines{"true"});
  Up(finger, c);
  Frames(2);
  EXPECT_EQ(touchUI, (Lines{"true", "false"}));

  // The loading panel back over everything: the stick still takes the finger, but touchUI is false.
  touchUI.clear();
  Lua(R"(SceneObject.Find("Canvas/Load").node.localScale = Vector3(1, 1, 1))");
  Down(finger, c);
  EXPECT_EQ(Frames(), Lines{"touch start"});
  EXPECT_EQ(touchUI, Lines{});
  EXPECT_TRUE(log->Contains("touchUI:Load"));
  Up(finger, c);
  Frames();
}

TEST_F(TouchInputTest, AStickScriptsSwitchOffHidesAndTakesNoFingerUntilSwitchedOnAgain) {
  const Pointer finger{false, 5};
  const engine::Vector2 c = StickCentre();
  const engine::Vector2 area = Rect(kStick)->worldRect().min() + engine::Vector2(5, 5);
  const engine::Vector2 outside = area - engine::Vector2(10, 0);
  Frames();
  EXPECT_NE(Pixel(area), Pixel(outside)) << "the stick is drawn";
  EXPECT_TRUE(Light(Pixel(c)));

  Lua(R"(TouchInput.SetControlActivated("Joystick", false))");
  Frames();
  EXPECT_FALSE(Stick()->visible());
  EXPECT_EQ(HintY(), 9999);
  EXPECT_EQ(Pixel(area), Pixel(outside)) << "not drawn";
  EXPECT_FALSE(Light(Pixel(c)));
  Down(finger, c + engine::Vector2(40, 0));
  EXPECT_EQ(Frames(), Lines{});
  Up(finger, c + engine::Vector2(40, 0));
  Frames();

  Lua(R"(TouchInput.SetControlActivated("Joystick", true))");
  Frames();
  EXPECT_EQ(HintY(), 340);
  EXPECT_TRUE(Stick()->visible());
  EXPECT_NE(Pixel(area), Pixel(outside)) << "drawn again";
  EXPECT_TRUE(Light(Pixel(c)));
  Down(finger, c + engine::Vector2(40, 0));
  EXPECT_EQ(Frames(), (Lines{"touch start", "move start", "move 0.67,0.00"}));
}

}  // namespace
