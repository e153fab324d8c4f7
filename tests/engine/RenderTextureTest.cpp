// Cameras drawing into textures, on the software renderer (no display): what they see, where in
// the texture, what they keep, the order between them, and how documents declare the textures.
#include <gtest/gtest.h>

#include "engine/anim/SkeletonComponents.h"
#include "engine/anim/SkeletonData.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/Texture2D.h"
#include "engine/render/Camera.h"
#include "engine/render/Graphics.h"
#include "engine/render/RenderTextures.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/null/NullRenderer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneFormat.h"
#include "tests/support/PixelFixture.h"

using namespace engine;

namespace {

constexpr uint32_t kRed = 0xFF0000FF, kBlue = 0x0000FFFF, kGreen = 0x00FF00FF, kClear = 0x00000000;

class RenderTextureTest : public shoal::test::PixelTest {
 protected:
  void SetUp() override {
    PixelTest::SetUp();
    // The screen: an orthographic main camera at the origin, 10 units high (30 pixels a unit).
    SceneObject* main = app->scene().CreateObject("Main Camera");
    main->tag = "MainCamera";
    main->node()->SetPosition({0, 0, -10});
    mainCamera = main->AddComponent<Camera>();
    mainCamera->orthographic = true;
    mainCamera->backgroundColor = Color(0, 0, 0, 1);
  }
  Camera* mainCamera = nullptr;
  // A square sprite of one colour, `size` world units a side, on a layer.
  SpriteRenderer* Square(const char* name, uint32_t rgba, Vector3 at, int layer, float size = 1) {
    auto tex = std::make_shared<Texture2D>(4, 4, name);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) tex->SetPixel(x, y, rgba);
    SceneObject* o = app->scene().CreateObject(name);
    o->layer = layer;
    o->node()->SetPosition(at);
    auto* r = o->AddComponent<SpriteRenderer>();
    r->sprite = Sprite::Create(tex);
    r->pixelsPerUnit = 4 / size;
    return r;
  }
  // An orthographic camera at (x, y, -10) seeing `halfHeight` units up and down, into `target`.
  Camera* TextureCamera(const char* name, Vector3 at, float halfHeight, int32_t mask,
                        std::shared_ptr<Texture2D> target) {
    SceneObject* o = app->scene().CreateObject(name);
    o->node()->SetPosition(at);
    Camera* c = o->AddComponent<Camera>();
    c->orthographic = true;
    c->orthographicSize = halfHeight;
    c->cullingMask = mask;
    c->backgroundColor = Color(0, 0, 0, 0);
    c->targetTexture = std::move(target);
    return c;
  }
};

// The shadow camera looks at x 9..11, y -1..1: red (layer 8) on the left half, blue (layer 9) on the
// right. Its 64x64 texture is shown on the screen by a sprite's material, 1 unit (30 pixels) square at
// the centre of the screen (pixels 185..215 by 135..165).
TEST_F(RenderTextureTest, ACameraDrawsWhatItsMaskSeesIntoItsTextureOnceAFrameAndNotOnTheScreen) {
  auto rt = std::make_shared<Texture2D>(64, 64, "shadow");
  Camera* cam = TextureCamera("ShadowCam", {10, 0, -10}, 1, 1 << 8, rt);
  SpriteRenderer* red = Square("red", kRed, {9.5f, 0, 0}, 8);
  Square("blue", kBlue, {10.5f, 0, 0}, 9);
  SceneObject* screen = app->scene().CreateObject("onScreen");
  auto* shown = screen->AddComponent<SpriteRenderer>();
  shown->material.mainTexture = rt;
  shown->pixelsPerUnit = 64;

  EXPECT_EQ(cam->pixelWidth(), 64);  // a target's pixels are the texture's
  EXPECT_FLOAT_EQ(cam->aspect(), 1.0f);
  uint64_t revision = rt->revision();
  Frame();
  EXPECT_EQ(graphics->targetsDrawn(), 1);
  EXPECT_GT(rt->revision(), revision);
  // The texture (a script reading it sees the same): red where the red square is, transparent
  // where only the blue one is.
  EXPECT_EQ(rt->GetPixel(16, 32), kRed);
  EXPECT_EQ(rt->GetPixel(48, 32), kClear);
  EXPECT_EQ(rt->GetPixel(16, 8), kClear);  // above the squares (rows from the top)
  // The screen: the texture through the sprite, over the main camera's black.
  EXPECT_EQ(Pixel(190, 150), kRed);
  EXPECT_EQ(Pixel(210, 150), 0x000000FFu);
  EXPECT_EQ(Pixel(190, 138), 0x000000FFu);
  int blue = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) blue += Pixel(x, y) == kBlue;
  EXPECT_EQ(blue, 0);

  // The next frame shows the move.
  red->node()->SetPosition({10.5f, 0, 0});
  Frame();
  EXPECT_EQ(rt->GetPixel(16, 32), kClear);
  EXPECT_EQ(rt->GetPixel(48, 32), kRed);
  EXPECT_EQ(Pixel(190, 150), 0x000000FFu);
  EXPECT_EQ(Pixel(210, 150), kRed);

  // Without its target the camera is a screen camera again, and the texture keeps its last picture.
  cam->targetTexture.reset();
  revision = rt->revision();
  Frame();
  EXPECT_EQ(graphics->targetsDrawn(), 0);
  EXPECT_EQ(rt->revision(), revision);
}

// A camera's picture stays in the renderer until someone reads the texture: a sprite showing it
// draws the renderer's copy (nothing is read back or uploaded), a read brings the pixels in once, a
// write is kept under the next picture, and a renderer that goes reads what it still holds.
TEST_F(RenderTextureTest, APictureIsReadBackOnlyWhenItsPixelsAreAskedFor) {
  auto rt = std::make_shared<Texture2D>(64, 64, "shadow");
  Camera* cam = TextureCamera("ShadowCam", {10, 0, -10}, 1, 1 << 8, rt);
  Square("red", kRed, {9.5f, 0, 0}, 8);
  SceneObject* screen = app->scene().CreateObject("onScreen");
  auto* shown = screen->AddComponent<SpriteRenderer>();
  shown->material.mainTexture = rt;
  shown->pixelsPerUnit = 64;
  Frame();
  EXPECT_TRUE(rt->pixelsPending());
  EXPECT_EQ(graphics->renderer().textureCount(), 1u);  // the red square's; the picture is not uploaded
  EXPECT_EQ(Pixel(190, 150), kRed);
  const uint64_t drawn = rt->revision();
  EXPECT_EQ(rt->GetPixel(16, 32), kRed);  // read back now
  EXPECT_FALSE(rt->pixelsPending());
  EXPECT_EQ(rt->revision(), drawn);  // reading is no change

  // A write lands on the picture it was made on and stays under the next one (the camera keeps
  // the texture's picture outside its viewport).
  cam->rect = Rect{0.5f, 0, 0.5f, 1};  // the right half from now on
  rt->SetPixel(2, 2, kGreen);
  Frame();
  EXPECT_EQ(rt->GetPixel(2, 2), kGreen);
  EXPECT_EQ(rt->GetPixel(16, 32), kRed);  // the left half of the first picture

  // The renderer goes with a picture not read yet: it is read first.
  Frame();
  ASSERT_TRUE(rt->pixelsPending());
  graphics->SetRenderer(nullptr);
  EXPECT_FALSE(rt->pixelsPending());
  EXPECT_EQ(rt->GetPixel(16, 32), kRed);
  EXPECT_EQ(rt->GetPixel(2, 2), kGreen);
}

TEST_F(RenderTextureTest, ViewportClearFlagsAndTheCamerasOwnProjection) {
  // 128x64: the camera's aspect is the texture's, so 1 unit up and down is 2 across.
  auto rt = std::make_shared<Texture2D>(128, 64, "wide");
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 128; ++x) rt->SetPixel(x, y, kGreen);
  Camera* cam = TextureCamera("cam", {10, 0, -10}, 1, -1, rt);
  EXPECT_FLOAT_EQ(cam->aspect(), 2.0f);
  Vector3 p = cam->WorldToScreenPoint({11, 0.5f, 0});  // texture pixels, lower-left origin
  EXPECT_NEAR(p.x, 96, 1e-3);
  EXPECT_NEAR(p.y, 48, 1e-3);
  Square("red", kRed, {10, 0, 0}, 0, 0.5f);

  // Only the right half is the camera's: the left half keeps its green, the right is cleared to
  // the (transparent) background and the square drawn at the right half's centre.
  cam->rect = Rect{0.5f, 0, 0.5f, 1};
  Frame();
  EXPECT_EQ(rt->GetPixel(10, 32), kGreen);
  EXPECT_EQ(rt->GetPixel(66, 32), kClear);
  EXPECT_EQ(rt->GetPixel(96, 32), kRed);
  EXPECT_EQ(rt->GetPixel(122, 32), kClear);

  // Nothing: the picture stays under the drawing, a script's change to it included.
  cam->clearFlags = CameraClearFlags::Nothing;
  cam->rect = Rect{0, 0, 1, 1};
  rt->SetPixel(120, 5, kBlue);
  Frame();
  EXPECT_EQ(rt->GetPixel(120, 5), kBlue);
  EXPECT_EQ(rt->GetPixel(10, 32), kGreen);
  EXPECT_EQ(rt->GetPixel(64, 32), kRed);
  EXPECT_EQ(rt->GetPixel(96, 32), kRed);  // the square drawn last frame at the old viewport stays

  // Solid colour: the background colour with its alpha.
  cam->clearFlags = CameraClearFlags::SolidColor;
  cam->backgroundColor = Color(0, 0, 1, 0.5f);
  Frame();
  EXPECT_EQ(rt->GetPixel(120, 5), 0x0000FF80u);
  EXPECT_EQ(rt->GetPixel(10, 32), 0x0000FF80u);
  EXPECT_EQ(rt->GetPixel(64, 32), kRed);
}

TEST_F(RenderTextureTest, CamerasDrawByDepthSoATextureFeedsAnotherInTheSameFrame) {
  auto first = std::make_shared<Texture2D>(32, 32, "first");
  auto second = std::make_shared<Texture2D>(32, 32, "second");
  // Enabled in the opposite order of their depths: depth decides.
  Camera* b = TextureCamera("b", {20, 0, -10}, 1, 1 << 10, second);
  Camera* a = TextureCamera("a", {10, 0, -10}, 1, 1 << 8, first);
  a->depth = -1;
  b->depth = 3;
  Square("red", kRed, {10, 0, 0}, 8, 2);
  // A sprite on layer 10 showing the first texture, where the second camera looks.
  SceneObject* relay = app->scene().CreateObject("relay");
  relay->layer = 10;
  relay->node()->SetPosition({20, 0, 0});
  auto* r = relay->AddComponent<SpriteRenderer>();
  r->material.mainTexture = first;
  r->pixelsPerUnit = 16;  // 2 units: the second camera's whole view
  Frame();
  EXPECT_EQ(graphics->targetsDrawn(), 2);
  EXPECT_EQ(first->GetPixel(16, 16), kRed);
  EXPECT_EQ(second->GetPixel(16, 16), kRed);
  // The screen shows neither camera's world: nothing is in the main camera's view.
  EXPECT_EQ(Pixel(200, 150), 0x000000FFu);
}

TEST_F(RenderTextureTest, AMainCameraWithATargetLeavesTheScreenWithoutWorldAndItsMaskRulesTheScreen) {
  Square("red", kRed, {0, 0, 0}, 0, 4);  // 120 pixels square at the screen's centre
  Frame();
  EXPECT_EQ(Pixel(200, 150), kRed);
  Camera* main = Camera::main();
  main->targetTexture = std::make_shared<Texture2D>(40, 30, "main");
  graphics->clearColor = Color(0, 1, 0, 1);
  Frame();
  EXPECT_EQ(Pixel(200, 150), kGreen);  // the screen's own clear colour, no world
  EXPECT_EQ(main->targetTexture->GetPixel(20, 15), kRed);
  main->targetTexture.reset();
  Frame();
  EXPECT_EQ(Pixel(200, 150), kRed);
  // The screen's world is also only what the main camera's mask sees.
  main->cullingMask = ~1;
  Frame();
  EXPECT_EQ(Pixel(200, 150), 0x000000FFu);
}

TEST_F(RenderTextureTest, TheNullBackendBuildsTheListsAndLeavesTheTexturesAlone) {
  graphics->SetRenderer(nullptr);
  auto rt = std::make_shared<Texture2D>(16, 16, "rt");
  TextureCamera("cam", {10, 0, -10}, 1, 1 << 8, rt);
  Square("red", kRed, {10, 0, 0}, 8);
  Square("blue", kBlue, {10, 0, 0}, 9);
  uint64_t revision = rt->revision();
  app->RunFrames(1);
  EXPECT_EQ(graphics->targetsDrawn(), 0);
  EXPECT_EQ(rt->revision(), revision);
  ASSERT_EQ(graphics->lastTargetLists().size(), 1u);
  const DrawList& list = graphics->lastTargetLists()[0];
  ASSERT_EQ(list.commands().size(), 1u);  // the red square only
  EXPECT_EQ(list.commands()[0].texture->name(), "red");
  EXPECT_EQ(list.triangleCount(), 2u);
}

// ---- documents ----

class RenderTextureDocumentTest : public shoal::test::AppTest {};

TEST_F(RenderTextureDocumentTest, ADocumentDeclaresTexturesThatCamerasAndLaterDocumentsShare) {
  SceneFormat::LoadScene(*app, R"({"renderTextures": [{"name": "fish12", "width": 256, "height": 128}],
    "objects": [{"name": "ShadowCam", "components": [{"type": "Camera", "fields": {
      "orthographic": true, "cullingMask": 256, "clearFlags": 2,
      "targetTexture": {"renderTexture": "fish12"}}}]},
      {"name": "Plain", "components": [{"type": "Camera", "fields": {"targetTexture": null}}]}]})",
                         "shadow.json");
  auto rt = app->Get<RenderTextures>().Find("fish12");
  ASSERT_TRUE(rt);
  EXPECT_EQ(rt->width(), 256);
  EXPECT_EQ(rt->height(), 128);
  Camera* cam = app->scene().Find("ShadowCam")->GetComponent<Camera>();
  EXPECT_EQ(cam->targetTexture, rt);
  EXPECT_EQ(cam->clearFlags, CameraClearFlags::SolidColor);
  EXPECT_EQ(cam->cullingMask, 256);
  EXPECT_FALSE(app->scene().Find("Plain")->GetComponent<Camera>()->targetTexture);

  // A template names it without declaring it; declaring it again at the same size is the same texture.
  SceneObject* t = SceneFormat::Instantiate(*app, R"({"renderTextures": [{"name": "fish12", "width": 256,
    "height": 128}], "objects": [{"name": "Enemy", "components": [{"type": "Camera", "fields": {
      "targetTexture": {"renderTexture": "fish12"}}}]}]})");
  EXPECT_EQ(t->GetComponent<Camera>()->targetTexture, rt);
  // A copy shares it, with the other fields.
  SceneObject* copy = SceneFormat::Clone(app->scene().Find("ShadowCam"));
  EXPECT_EQ(copy->GetComponent<Camera>()->targetTexture, rt);
  EXPECT_EQ(copy->GetComponent<Camera>()->clearFlags, CameraClearFlags::SolidColor);
}

TEST_F(RenderTextureDocumentTest, BadDeclarationsAndReferencesNameTheDocumentAndFieldAndLeaveNothing) {
  SceneFormat::LoadScene(*app, R"({"renderTextures": [{"name": "taken", "width": 32, "height": 32}],
    "objects": []})",
                         "first.json");
  struct Case {
    const char* textures;  // the "renderTextures" member's value
    const char* target;    // the camera's targetTexture value
    const char* message;
  };
  const Case cases[] = {
      {R"([{"name": "a", "width": 0, "height": 8}])", "null",
       R"(bad.json: renderTextures[0] "a" > width: must be 1 to 4096 pixels, got 0)"},
      {R"([{"name": "a", "width": 8, "height": 5000}])", "null",
       R"(bad.json: renderTextures[0] "a" > height: must be 1 to 4096 pixels, got 5000)"},
      {R"([{"name": "a", "width": 8}])", "null",
       R"(bad.json: renderTextures[0] "a" > height: an integer number of pixels is required)"},
      {R"([{"name": "a", "width": 8.5, "height": 8}])", "null",
       R"(bad.json: renderTextures[0] "a" > width: an integer number of pixels is required)"},
      {R"([{"width": 8, "height": 8}])", "null",
       R"(bad.json: renderTextures[0]: "name" (a non-empty string) is required)"},
      {R"([{"name": "a", "width": 8, "height": 8, "format": "rgba"}])", "null",
       R"(bad.json: renderTextures[0] "a": unknown member "format")"},
      {R"([{"name": "a", "width": 8, "height": 8}, {"name": "a", "width": 8, "height": 8}])", "null",
       R"(bad.json: renderTextures[1] "a": declared twice in this document)"},
      {R"([{"name": "taken", "width": 64, "height": 32}])", "null",
       R"(bad.json: renderTextures[0] "taken": the render texture "taken" is already 32x32, not 64x32)"},
      {R"({"name": "a"})", "null", R"(bad.json: renderTextures: must be an array)"},
      {"[]", R"({"renderTexture": "missing"})",
       R"(bad.json: objects[0] "cam" > components[0] Camera > fields.targetTexture: no render texture "missing")"},
      {"[]", R"("taken")",
       R"(bad.json: objects[0] "cam" > components[0] Camera > fields.targetTexture: expected a render texture)"},
      {"[]", R"(null, "clearFlags": 5)",
       R"(bad.json: objects[0] "cam" > components[0] Camera > fields.clearFlags: must be 1 to 4)"},
      // A texture declared by the failing document is not kept.
      {R"([{"name": "fresh", "width": 8, "height": 8}])", R"({"renderTexture": "fresh", "x": 1})",
       R"(fields.targetTexture: expected a render texture)"},
  };
  for (const Case& c : cases) {
    std::string doc =
        std::string(R"({"renderTextures": )") + c.textures +
        R"(, "objects": [{"name": "cam", "components": [{"type": "Camera", "fields": {"targetTexture": )" +
        c.target + "}}]}]}";
    try {
      SceneFormat::LoadScene(*app, doc, "bad.json");
      ADD_FAILURE() << "accepted: " << doc;
    } catch (const SceneFormatError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    EXPECT_EQ(app->scene().Find("cam"), nullptr) << doc;
  }
  EXPECT_EQ(app->Get<RenderTextures>().names(), std::vector<std::string>{"taken"});
}

}  // namespace

// Skeletons are seen by the cameras whose mask holds their object's layer, as sprites are (a shadow
// camera that sees only the fish layer must see skeletal fish).
TEST_F(RenderTextureTest, SkeletonsAreCulledByTheirObjectsLayer) {
  auto data = SkeletonData::Parse(R"({"regions": {"body": [0, 0, 2, 2]}, "bones": [{"name": "root"}],
      "slots": [{"name": "s", "bone": "root", "attachment": "body",
                 "attachments": {"body": {"width": 100, "height": 100}}}]})",
                                  "fish.json");
  auto atlas = std::make_shared<Texture2D>(2, 2, "fish");
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) atlas->SetPixel(x, y, kRed);
  SceneObject* fish = app->scene().CreateObject("fish");
  fish->layer = 9;
  fish->AddComponent<SceneSkeleton>()->SetSkeletonData(data, atlas);
  for (int32_t mask : {-1, ~(1 << 9), 1 << 9}) {
    mainCamera->cullingMask = mask;
    Frame();
    EXPECT_EQ(Pixel(200, 150), (mask & (1 << 9)) ? kRed : 0x000000FFu) << mask;
  }
}
