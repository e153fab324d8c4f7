// A headless `shoal run` asked for no screenshot draws no pixels, until a camera draws into a texture:
// from that frame on the software renderer draws, so scripts reading the texture see its picture.
#include <gtest/gtest.h>

#include "app/RunDisplay.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/Texture2D.h"
#include "engine/render/Camera.h"
#include "engine/render/Graphics.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/Scene.h"
#include "tests/support/AppFixture.h"

using namespace engine;

namespace {

class RunDisplayRenderTextureTest : public shoal::test::AppTest {};

TEST_F(RunDisplayRenderTextureTest, AHeadlessRunDrawsOnceACameraHasATargetTexture) {
  shoal::app::DisplayPlan plan;
  plan.headless = true;
  plan.width = 64;
  plan.height = 48;
  plan.renderer = engine::SdlRenderer::DefaultOffscreenKind();  // as PlanDisplay takes it
  shoal::app::RunDisplay display(*app, plan);
  App::Scope scope(*app);
  Graphics& graphics = app->Get<Graphics>();

  auto red = std::make_shared<Texture2D>(2, 2, "red");
  for (int i = 0; i < 4; ++i) red->SetPixel(i % 2, i / 2, 0xFF0000FF);
  SceneObject* fish = app->scene().CreateObject("fish");
  auto* r = fish->AddComponent<SpriteRenderer>();
  r->sprite = Sprite::Create(red);
  r->pixelsPerUnit = 0.2f;  // 10 units: the camera's whole view
  SceneObject* co = app->scene().CreateObject("cam");
  co->node()->SetPosition({0, 0, -10});
  Camera* cam = co->AddComponent<Camera>();
  cam->orthographic = true;
  app->RunFrames(2);
  EXPECT_STREQ(graphics.renderer().name(), "null");  // nothing needs pixels yet

  auto target = std::make_shared<Texture2D>(16, 16, "shadow");
  cam->targetTexture = target;
  app->RunFrames(1);
  const bool gl = engine::SdlRenderer::DefaultOffscreenKind() != engine::OffscreenKind::Software;
  EXPECT_STREQ(graphics.renderer().name(), gl ? "sdl-gl" : "sdl-software");
  EXPECT_EQ(target->GetPixel(8, 8), 0xFF0000FFu);
  EXPECT_EQ(graphics.renderer().width(), 64);
  EXPECT_TRUE(log->Contains(gl ? "a camera draws into a texture: drawing headless frames with OpenGL"
                               : "a camera draws into a texture: drawing headless frames with the software"));
}

}  // namespace
