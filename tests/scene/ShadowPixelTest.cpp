// The shadow components on the software renderer (no display): a scene document declares the render
// textures, wires them to the cameras that see the fish and to the shadows that show them, and the
// screenshot shows the fish where the shadows are.
#include <gtest/gtest.h>

#include "engine/assets/Sprite.h"
#include "engine/assets/Texture2D.h"
#include "engine/io/File.h"
#include "engine/render/Camera.h"
#include "engine/render/Graphics.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneFormat.h"
#include "engine/scene/SceneFormatRegistry.h"
#include "scene/SceneBehaviours.h"
#include "scene/SceneComponents.h"
#include "tests/support/PixelFixture.h"

using namespace engine;

namespace {

constexpr uint32_t kRed = 0xFF0000FF, kBlue = 0x0000FFFF, kBlack = 0x000000FF;

// Screen 400x300 through an orthographic main camera, 30 pixels a unit. "ShadowCam" sees x 9..11
// (layer 8 only) into "fishShadow", shown by "shadow" 1 unit square at the screen's centre (pixels
// 185..215 by 135..165). "EnemyCam" sees x 19..21 and gets its texture from the enemy's shadow
// (named after the enemy), shown 3 units to the left (pixels 95..125).
constexpr const char* kScene = R"({"renderTextures": [
    {"name": "fishShadow", "width": 64, "height": 64},
    {"name": "fish11", "width": 64, "height": 64}, {"name": "fish12", "width": 64, "height": 64}],
  "objects": [
    {"name": "Main Camera", "tag": "MainCamera", "position": [0, 0, -10], "components": [
      {"type": "Camera", "fields": {"orthographic": true, "backgroundColor": [0, 0, 0, 1]}}]},
    {"name": "ShadowCam", "position": [10, 0, -10], "components": [
      {"type": "Camera", "fields": {"orthographic": true, "orthographicSize": 1, "cullingMask": 256,
        "backgroundColor": [0, 0, 0, 0], "targetTexture": {"renderTexture": "fishShadow"}}}]},
    {"name": "EnemyCam", "position": [20, 0, -10], "components": [
      {"type": "Camera", "fields": {"orthographic": true, "orthographicSize": 1, "cullingMask": 256,
        "backgroundColor": [0, 0, 0, 0]}}]},
    {"name": "redFish", "layer": 8, "position": [9.5, 0, 0], "components": [
      {"type": "SpriteRenderer", "fields": {"pixelsPerUnit": 4}}]},
    {"name": "blueFish", "layer": 9, "position": [10.5, 0, 0], "components": [
      {"type": "SpriteRenderer", "fields": {"pixelsPerUnit": 4}}]},
    {"name": "enemyFish", "layer": 8, "position": [20, 0, 0], "components": [
      {"type": "SpriteRenderer", "fields": {"pixelsPerUnit": 2}}]},
    {"name": "shadow", "components": [
      {"type": "SpriteRenderer", "fields": {"pixelsPerUnit": 64}},
      {"type": "spriteshadow", "fields": {"t": {"renderTexture": "fishShadow"}}}]},
    {"name": "Enemy", "children": [{"name": "body", "children": [
      {"name": "shadow", "position": [-3, 0, 0], "components": [
        {"type": "SpriteRenderer", "fields": {"pixelsPerUnit": 64}},
        {"type": "spriteshadowEnemy", "fields": {"ca": {"ref": "EnemyCam"},
          "showTex": [{"renderTexture": "fish11"}, {"renderTexture": "fish12"}]}}]}]}]}]})";

class ShadowPixelTest : public shoal::test::PixelTest {
 protected:
  void SetUp() override {
    PixelTest::SetUp();
    shoal::RegisterSceneComponents(app->Get<ComponentRegistry>());
    SceneFormat::LoadScene(*app, kScene, "shadows.json");
    Paint("redFish", kRed);
    Paint("blueFish", kBlue);
    Paint("enemyFish", kRed);
    enemyShadow = app->scene().Find("Enemy/body/shadow")->GetComponent<shoal::spriteshadowEnemy>();
    // Pools name enemies by their template's path; documents cannot.
    app->scene().Find("Enemy")->SetName("Enemy/fish12(Clone)");
  }
  void Paint(const char* object, uint32_t rgba) {
    auto tex = std::make_shared<Texture2D>(4, 4, object);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) tex->SetPixel(x, y, rgba);
    app->scene().Find(object)->GetComponent<SpriteRenderer>()->sprite = Sprite::Create(tex);
  }
  shoal::spriteshadowEnemy* enemyShadow = nullptr;
  int Count(uint32_t rgba) const {
    int n = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) n += Pixel(x, y) == rgba;
    return n;
  }
};

TEST_F(ShadowPixelTest, ShadowsShowWhatTheirCamerasSeeAndFollowAMove) {
  app->RunFrames(1);
  std::string why;
  const std::string file = (tmp.path() / "shadows.png").string();
  ASSERT_TRUE(graphics->SaveScreenshot(file, &why)) << why;
  Bytes png = ReadFileBytes(file, &why);
  ASSERT_TRUE(png) << why;
  shot = DecodeTexture(png->view(), "shot", &why);
  ASSERT_TRUE(shot) << why;

  // The shadow: red on its left half (the red fish), never the blue fish on layer 9.
  EXPECT_EQ(Pixel(190, 150), kRed);
  EXPECT_EQ(Pixel(210, 150), kBlack);
  EXPECT_EQ(Pixel(190, 138), kBlack);
  EXPECT_EQ(Count(kBlue), 0);
  // The enemy's shadow: its camera got "fish12" and drew the enemy fish into it.
  ASSERT_TRUE(enemyShadow->tt);
  EXPECT_EQ(enemyShadow->tt->name(), "fish12");
  EXPECT_EQ(app->scene().Find("EnemyCam")->GetComponent<Camera>()->targetTexture, enemyShadow->tt);
  EXPECT_EQ(Pixel(110, 150), kRed);
  // Only the two shadows are red on the screen (the fish are off it).
  EXPECT_GT(Count(kRed), 2 * 200);
  EXPECT_LT(Count(kRed), 15 * 30 + 30 * 30 + 40);

  // The next frame shows the red fish moved to the right half of its camera's view.
  app->scene().Find("redFish")->node()->SetPosition({10.5f, 0, 0});
  Frame();
  EXPECT_EQ(Pixel(190, 150), kBlack);
  EXPECT_EQ(Pixel(210, 150), kRed);
  EXPECT_EQ(Count(kBlue), 0);
}

}  // namespace
