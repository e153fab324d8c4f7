// Touches in Input and the virtual joystick: which finger takes the stick, the dead zone, the knob's
// travel, the order of the five events, and the activated and visible switches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/input/Input.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/VirtualJoystick.h"
#include "tests/support/AppFixture.h"

using namespace engine;

namespace {

// Fixture and tests that drive a VirtualJoystick with queued pointer events and compare the log
// its listeners write. SetUp builds the area and knob and turns each callback into a string in
// events. A test then queues input, calls Frame() to apply it, and checks exactly what that frame
// logged, including the order. Fingers stay down between frames until a pointer up is queued, so
// each step depends on the ones before it.
class JoystickTest : public shoal::test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // A 200 x 200 area centred on screen pixel (200, 200), with a knob inside.
    SceneObject* area = app->scene().CreateObject("Joystick", nullptr, true);
    area->rectNode()->sizeDelta = {200, 200};
    area->node()->SetPosition({200, 200, 0});
    area->AddComponent<Image>();
    SceneObject* knob = app->scene().CreateObject("Knob", area->node(), true);
    knob->AddComponent<Image>();
    stick = area->AddComponent<VirtualJoystick>();
    stick->knob = knob->rectNode();
    stick->radius = 100;
    stick->deadZone = 0.1f;
    stick->onMove.AddListener([this](Vector2 d) {
      // The cast truncates toward zero, so an axis of (0, 0.5) is logged as "move 0,50" and 0.999
      // would read 99.
      events.push_back("move " + std::to_string(int(d.x * 100)) + "," + std::to_string(int(d.y * 100)));
    });
    stick->onMoveStart.AddListener([this] { events.push_back("move start"); });
    stick->onMoveEnd.AddListener([this] { events.push_back("move end"); });
    stick->onTouchStart.AddListener([this] { events.push_back("touch start"); });
    stick->onTouchUp.AddListener([this] { events.push_back("touch up"); });
    app->RunFrames(1);
  }
  Input& input() { return app->Get<Input>(); }
  // Applies the queued input in one frame; returns the events of that frame.
  std::vector<std::string> Frame() {
    // Clearing first limits the result to this frame. Events raised outside a frame stay in the
    // member until the next call.
    events.clear();
    app->RunFrames(1);
    return events;
  }
  using Events = std::vector<std::string>;
  VirtualJoystick* stick = nullptr;
  std::vector<std::string> events;
};

TEST_F(JoystickTest, AFingerInTheAreaDrivesTheStickThroughTheFiveEvents) {
  input().QueuePointerDown({20, 20});  // outside the area
  EXPECT_EQ(Frame(), Events{});
  input().QueuePointerUp({20, 20});
  Frame();
  // 5 pixels from the centre over a radius of 100 is 0.05, under the dead zone of 0.1.
  input().QueuePointerDown({205, 200});  // inside, within the dead zone
  EXPECT_EQ(Frame(), Events{"touch start"});
  EXPECT_TRUE(stick->isTouched());
  EXPECT_EQ(stick->axis(), Vector2(0, 0));
  // The offset counts from the area's centre, not from where the finger landed: (0, 50) / 100
  // gives 0,50, with no trace of the starting x of 205.
  input().QueuePointerMove({200, 250});
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(Frame(), (Events{"move start", "move 0,50"}));
  EXPECT_EQ(Frame(), Events{"move 0,50"}) << "a held stick reports every frame";
  input().QueuePointerMove({500, 200});  // beyond the radius: clamped
  EXPECT_EQ(Frame(), Events{"move 100,0"});
  EXPECT_EQ(stick->knob->anchoredPosition(), Vector2(100, 0));
  input().QueuePointerMove({200, 195});  // back into the dead zone
  EXPECT_EQ(Frame(), (Events{"move 0,0", "move end"}));
  // The same finger leaves the dead zone again, so the move restarts without a second touch start.
  input().QueuePointerMove({100, 200});
  EXPECT_EQ(Frame(), (Events{"move start", "move -100,0"}));
  // Lifting outside the dead zone must still send the zero move and the move end before the touch
  // up.
  input().QueuePointerUp({100, 200});
  EXPECT_EQ(Frame(), (Events{"move 0,0", "move end", "touch up"}));
  EXPECT_FALSE(stick->isTouched());
  EXPECT_EQ(stick->knob->anchoredPosition(), Vector2(0, 0));
}

TEST_F(JoystickTest, TheStickFollowsItsOwnFingerAmongSeveral) {
  input().QueuePointerDown({600, 600}, 0);  // elsewhere on the screen
  input().QueuePointerDown({200, 200}, 1);
  EXPECT_EQ(Frame(), Events{"touch start"});
  EXPECT_EQ(input().GetTouchCount(), 2);
  // Both fingers move in one frame; only finger 1's offset of 80 pixels may show in the axis.
  input().QueuePointerMove({650, 600}, 0);
  input().QueuePointerMove({200, 280}, 1);
  EXPECT_EQ(Frame(), (Events{"move start", "move 0,80"}));
  input().QueuePointerUp({650, 600}, 0);
  EXPECT_EQ(Frame(), Events{"move 0,80"});
  EXPECT_EQ(input().GetTouchCount(), 2) << "a finger that lifted this frame still counts";
  Frame();
  EXPECT_EQ(input().GetTouchCount(), 1);
  // With multi-touch off only the first finger is seen.
  input().multiTouchEnabled = false;
  // Finger 1 is still down, so the count stays at 1 instead of rising to 2.
  input().QueuePointerDown({10, 10}, 2);
  Frame();
  EXPECT_EQ(input().GetTouchCount(), 1);
}

TEST_F(JoystickTest, DeactivatingReleasesAndIgnoresFingersAndVisibleHidesTheGraphics) {
  input().QueuePointerDown({200, 200});
  Frame();
  input().QueuePointerMove({300, 200});
  Frame();
  // SetActivated raises its events during the call, so the log is emptied here and read without
  // running a frame.
  events.clear();
  stick->SetActivated(false);
  EXPECT_EQ(events, (Events{"move 0,0", "move end", "touch up"}));
  // The finger is still down, yet moving it must not take the stick again.
  input().QueuePointerMove({200, 300});
  EXPECT_EQ(Frame(), Events{});
  input().QueuePointerUp({200, 300});
  Frame();
  input().QueuePointerDown({200, 200});
  EXPECT_EQ(Frame(), Events{});
  // Lifted before reactivation, so the touch start below can only come from a new press.
  input().QueuePointerUp({200, 200});
  Frame();
  stick->SetActivated(true);
  input().QueuePointerDown({200, 200});
  EXPECT_EQ(Frame(), Events{"touch start"});

  stick->SetVisible(false);
  EXPECT_FALSE(stick->GetComponent<Image>()->enabled());
  EXPECT_FALSE(stick->knob->gameObject()->GetComponent<Image>()->enabled());
  EXPECT_TRUE(stick->isTouched()) << "a hidden stick still works";
  stick->SetVisible(true);
  EXPECT_TRUE(stick->GetComponent<Image>()->enabled());
  EXPECT_EQ(VirtualJoystick::Find("Joystick"), stick);
  // The Knob object exists but carries no joystick, so the lookup by name yields null.
  EXPECT_EQ(VirtualJoystick::Find("Knob"), nullptr);
}

}  // namespace
