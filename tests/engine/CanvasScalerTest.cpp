// The canvas scaler: a layout designed for one screen size drawn, and hit, at another. Pixels from
// the software renderer on an offscreen surface; clicks are SDL events pushed into the queue.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/input/Input.h"
#include "engine/input/Screen.h"
#include "engine/platform/sdl/SdlEvents.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneFormat.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/VirtualJoystick.h"
#include "tests/support/PixelFixture.h"

using namespace engine;

namespace {

constexpr uint32_t kBlack = 0x000000FFu, kRed = 0xFF0000FFu;

// Designed for 720x1280: a 200x100 button centred 100 right of and 300 above the middle.
std::string Doc(const std::string& scalerFields) {
  return R"({"objects": [{"name": "Canvas", "rect": true, "components": [{"type": "Canvas"},
    {"type": "CanvasScaler", "fields": )" +
         scalerFields + R"(}], "children": [
    {"name": "btn", "rect": true, "size": [200, 100], "anchoredPosition": [100, 300],
     "components": [{"type": "Image", "fields": {"color": [1, 0, 0, 1]}}, {"type": "Button"}]}]}]})";
}
const std::string kPortrait =
    Doc(R"({"uiScaleMode": 1, "referenceResolution": [720, 1280], "matchWidthOrHeight": 0.5})");

class CanvasScalerTest : public shoal::test::PixelTest {
 protected:
  void SetUp() override {
    PixelTest::SetUp();
    events = std::make_unique<SdlEvents>(*app);
  }
  void TearDown() override {
    events.reset();
    PixelTest::TearDown();
  }
  void Load(const std::string& doc, int w, int h) {
    app->Get<Screen>().SetResolution(w, h);
    SceneFormat::LoadScene(*app, doc, "scaler.json", LoadSceneMode::Single);
    canvas = app->scene().Find("Canvas")->GetComponent<Canvas>();
    button = app->scene().Find("Canvas/btn")->GetComponent<Button>();
    button->onClick.AddListener([this] { ++clicks; });
  }
  static void Click(int x, int y) {
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
      SDL_Event e{};
      e.type = type;
      e.button.button = SDL_BUTTON_LEFT;
      e.button.x = x;
      e.button.y = y;
      ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
  }
  // Pixels of the screen's [x0, x1) x [y0, y1) (top-left origin): all red inside, black just around.
  void ExpectRedBox(int x0, int y0, int x1, int y1) {
    EXPECT_EQ(Covered(x0, y0, x1, y1, kRed), 0) << "not all red inside";
    EXPECT_EQ(Covered(0, 0, app->Get<Screen>().width(), app->Get<Screen>().height(), kBlack),
              (x1 - x0) * (y1 - y0))
        << "red outside the box";
  }
  Vector2 CanvasSize() const { return canvas->rectNode()->sizeDelta; }

  std::unique_ptr<SdlEvents> events;
  Canvas* canvas = nullptr;
  Button* button = nullptr;
  int clicks = 0;
};

TEST_F(CanvasScalerTest, AReferenceLayoutOnAHalfSizeScreenIsDrawnAndClickedAtHalfSize) {
  Load(kPortrait, 360, 640);
  EXPECT_FLOAT_EQ(canvas->scaleFactor(), 0.5f);
  EXPECT_EQ(CanvasSize(), Vector2(720, 1280));
  Frame();
  // Canvas centre (460, 940) of 720x1280 -> pixel (230, 470) y up -> (230, 170) from the top;
  // 100x50 pixels around it.
  ExpectRedBox(180, 145, 280, 195);
  Click(300, 40);  // where the button would be at one pixel per unit: nothing there now
  app->RunFrames(1);
  EXPECT_EQ(clicks, 0);
  Click(275, 190);  // near the drawn button's lower right corner
  app->RunFrames(1);
  EXPECT_EQ(clicks, 1);
  Click(282, 170);  // just right of it
  app->RunFrames(1);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(EventSystem::Current().Press("Canvas/btn"), PressResult::Pressed);
  EXPECT_EQ(clicks, 2);
}

TEST_F(CanvasScalerTest, TheCanvasFollowsTheScreenWhenItIsResized) {
  Load(kPortrait, 360, 640);
  // A corner badge: anchored to the lower left, so its place depends on the canvas's size.
  SceneObject* badge = app->scene().CreateObject("badge", canvas->node(), true);
  badge->rectNode()->anchorMin = badge->rectNode()->anchorMax = badge->rectNode()->pivot = {0, 0};
  badge->rectNode()->sizeDelta = {100, 100};
  badge->rectNode()->SetAnchoredPosition({0, 0});
  Frame();
  ExpectRedBox(180, 145, 280, 195);
  app->Get<Screen>().SetResolution(720, 1280);  // the window grows to the reference size
  Frame();
  EXPECT_FLOAT_EQ(canvas->scaleFactor(), 1.0f);
  // Centre (460, 940) y up -> (460, 340) from the top, 200x100.
  ExpectRedBox(360, 290, 560, 390);
  Click(550, 380);
  app->RunFrames(1);
  EXPECT_EQ(clicks, 1);
  // Turned to landscape with a match of 0.5: the width's and height's ratios cancel out.
  app->Get<Screen>().SetResolution(1280, 720);
  Frame();
  EXPECT_NEAR(canvas->scaleFactor(), 1.0f, 1e-5);
  EXPECT_NEAR(CanvasSize().x, 1280, 1e-2);
  Rect r = badge->rectNode()->worldRect();
  EXPECT_NEAR(r.x, 0, 1e-2);
  EXPECT_NEAR(r.y, 0, 1e-2);
  EXPECT_NEAR(r.width, 100, 1e-3);
  app->Get<Screen>().SetResolution(360, 640);
  Frame();
  r = badge->rectNode()->worldRect();
  EXPECT_NEAR(r.x, 0, 1e-3);
  EXPECT_NEAR(r.y, 0, 1e-3);
  EXPECT_NEAR(r.width, 50, 1e-3);
  ExpectRedBox(180, 145, 280, 195);
}

// On a screen of another aspect the match picks which side keeps the layout's proportions.
TEST_F(CanvasScalerTest, TheMatchBlendsTheWidthAndHeightRatiosLogarithmically) {
  struct Case {
    std::string fields;
    int w, h;
    float scale;
  } cases[] = {
      {R"({"uiScaleMode": 1, "referenceResolution": [720, 1280], "matchWidthOrHeight": 0})", 720, 640, 1.0f},
      {R"({"uiScaleMode": 1, "referenceResolution": [720, 1280], "matchWidthOrHeight": 1})", 720, 640, 0.5f},
      {R"({"uiScaleMode": 1, "referenceResolution": [720, 1280], "matchWidthOrHeight": 0.5})", 720, 640,
       std::sqrt(0.5f)},
      {R"({"uiScaleMode": 1})", 1600, 600, 2.0f},                   // default 800x600, width
      {R"({"uiScaleMode": 0, "scaleFactor": 2})", 400, 300, 2.0f},  // constant pixel size
      {R"({"referenceResolution": [720, 1280]})", 360, 640, 1.0f},  // mode 0 ignores it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields);
    clicks = 0;
    Load(Doc(c.fields), c.w, c.h);
    button->rectNode()->SetAnchoredPosition({20, 20});  // on the screen in every case
    Frame();
    EXPECT_NEAR(canvas->scaleFactor(), c.scale, 1e-5);
    EXPECT_NEAR(CanvasSize().x, c.w / c.scale, 1e-2);
    EXPECT_NEAR(CanvasSize().y, c.h / c.scale, 1e-2);
    // The button is 200x100 units wherever the canvas puts it, and a click at its drawn centre hits.
    Rect r = button->rectNode()->worldRect();
    EXPECT_NEAR(r.width, 200 * c.scale, 1e-3);
    EXPECT_NEAR(r.height, 100 * c.scale, 1e-3);
    int cx = int(std::lround(r.center().x)), cy = c.h - int(std::lround(r.center().y));
    EXPECT_EQ(Pixel(cx, cy), kRed);
    Click(cx, cy);
    app->RunFrames(1);
    EXPECT_EQ(clicks, 1);
  }
}

TEST_F(CanvasScalerTest, ADisabledScalerLeavesOnePixelPerUnit) {
  Load(kPortrait, 360, 640);
  canvas->GetComponent<CanvasScaler>()->SetEnabled(false);
  EXPECT_EQ(CanvasSize(), Vector2(360, 640));
  EXPECT_EQ(canvas->rectNode()->localScale(), Vector3(1, 1, 1));
  canvas->GetComponent<CanvasScaler>()->SetEnabled(true);
  EXPECT_EQ(CanvasSize(), Vector2(720, 1280));
}

// A drag moves a scroll view's content with the finger, and the stick reads the finger in its own
// units, on a half-size canvas.
TEST_F(CanvasScalerTest, DragsAndTheJoystickFollowTheFingerOnAScaledCanvas) {
  Load(R"({"objects": [{"name": "Canvas", "rect": true, "components": [{"type": "Canvas"},
    {"type": "CanvasScaler", "fields": {"uiScaleMode": 1, "referenceResolution": [720, 1280]}}], "children": [
    {"name": "view", "rect": true, "size": [400, 400], "anchoredPosition": [0, 200],
     "components": [{"type": "Image"}, {"type": "RectMask2D"},
       {"type": "ScrollRect", "fields": {"content": {"ref": "Canvas/view/content"}, "vertical": false}}],
     "children": [{"name": "content", "rect": true, "size": [1200, 400],
       "components": [{"type": "Image", "fields": {"color": [1, 0, 0, 1]}}]}]},
    {"name": "stick", "rect": true, "size": [300, 300], "anchoredPosition": [0, -300],
     "components": [{"type": "Image"}, {"type": "VirtualJoystick", "fields": {"radius": 100}}]},
    {"name": "btn", "rect": true, "size": [10, 10], "anchoredPosition": [300, 600],
     "components": [{"type": "Image"}, {"type": "Button"}]}]}]})",
       360, 640);
  app->RunFrames(1);
  auto* content = app->scene().Find("Canvas/view/content")->rectNode();
  Input& input = app->Get<Input>();
  // The view is 200x200 pixels centred at pixel (180, 420) y up; drag 40 pixels left.
  float before = content->worldRect().x;
  input.QueuePointerDown({180, 420});
  app->RunFrames(1);
  input.QueuePointerMove({160, 420});
  app->RunFrames(1);
  input.QueuePointerMove({140, 420});
  app->RunFrames(1);
  input.QueuePointerUp({140, 420});
  app->RunFrames(1);
  EXPECT_NEAR(content->worldRect().x - before, -40, 1e-3) << "the content moves as far as the finger";

  // The stick's area is centred at pixel (180, 170); 25 pixels right is 50 of its units: half way.
  auto* stick = app->scene().Find("Canvas/stick")->GetComponent<VirtualJoystick>();
  input.QueuePointerDown({180, 170});
  app->RunFrames(1);
  input.QueuePointerMove({205, 170});
  app->RunFrames(1);
  EXPECT_NEAR(stick->axis().x, 0.5f, 1e-4);
  EXPECT_NEAR(stick->axis().y, 0.0f, 1e-4);
  input.QueuePointerUp({205, 170});
  app->RunFrames(1);
}

TEST_F(CanvasScalerTest, BadSizesAndMatchesAreErrorsNamingTheDocumentAndField) {
  struct Case {
    const char* fields;
    const char* message;
  } cases[] = {
      {R"({"referenceResolution": [0, 1280]})",
       "fields.referenceResolution: referenceResolution must have a positive width and height"},
      {R"({"referenceResolution": [720, -1]})",
       "fields.referenceResolution: referenceResolution must have a positive"},
      {R"({"matchWidthOrHeight": 1.5})",
       "fields.matchWidthOrHeight: matchWidthOrHeight must be in 0..1, not 1.5"},
      {R"({"matchWidthOrHeight": -0.1})", "fields.matchWidthOrHeight: matchWidthOrHeight must be in 0..1"},
      {R"({"scaleFactor": 0})", "fields.scaleFactor: scaleFactor must be a positive number, not 0"},
      {R"({"uiScaleMode": 2})", "fields.uiScaleMode: must be 0 (constant pixel size) or 1"},
  };
  for (const Case& c : cases) {
    try {
      SceneFormat::LoadScene(*app, Doc(c.fields), "scaler.json");
      ADD_FAILURE() << c.fields << " was accepted";
    } catch (const SceneFormatError& e) {
      std::string what = e.what();
      EXPECT_EQ(what.rfind("scaler.json: ", 0), 0u) << what;
      EXPECT_NE(what.find("CanvasScaler > " + std::string(c.message)), std::string::npos) << what;
    }
    EXPECT_EQ(app->scene().Find("Canvas"), nullptr) << "a refused document leaves nothing behind";
  }
  CanvasScaler scaler;
  EXPECT_THROW(scaler.SetReferenceResolution({NAN, 10}), std::invalid_argument);
  EXPECT_THROW(scaler.SetMatchWidthOrHeight(NAN), std::invalid_argument);
  EXPECT_EQ(scaler.referenceResolution(), Vector2(800, 600)) << "a refused value changes nothing";
}

}  // namespace
