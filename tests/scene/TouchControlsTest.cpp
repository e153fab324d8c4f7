/*
 * Feeds queued pointer events to on-screen controls and checks how they answer over the following
 * frames. One fixture records a button's click, double-click and long-press events with their
 * times; the other builds a joystick with a direction arrow and a hint area and reads their state
 * directly. Queued input is handled when the next frame runs, so a test queues first, then calls
 * RunFrames, then checks. The expected times follow from the frame step, so a change to the step
 * or to a frame count changes them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/input/Input.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/VirtualJoystick.h"
#include "scene/SceneBehaviours.h"
#include "scene/TouchControls.h"
#include "tests/support/AppFixture.h"

using namespace shoal;

namespace {

// A 200 x 100 button at the screen's centre with a ButtonTriggerListener; frames of 1/8 s, so the
// sums of frame times are exact.
class TriggerTest : public test::AppTest {
 protected:
  void Configure(engine::AppOptions& o) override { o.manualStep = 0.125; }
  void SetUp() override {
    AppTest::SetUp();
    engine::SceneObject* canvas = app->scene().CreateObject("Canvas", nullptr, true);
    canvas->AddComponent<engine::Canvas>();
    button = app->scene().CreateObject("btn", canvas->node(), true);
    button->rectNode()->sizeDelta = {200, 100};
    button->AddComponent<engine::Image>();
    listener = button->AddComponent<ButtonTriggerListener>();
    // The three callbacks write to one list, so a test checks the kind, the order and the time of
    // events in one comparison, and an unwanted extra event fails it too.
    listener->onClick.AddListener([this] { events.push_back("click@" + Now()); });
    listener->onDoubleClick.AddListener([this] { events.push_back("double@" + Now()); });
    listener->onPress.AddListener([this] { events.push_back("press@" + Now()); });
    // With this frame spent, the input a test queues first is handled at t = 0.125.
    app->RunFrames(1);  // the first frame, at t = 0
  }
  std::string Now() {
    char buf[16];
    // Three decimals show a multiple of 1/8 s in full, so the strings can be compared exactly.
    std::snprintf(buf, sizeof buf, "%.3f", app->time().time);
    return buf;
  }
  engine::Input& input() { return app->Get<engine::Input>(); }
  engine::Vector2 centre() { return button->rectNode()->worldRect().center(); }
  // The position is worked out when the event is queued, from the button's rectangle at that
  // moment.
  void Down(int finger = 1) { input().QueuePointerDown(centre(), finger); }
  void Up(int finger = 1) { input().QueuePointerUp(centre(), finger); }
  // A quick tap: down and up within the next frame.
  void Click() {
    Down();
    Up();
    app->RunFrames(1);
  }

  engine::SceneObject* button = nullptr;
  ButtonTriggerListener* listener = nullptr;
  std::vector<std::string> events;
};

TEST_F(TriggerTest, LongPressIsStrictAndRepeatsUnlessOnceOnly) {
  // Down at the frame of t = 0.125, whose Update already counts its 1/8 s.
  Down();
  // These frames run at t = 0.125 to 0.5 and add 4 * 0.125 = 0.5 s. The hold must exceed the
  // threshold, so the event comes one frame later, at 0.625.
  app->RunFrames(4);  // held 0.5 s exactly: not yet
  EXPECT_TRUE(events.empty());
  app->RunFrames(1);
  EXPECT_EQ(events, (std::vector<std::string>{"press@0.625"}));
  app->RunFrames(2);  // every frame after the threshold
  EXPECT_EQ(events.size(), 3u);
  // Released over the element: the click that ends the long press is swallowed.
  Up();
  // Ten frames are 1.25 s, longer than a click waits before it is reported, so a late click would
  // show up in the list.
  app->RunFrames(10);
  EXPECT_EQ(events, (std::vector<std::string>{"press@0.625", "press@0.750", "press@0.875"}));
  EXPECT_FALSE(listener->isPress);

  events.clear();
  listener->responseOnceByPress = true;
  Down();
  // Held for 1.5 s, far past the threshold, where the repeating mode would have added an event per
  // frame.
  app->RunFrames(12);
  EXPECT_EQ(events.size(), 1u);
  Up();
  app->RunFrames(10);
  EXPECT_EQ(events.size(), 1u);
}

TEST_F(TriggerTest, ThreeQuickClicksAreOneDoubleClick) {
  Click();  // t = 0.125
  Click();
  Click();
  // The clicks fall at 0.125, 0.25 and 0.375, and the one event comes at 0.5, which is 0.375 s
  // after the first click. Later clicks neither restart the wait nor start a second event.
  app->RunFrames(3);
  EXPECT_EQ(events, (std::vector<std::string>{"double@0.500"}));
}

TEST_F(TriggerTest, ClicksFurtherApartAreTwoClicksEachReportedAfterTheInterval) {
  Click();  // t = 0.125
  // Runs to t = 0.375, 0.25 s after the click: a second click could still follow, so nothing is
  // reported yet.
  app->RunFrames(2);
  EXPECT_TRUE(events.empty());
  app->RunFrames(1);
  EXPECT_EQ(events, (std::vector<std::string>{"click@0.500"}));
  app->RunFrames(1);
  Click();  // t = 0.75
  // Runs to t = 1.375. The second click is reported 0.375 s after it was made, at 1.125, just as
  // the first was at 0.125 + 0.375 = 0.5.
  app->RunFrames(5);
  EXPECT_EQ(events, (std::vector<std::string>{"click@0.500", "click@1.125"}));
}

TEST_F(TriggerTest, ScaleEffectShrinksWhileHeld) {
  // Shares the button with the listener from SetUp, so both components sit on the element that is
  // pressed.
  auto* effect = button->AddComponent<UIBtnScaleEffect>();
  effect->_downScale = 0.8f;
  Down();
  app->RunFrames(1);
  EXPECT_EQ(button->node()->localScale(), engine::Vector3(0.8f));
  Up();
  app->RunFrames(1);
  EXPECT_EQ(button->node()->localScale(), engine::Vector3(1));
}

// A joystick 200 units wide at the screen's centre with its arrow, and the hint area of the canvas
// "TactileControlsCanvas".
class JoyTest : public test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    engine::SceneObject* hud = app->scene().CreateObject("TactileControlsCanvas", nullptr, true);
    hud->AddComponent<engine::Canvas>();
    engine::SceneObject* area = app->scene().CreateObject("ShowArea", hud->node(), true);
    hint = area->rectNode();
    // Starts almost transparent, so that the opaque colour expected by the first test must come
    // from the code under test.
    area->AddComponent<engine::Image>()->color = engine::Color(1, 1, 1, 0.2f);
    engine::SceneObject* joy = app->scene().CreateObject("Joystick", hud->node(), true);
    // Keeps the joystick inactive until DirRect is set, so its components first run fully wired.
    // The hint area is not handed to them here and has to be reached through the scene, so keep
    // the object names and nesting.
    joy->SetActive(false);
    joy->rectNode()->sizeDelta = {200, 200};
    joy->AddComponent<engine::Image>();
    stick = joy->AddComponent<engine::VirtualJoystick>();
    arrow = app->scene().CreateObject("arrow", joy->node(), true)->rectNode();
    feedback = joy->AddComponent<JoyMonoBehavior>();
    feedback->DirRect = arrow;
    joy->SetActive(true);
  }
  engine::Vector2 centre() { return stick->rectNode()->worldRect().center(); }
  float ArrowZ() { return arrow->localEulerAngles().z; }
  engine::Input& input() { return app->Get<engine::Input>(); }

  engine::RectNode* hint = nullptr;
  engine::RectNode* arrow = nullptr;
  engine::VirtualJoystick* stick = nullptr;
  JoyMonoBehavior* feedback = nullptr;
};

TEST_F(JoyTest, AStickScriptsNeverActivateKeepsTheHintHiddenAndTheStickInvisible) {
  EXPECT_EQ(JoyMonoBehavior::Joystick(), stick);
  // Checked before a test frame has run: activating the joystick in SetUp is enough to register
  // the stick and make the hint opaque.
  EXPECT_EQ(hint->gameObject()->GetComponent<engine::Image>()->color, engine::Color(1, 1, 1, 1));
  EXPECT_FALSE(stick->activated());
  app->RunFrames(3);
  // A y of 9999 means parked off the screen; the hint object is moved away, not deactivated.
  EXPECT_EQ(hint->anchoredPosition3D().y, 9999);
  EXPECT_FALSE(stick->visible());
  EXPECT_FALSE(arrow->gameObject()->activeSelf());
}

TEST_F(JoyTest, TheArrowTurnsWithTheStickAndTheHintShowsWhileIdle) {
  app->RunFrames(1);
  stick->SetActivated(true);
  app->RunFrames(1);
  EXPECT_EQ(hint->anchoredPosition3D().y, 340);
  struct Case {
    engine::Vector2 offset;
    float z;
  } cases[] = {{{60, 0}, 270}, {{-60, 0}, 90}, {{0, -60}, 180}, {{0, 60}, 0}, {{50, 50}, 315}};
  // One press serves all the cases: the loop just moves the same finger, so the stick stays held
  // from one direction to the next.
  input().QueuePointerDown(centre() + cases[0].offset, 1);
  for (const Case& c : cases) {
    input().QueuePointerMove(centre() + c.offset, 1);
    app->RunFrames(1);
    EXPECT_TRUE(arrow->gameObject()->activeSelf());
    EXPECT_NEAR(ArrowZ(), c.z, 1e-3) << c.offset.x << "," << c.offset.y;
    EXPECT_EQ(hint->anchoredPosition3D().y, 9999);  // hidden while the stick is used
  }
  // 400 units from the centre is well outside the stick, which reaches 100 to each side. The touch
  // count includes this finger although it is not on the stick.
  input().QueuePointerDown(centre() + engine::Vector2(400, 0), 2);
  app->RunFrames(1);
  EXPECT_EQ(JoyMonoBehavior::GetTouchCount(), 2);
  // Finger 2 is still down, yet the arrow hides and the hint returns: what matters is the finger
  // that holds the stick.
  input().QueuePointerUp(centre(), 1);
  app->RunFrames(1);
  EXPECT_FALSE(arrow->gameObject()->activeSelf());
  EXPECT_EQ(hint->anchoredPosition3D().y, 340);
  // Switched off by scripts: the hint parks and the stick is hidden.
  stick->SetActivated(false);
  app->RunFrames(1);
  EXPECT_EQ(hint->anchoredPosition3D().y, 9999);
  EXPECT_FALSE(stick->visible());
}

TEST_F(JoyTest, WithCompatibilityOnAButtonOverTheStickKeepsItsFinger) {
  stick->SetActivated(true);
  // A button drawn over the stick's right half (a later sibling draws, and is hit, on top).
  engine::SceneObject* button = app->scene().CreateObject("fire", hint->parent(), true);
  button->rectNode()->sizeDelta = {100, 200};
  button->rectNode()->SetAnchoredPosition({50, 0});
  button->AddComponent<engine::Image>();
  // Both points lie within the stick's own rectangle; 60 to the right is also covered by the
  // button, 60 to the left is not.
  engine::Vector2 onButton = centre() + engine::Vector2(60, 0), onStick = centre() + engine::Vector2(-60, 0);
  for (bool compatible : {true, false}) {
    SCOPED_TRACE(compatible);
    UICompatibility::SetCompatibility(compatible);
    input().QueuePointerDown(onButton, 1);
    app->RunFrames(1);
    // With the switch on, the button keeps the finger; with it off, the stick takes it even
    // through the button.
    EXPECT_EQ(stick->isTouched(), !compatible);
    // The finger is lifted in each round, so the second round begins with an untouched stick.
    input().QueuePointerUp(onButton, 1);
    app->RunFrames(1);
  }
  // The loop ended with the switch off, so it is turned on again for the last check.
  UICompatibility::SetCompatibility(true);
  input().QueuePointerDown(onStick, 1);  // the stick's own area still takes a finger
  app->RunFrames(1);
  EXPECT_TRUE(stick->isTouched());
}

}  // namespace
