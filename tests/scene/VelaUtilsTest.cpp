/*
 * Drives the VelaUtils helpers from C++ and from Lua scripts, against objects living in a real
 * scene. The usual path is to create an object, call a helper on its node or its id, then read the
 * node or a Lua global back. Ids only work while the object is registered, so the registry tests
 * also cover what happens to an id after its object is destroyed or disposed. Scripts and C++
 * share one Lua environment, which is how values set in a script reach the assertions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/physics/Physics.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "scene/Scene_lua.h"
#include "scene/VelaUtils.h"
#include "tests/support/LuaFixture.h"

using namespace shoal;
using engine::Vector3;

namespace {

class VelaUtilsTest : public test::LuaTest {
 protected:
  void Bind(lua::LuaEnv& e) override { BindSceneForScripts(e); }
  // The object is created without a parent, so the position given here is also its world position.
  // It defaults to the origin, which lets the translation tests read the final position as the
  // movement itself.
  engine::SceneObject* Make(const std::string& name, Vector3 p = {0, 0, 0}) {
    engine::SceneObject* o = app->scene().CreateObject(name);
    o->node()->SetPosition(p);
    return o;
  }
  // Reads a value that an earlier Run left behind, so the script must assign a global; a Lua local
  // would be gone by then.
  template <class T>
  T Global(const std::string& name) {
    return env->GetGlobal<T>(name);
  }
};

void ExpectNear(Vector3 a, Vector3 b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

TEST_F(VelaUtilsTest, RegistryAddsOneBehaviourAndForgetsDestroyedObjects) {
  engine::SceneObject* fish = Make("fish", {1, 2, 3});
  // The registry key is the object's own instance id. Asking twice must give the same id and leave
  // one VelaUtilBehaviour on the object, not add a second.
  int32_t id = VelaUtils::GetGameObjectID(fish);
  EXPECT_EQ(id, fish->GetInstanceID());
  EXPECT_EQ(VelaUtils::GetGameObjectID(fish), id);
  EXPECT_EQ(fish->GetComponents<VelaUtilBehaviour>().size(), 1u);
  EXPECT_EQ(VelaUtils::Lookup(id), fish);

  VelaUtils::DisposeGameObject(id + 1000);  // not registered: nothing happens
  EXPECT_TRUE(VelaUtils::IsRegistered(id));

  env->SetGlobal("id", id);
  // Run returns the script's error text, so an empty string means success. ASSERT stops the test
  // here, since the globals read next would otherwise be unset.
  ASSERT_EQ(Run("x, y, z = VelaUtils.GetPosition(id)"), "");
  EXPECT_FLOAT_EQ(Global<float>("x"), 1);
  EXPECT_FLOAT_EQ(Global<float>("z"), 3);

  app->scene().Destroy(fish);
  // A frame runs between Destroy and the check, so the test makes no promise about the registry
  // within the frame that destroys the object.
  app->RunFrames(1);
  EXPECT_FALSE(VelaUtils::IsRegistered(id));
  // With a stale id the read yields zeros and the write is ignored; neither raises a script error,
  // unlike a nil object.
  ASSERT_EQ(Run("x, y, z = VelaUtils.GetPosition(id); VelaUtils.SetPosition(id, 5, 5, 5)"), "");
  EXPECT_EQ(Global<float>("x"), 0);
  EXPECT_EQ(Global<float>("y"), 0);
  EXPECT_EQ(Global<float>("z"), 0);

  // Disposed by hand, the object stays and can be registered again.
  engine::SceneObject* shell = Make("shell");
  int32_t sid = VelaUtils::GetGameObjectID(shell);
  VelaUtils::DisposeGameObject(sid);
  EXPECT_FALSE(shell->IsDestroyed());
  EXPECT_EQ(VelaUtils::Lookup(sid), nullptr);
  // Registering again gives the old id because it derives from the instance id, and the object
  // still ends up with a single behaviour.
  EXPECT_EQ(VelaUtils::GetGameObjectID(shell), sid);
  EXPECT_EQ(shell->GetComponents<VelaUtilBehaviour>().size(), 1u);
}

TEST_F(VelaUtilsTest, TranslateUsesWorldAxesOnlyForTypeOne) {
  struct Case {
    int type;
    Vector3 expected;
  } cases[] = {
      // Turned 90 degrees about y, the node's own x axis is the world's -z.
      {0, {0, 0, -1}},
      {1, {1, 0, 0}},
      {2, {0, 0, -1}},
      {-1, {0, 0, -1}},
  };
  for (const Case& c : cases) {
    // A fresh object for each case keeps one translation from adding to the next.
    engine::SceneObject* o = Make("t");
    o->node()->SetEulerAngles({0, 90, 0});
    VelaUtils::Translate(o->node(), 1, 0, 0, c.type);
    SCOPED_TRACE(c.type);
    ExpectNear(o->node()->position(), c.expected);
  }
}

TEST_F(VelaUtilsTest, PlayAreaThresholdsCompareAsTheGameWasTuned) {
  struct Case {
    // The table shows one-sided x limits: in1 fails below -2.8 but holds at 3.61, while in2 fails
    // above 2.8 but holds at -3.61. Both also need z between 2 and 16.5. The range check bounds x
    // on both sides near 3.6 and still holds at those z limits.
    float x, z;
    bool in1, in2, range;
  } cases[] = {
      // 2.8f is 2.7999999523 and passes "< 2.8" in double precision; -2.8f passes "> -2.8".
      {2.8f, 5, true, true, true},
      {-2.8f, 5, true, true, true},
      {2.81f, 5, true, false, true},
      {-2.81f, 5, false, true, true},
      // 3.6f is 3.5999999046: inside (-3.6, 3.6) in double precision.
      {3.6f, 5, true, false, true},
      {-3.6f, 5, false, true, true},
      {3.61f, 5, true, false, false},
      {-3.61f, 5, false, true, false},
      // The z limits are strict in single precision.
      {0, 16.5f, false, false, true},
      {0, 2.0f, false, false, true},
      {0, 16.49f, true, true, true},
      {0, 2.01f, true, true, true},
  };
  for (const Case& c : cases) {
    engine::SceneObject* o = Make("p", {c.x, 0, c.z});
    SCOPED_TRACE(testing::Message() << "x=" << c.x << " z=" << c.z);
    EXPECT_EQ(VelaUtils::PosIn1(o->node()), c.in1);
    EXPECT_EQ(VelaUtils::PosIn2(o->node()), c.in2);
    EXPECT_EQ(VelaUtils::PosIn3(o->node()), VelaUtils::PosIn2(o->node()));
    EXPECT_EQ(VelaUtils::WithInRange(o->node()), c.range);
  }
}

TEST_F(VelaUtilsTest, GoldTextReadsTheSevenDigitFormAsADecimal) {
  struct Case {
    // The value is rounded to seven significant digits and then written without an exponent:
    // 12345678 becomes 1.234568e7, hence "12345680". Negative zero loses its sign.
    float gold;
    const char* text;
  } cases[] = {
      {12345678.0f, "12345680"},
      {0.5f, "0.5"},
      {1500.0f, "1500"},
      {1234.5f, "1234.5"},
      {0.0f, "0"},
      {-0.0f, "0"},
      {1e-5f, "0.00001"},
      {123456789.0f, "123456800"},
      {-250.0f, "-250"},
      {0.1f, "0.1"},
      {9999999.0f, "9999999"},
  };
  for (const Case& c : cases) EXPECT_EQ(VelaUtils::GoldNumberText(c.gold), c.text) << c.gold;
  EXPECT_THROW(VelaUtils::GoldNumberText(std::nanf("")), std::invalid_argument);
}

TEST_F(VelaUtilsTest, VectorHelpers) {
  // The dot product with the normal is -1, so subtracting twice that multiple of (0, 0, 1) turns z
  // from -1 to 1 and leaves x alone.
  ExpectNear(VelaUtils::Reflect(1, 0, -1, 0, 0, 1), {1, 0, 1});
  ExpectNear(VelaUtils::GetNormalized(3, 0, 4), {0.6f, 0, 0.8f});
  // A vector this short counts as having no direction and gives zero instead of being scaled up to
  // length one.
  ExpectNear(VelaUtils::GetNormalized(1e-6f, 0, 0), {0, 0, 0});
  // A zero vector has no angle to anything; the expected answer is 90, as for a cosine of 0.
  EXPECT_NEAR(VelaUtils::Vector3_Angle(0, 1, 0, 0, 0, 0), 90, 1e-4);
  EXPECT_NEAR(VelaUtils::Vector3_Angle(-2, 0, 0, 1, 0, 0), 180, 1e-4);
  // Compared exactly: rounding in the cosine of two equal vectors must not leak out as a tiny
  // angle or a NaN.
  EXPECT_EQ(VelaUtils::Vector3_Angle(1, 1, 1, 1, 1, 1), 0);
  EXPECT_FLOAT_EQ(VelaUtils::Distance(0, 0, 0, 3, 4, 0), 5);
  engine::Quaternion q = VelaUtils::GetEurle(0, 90, 0);
  // A turn of 90 degrees uses the half angle of 45, whose sine and cosine are both the square root
  // of 0.5.
  EXPECT_NEAR(q.y, std::sqrt(0.5f), 1e-5);
  EXPECT_NEAR(q.w, std::sqrt(0.5f), 1e-5);
}

TEST_F(VelaUtilsTest, ScriptsCallTheThreeFormsAndGetOutParametersAsResults) {
  engine::SceneObject* o = Make("bullet");
  env->SetGlobal("obj", o);
  engine::Physics::world().SetLayerName(8, "Ground");
  // The helpers are called with an id, an object and a transform in turn, all reaching the same
  // node. The z rotation does not disturb the later move along z, so z ends at 3 + 1 = 4.
  ASSERT_EQ(Run(R"(
    local id = VelaUtils.GetGameObjectID(obj)
    VelaUtils.SetPosition(id, 1, 2, 3)
    VelaUtils.SetLocalEularAngles(obj, 0, 0, 30)
    VelaUtils.Translate(obj.transform, 0, 0, 1, 1)
    x, y, z = VelaUtils.GetPosition(obj)
    ex, ey, ez = VelaUtils.GetLocalEulerAngles(id)
    qx, qy, qz, qw = VelaUtils.GetEurle(0, 0, 0)
    nx, ny, nz = VelaUtils.GetNormalized(0, 0, 0)
    mask = VelaUtils.GetMask("Ground", "UI", "NoSuchLayer")
    sel = VelaUtils.currentSelectedGameObject()
    missing = VelaUtils.GetPosition(9999999)
  )"),
            "");
  EXPECT_FLOAT_EQ(Global<float>("x"), 1);
  EXPECT_FLOAT_EQ(Global<float>("z"), 4);
  EXPECT_NEAR(Global<float>("ez"), 30, 1e-4);
  EXPECT_FLOAT_EQ(Global<float>("qw"), 1);
  EXPECT_EQ(Global<float>("nx"), 0);
  // Layer 8 was named above and UI is bit 5, giving 256 + 32 = 288; the unknown name adds no bit
  // and raises no error.
  EXPECT_EQ(Global<int>("mask"), (1 << 8) | (1 << 5));
  EXPECT_EQ(Global<std::string>("sel"), "");
  EXPECT_EQ(Global<float>("missing"), 0);
  // A nil object is a clear error, not a silent no-op.
  EXPECT_NE(Run("VelaUtils.SetPosition(nil, 1, 2, 3)").find("no object"), std::string::npos);
}

TEST_F(VelaUtilsTest, NodeOnlyOperations) {
  engine::SceneObject* a = Make("a", {1, 2, 3});
  engine::SceneObject* b = Make("b");
  // The first node is the source and the second the target: b moves to where a stands.
  VelaUtils::SetPos(a->node(), b->node());
  ExpectNear(b->node()->position(), {1, 2, 3});
  EXPECT_NEAR(VelaUtils::GetDistance(a->node(), b->node()), 0, 1e-6);
  VelaUtils::SetPos9999(b->node());
  ExpectNear(b->node()->localPosition(), {0, 9999, 0});
  EXPECT_TRUE(b->activeSelf());
  VelaUtils::SetPosZero(b->node());
  ExpectNear(b->node()->localPosition(), {0, 0, 0});
  // The angle is added to the current z rotation, so two calls of 45 give 90.
  VelaUtils::AddlocalEulerAngles(b->node(), 45);
  VelaUtils::AddlocalEulerAngles(b->node(), 45);
  EXPECT_NEAR(b->node()->localEulerAngles().z, 90, 1e-3);
  float s = std::sqrt(0.5f);
  // The quaternion (0, s, 0, s) is 90 degrees about y, which carries the forward axis from +z to
  // +x.
  VelaUtils::SetPositionAndRotation(b->node(), 4, 5, 6, 0, s, 0, s);
  ExpectNear(b->node()->position(), {4, 5, 6});
  EXPECT_NEAR(b->node()->eulerAngles().y, 90, 1e-3);
  ExpectNear(VelaUtils::GetForward(b->node()), {1, 0, 0});
}

TEST_F(VelaUtilsTest, CurrentSelectedGameObjectFollowsPresses) {
  engine::SceneObject* canvas = app->scene().CreateObject("Canvas", nullptr, true);
  canvas->AddComponent<engine::Canvas>();
  engine::SceneObject* button = app->scene().CreateObject("bag_btn", canvas->node(), true);
  button->AddComponent<engine::Image>();
  button->AddComponent<engine::Button>();
  auto& es = app->Get<engine::EventSystem>();
  EXPECT_EQ(VelaUtils::currentSelectedGameObject(), "");
  EXPECT_EQ(es.Press("Canvas/bag_btn"), engine::PressResult::Pressed);
  // The press takes a path, but the result is the bare name of the selected object.
  EXPECT_EQ(VelaUtils::currentSelectedGameObject(), "bag_btn");
  // A press on something that cannot be selected clears the selection.
  engine::SceneObject* label = app->scene().CreateObject("label", canvas->node(), true);
  label->AddComponent<engine::Text>();
  es.Press(label);
  EXPECT_EQ(VelaUtils::currentSelectedGameObject(), "");
}

}  // namespace
