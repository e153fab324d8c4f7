// Physics queries and layer masks as scripts see them.
#include <gtest/gtest.h>

#include "engine/physics/Physics.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "tests/support/LuaFixture.h"

namespace shoal::lua {
namespace {

using PhysicsBindingTest = test::LuaTest;

// Builds small scenes in C++, queries them from Lua and checks the globals the script leaves
// behind. Layers are named on the physics world first, because the scripts look masks up by name.
// One test covers casts, overlaps and masks, the other a hit that outlives its collider.
TEST_F(PhysicsBindingTest, CastsOverlapsAndMasksByName) {
  engine::Physics::world().SetLayerName(8, "Ground");
  engine::SceneObject* ground = app->scene().CreateObject("ground");
  ground->layer = 8;
  ground->node()->SetPosition({0, -0.5f, 0});
  // The box is 1 high and centred at y = -0.5, so its top face lies at y = 0, the height the
  // masked ray must report.
  ground->AddComponent<engine::BoxCollider>()->size = {100, 1, 100};
  engine::SceneObject* ball = app->scene().CreateObject("ball");
  ball->node()->SetPosition({0, 3, 0});
  ball->AddComponent<engine::SphereCollider>();
  // The first ray passes through the ball but its mask holds only Ground, so it hits the floor;
  // RaycastAll without a mask lists the nearer ball first. The overlap sphere reaches from y =
  // -0.6 to 2.6 and so touches both. GetMask adds no bit for the unknown "Nothing", which leaves
  // 256 + 1 = 257.
  ASSERT_EQ(Run(R"(
    local mask = LayerMask.GetMask("Ground")
    hit, info = Physics.Raycast(Vector3(0, 10, 0), Vector3(0, -1, 0), 1000, mask)
    y, name = info.point.y, info.gameObject.name
    local all = Physics.RaycastAll(Vector3(0, 10, 0), Vector3(0, -1, 0))
    first, count = all[1].collider.name, #all
    swept = #Physics.SphereCastAll(Vector3(0.8, 10, 0), 0.5, Vector3(0, -1, 0), 20, LayerMask.GetMask("Default"))
    near = #Physics.OverlapSphere(Vector3(0, 1, 0), 1.6)
    miss = Physics.Raycast(Vector3(0, 10, 0), Vector3(0, 1, 0))
    ground = LayerMask.NameToLayer("Ground")
    masks = LayerMask.GetMask("Ground", "Default", "Nothing")
  )"),
            "");
  EXPECT_TRUE(env->GetGlobal<bool>("hit"));
  EXPECT_FLOAT_EQ(env->GetGlobal<float>("y"), 0);
  EXPECT_EQ(env->GetGlobal<std::string>("name"), "ground");
  EXPECT_EQ(env->GetGlobal<std::string>("first"), "ball");
  EXPECT_EQ(env->GetGlobal<int>("count"), 2);
  EXPECT_EQ(env->GetGlobal<int>("swept"), 1);
  EXPECT_EQ(env->GetGlobal<int>("near"), 2);
  EXPECT_FALSE(env->GetGlobal<bool>("miss"));
  EXPECT_EQ(env->GetGlobal<int>("ground"), 8);
  EXPECT_EQ(env->GetGlobal<int>("masks"), (1 << 8) | 1);
  EXPECT_NE(Run("Physics.IgnoreLayerCollision(40, 1)").find("layers are 0..31"), std::string::npos);
}

TEST_F(PhysicsBindingTest, AHitKeptAfterItsColliderIsDestroyedNamesNoCollider) {
  engine::SceneObject* box = app->scene().CreateObject("box");
  box->AddComponent<engine::BoxCollider>();
  // The hit is kept in a global, since a local would be gone before the second Run. Checking the
  // collider first proves that the later nil comes from the destruction.
  ASSERT_EQ(Run(R"(
    _, kept = Physics.Raycast(Vector3(0, 10, 0), Vector3(0, -1, 0))
    before = kept.collider ~= nil
  )"),
            "");
  EXPECT_TRUE(env->GetGlobal<bool>("before"));
  app->scene().DestroyImmediate(box);
  ASSERT_EQ(Run("after = kept.collider == nil and kept.gameObject == nil and kept.transform == nil"), "");
  EXPECT_TRUE(env->GetGlobal<bool>("after"));
}

}  // namespace
}  // namespace shoal::lua
