// Render textures as scripts see them: made or found by name, set as a camera's target and a
// renderer's texture, and read back after the frame that drew them.
#include <gtest/gtest.h>

#include "engine/assets/Sprite.h"
#include "engine/assets/Texture2D.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderTextures.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/Scene.h"
#include "tests/support/LuaFixture.h"
#include "tests/support/PixelFixture.h"

namespace shoal::lua {
namespace {

// Stacks the Lua fixture on the pixel fixture, so one test can run scripts and read back what a
// frame drew.
class RenderTextureBindingTest : public test::BasicLuaTest<test::PixelTest> {};

TEST_F(RenderTextureBindingTest, ScriptsMakeTargetAndReadRenderTextures) {
  auto red = std::make_shared<engine::Texture2D>(2, 2, "red");
  // Visits (0,0), (1,0), (0,1) and (1,1), filling the whole 2x2 texture.
  for (int i = 0; i < 4; ++i) red->SetPixel(i % 2, i / 2, 0xFF0000FF);
  engine::SceneObject* fish = app->scene().CreateObject("fish");
  // Must match the bit set in the camera's culling mask below, or the fish is not drawn into the
  // target.
  fish->layer = 8;
  fish->node()->SetPosition({20, 0, 0});
  auto* r = fish->AddComponent<engine::SpriteRenderer>();
  r->sprite = engine::Sprite::Create(red);
  r->pixelsPerUnit = 1;  // 2 units: the camera's whole view
  engine::SceneObject* co = app->scene().CreateObject("ShadowCam");
  co->node()->SetPosition({20, 0, -10});
  auto* cam = co->AddComponent<engine::Camera>();
  cam->orthographic = true;
  cam->orthographicSize = 1;
  cam->cullingMask = 1 << 8;
  env->SetGlobal("cam", cam);
  env->SetGlobal("shadow", app->scene().CreateObject("shadow")->AddComponent<engine::SpriteRenderer>());

  // Finding the texture by name must give the same one that was made. The camera takes its aspect
  // from the target, 16 / 8 = 2, and an unknown name gives nil instead of an error.
  ASSERT_EQ(Run(R"(
    local rt = Texture2D.RenderTexture("fishShadow", 16, 8)
    cam.targetTexture = rt
    cam.clearFlags = 2
    shadow.mainTexture = Texture2D.FindRenderTexture("fishShadow")
    width, aspect = cam.targetTexture.width, cam.aspect
    missing = Texture2D.FindRenderTexture("nothing") == nil
  )"),
            "");
  EXPECT_EQ(env->GetGlobal<int>("width"), 16);
  EXPECT_FLOAT_EQ(env->GetGlobal<float>("aspect"), 2);
  EXPECT_TRUE(env->GetGlobal<bool>("missing"));
  auto rt = app->Get<engine::RenderTextures>().Find("fishShadow");
  ASSERT_TRUE(rt);
  EXPECT_EQ(cam->targetTexture, rt);
  EXPECT_EQ(app->scene().Find("shadow")->GetComponent<engine::SpriteRenderer>()->material.mainTexture, rt);

  // The target holds the fish only after a frame has been drawn, so reading pixels has to wait for
  // this.
  Frame();
  // The view is 2 units high on 8 rows, so a unit is 4 pixels and the 2-unit fish fills columns 4
  // to 11 of 16. Pixel (8, 4) is therefore well inside it.
  ASSERT_EQ(Run(R"(
    local c = Texture2D.FindRenderTexture("fishShadow"):GetPixel(8, 4)
    r, g, a = c.r, c.g, c.a
  )"),
            "");
  EXPECT_FLOAT_EQ(env->GetGlobal<float>("r"), 1);
  EXPECT_FLOAT_EQ(env->GetGlobal<float>("g"), 0);
  EXPECT_FLOAT_EQ(env->GetGlobal<float>("a"), 1);

  // Asking for an existing name with another size is an error, so a texture already in use is
  // never resized behind its users.
  EXPECT_NE(Run(R"(Texture2D.RenderTexture("fishShadow", 32, 8))").find("is already 16x8, not 32x8"),
            std::string::npos);
  EXPECT_NE(Run(R"(Texture2D.RenderTexture("big", 8, 5000))").find("\"height\" must be 1 to 4096"),
            std::string::npos);
  EXPECT_NE(Run("cam.clearFlags = 9").find("clearFlags must be 1 to 4"), std::string::npos);
}

}  // namespace
}  // namespace shoal::lua
