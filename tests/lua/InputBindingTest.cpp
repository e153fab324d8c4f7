// Touches and the joystick's switches as scripts see them.
#include <gtest/gtest.h>

#include "engine/input/Input.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/VirtualJoystick.h"
#include "tests/support/LuaFixture.h"

namespace shoal::lua {
namespace {

using InputBindingTest = test::LuaTest;

// Pointer 0 lands on the stick and pointer 1 away from it. Both count as touches, but only the
// first moves the axis.
TEST_F(InputBindingTest, TouchCountAndJoystickSwitchesByName) {
  engine::SceneObject* o = app->scene().CreateObject("Joystick", nullptr, true);
  o->rectNode()->sizeDelta = {200, 200};
  o->node()->SetPosition({200, 200, 0});
  auto* stick = o->AddComponent<engine::VirtualJoystick>();
  auto& input = app->Get<engine::Input>();
  input.QueuePointerDown({200, 200}, 0);
  input.QueuePointerDown({700, 100}, 1);
  // Runs a frame between press and move, so the press at the centre is handled before the drag
  // starts.
  app->RunFrames(1);
  // 60 units right of the centre on a stick 200 wide, so 100 from centre to edge: 60 / 100 gives
  // the axis value 0.6, with 0 on y.
  input.QueuePointerMove({260, 200}, 0);
  app->RunFrames(1);
  ASSERT_EQ(Run(R"(
    count = Input.GetTouchCount()
    second = Input.GetTouch(1).position.x
    ax, ay = TouchInput.GetJoystickAxis("Joystick")
    TouchInput.SetControlActivated("Joystick", false)
    TouchInput.SetControlVisible("Joystick", false)
    active, shown = TouchInput.GetControlActivated("Joystick"), TouchInput.GetControlVisible("Joystick")
  )"),
            "");
  EXPECT_EQ(env->GetGlobal<int>("count"), 2);
  EXPECT_FLOAT_EQ(env->GetGlobal<float>("second"), 700);
  EXPECT_FLOAT_EQ(env->GetGlobal<float>("ax"), 0.6f);
  EXPECT_FLOAT_EQ(env->GetGlobal<float>("ay"), 0);
  EXPECT_FALSE(env->GetGlobal<bool>("active"));
  EXPECT_FALSE(env->GetGlobal<bool>("shown"));
  // No pointer-up was queued, so the stick let go because it was switched off, not because the
  // finger lifted.
  EXPECT_FALSE(stick->isTouched());
  EXPECT_NE(Run("TouchInput.SetControlActivated('Nope', true)").find("no touch control named \"Nope\""),
            std::string::npos);
  // Touch indices start at 0, so with two touches 1 is the last valid index.
  EXPECT_NE(Run("Input.GetTouch(5)").find("out of range"), std::string::npos);
  EXPECT_NE(Run("Input.GetKey('Hyper')").find("unknown key"), std::string::npos);
}

}  // namespace
}  // namespace shoal::lua
