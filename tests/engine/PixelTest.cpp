// Drawing checked by pixels: the SDL software renderer on an offscreen surface, no display.
#include <gtest/gtest.h>

#include <set>

#include "engine/assets/Sprite.h"
#include "engine/gui/GUI.h"
#include "engine/input/Screen.h"
#include "engine/render/Graphics.h"
#include "engine/render/sdl/SdlRenderer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneFormat.h"
#include "engine/text/Font.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Selectable.h"
#include "tests/support/PixelFixture.h"

using namespace engine;

namespace {

class PixelTest : public shoal::test::PixelTest {
 protected:
  void Load(const char* doc) { SceneFormat::LoadScene(*app, doc, "pixels.json"); }
};

// Canvas 400x300, centre (200, 150) in canvas pixels (y up); screen y = 300 - canvas y.
TEST_F(PixelTest, ImagesFillTheirRectanglesAndLaterSiblingsDrawOver) {
  Load(R"({"objects": [{"name": "Canvas", "rect": true, "components": [{"type": "Canvas"}], "children": [
    {"name": "red", "rect": true, "size": [100, 50], "anchoredPosition": [-50, 0],
     "components": [{"type": "Image", "fields": {"color": [1, 0, 0, 1]}}]},
    {"name": "blue", "rect": true, "size": [100, 50], "anchoredPosition": [0, 0],
     "components": [{"type": "Image", "fields": {"color": [0, 0, 1, 1]}}]},
    {"name": "hidden", "rect": true, "size": [400, 300], "scale": [0, 0, 0],
     "components": [{"type": "Image", "fields": {"color": [0, 1, 0, 1]}}]}]}]})");
  Frame();
  // red covers x 100..200, blue 150..250, both y 125..175 on screen.
  EXPECT_EQ(Pixel(110, 150), 0xFF0000FFu);
  EXPECT_EQ(Pixel(199, 126), 0x0000FFFFu);  // the overlap shows the later sibling
  EXPECT_EQ(Pixel(249, 174), 0x0000FFFFu);
  EXPECT_EQ(Pixel(99, 150), 0x000000FFu);  // just outside: background
  EXPECT_EQ(Pixel(150, 124), 0x000000FFu);
  EXPECT_EQ(Pixel(250, 150), 0x000000FFu);
  EXPECT_EQ(Pixel(10, 10), 0x000000FFu);  // the zero-scaled panel draws nothing
}

TEST_F(PixelTest, SpritesSampleTheirTextureAndTexturesAreUploadedOnceAndReleasedWithTheAsset) {
  auto tex = std::make_shared<Texture2D>(2, 2);
  tex->SetPixel(0, 0, 0xFF0000FF);  // top-left red
  tex->SetPixel(1, 0, 0x00FF00FF);
  tex->SetPixel(0, 1, 0x0000FFFF);
  tex->SetPixel(1, 1, 0xFFFFFFFF);
  Load(R"({"objects": [{"name": "Canvas", "rect": true, "components": [{"type": "Canvas"}], "children": [
    {"name": "img", "rect": true, "size": [100, 100], "components": [{"type": "Image"}]}]}]})");
  auto* img = app->scene().Find("Canvas/img")->GetComponent<Image>();
  img->sprite = Sprite::Create(tex);
  Frame();
  // Image covers x 150..250, y 100..200: quadrants as in the texture (linear filtering blends the middle).
  EXPECT_EQ(Pixel(155, 105), 0xFF0000FFu);
  EXPECT_EQ(Pixel(245, 105), 0x00FF00FFu);
  EXPECT_EQ(Pixel(155, 195), 0x0000FFFFu);
  EXPECT_EQ(Pixel(245, 195), 0xFFFFFFFFu);
  EXPECT_EQ(graphics->renderer().textureCount(), 1u);
  Frame();
  EXPECT_EQ(graphics->renderer().textureCount(), 1u);
  tex->SetPixel(0, 0, 0xFFFF00FF);  // a change is uploaded again
  Frame();
  EXPECT_EQ(Pixel(155, 105), 0xFFFF00FFu);
  img->sprite.reset();
  tex.reset();
  Frame();
  EXPECT_EQ(graphics->renderer().textureCount(), 0u);
}

TEST_F(PixelTest, FilledAndSlicedImagesAndASliderBar) {
  Load(R"({"objects": [{"name": "Canvas", "rect": true, "components": [{"type": "Canvas"}], "children": [
    {"name": "filled", "rect": true, "size": [100, 20], "anchoredPosition": [0, 100],
     "components": [{"type": "Image", "fields": {"type": 2, "fillAmount": 0.25, "color": [1, 0, 0, 1]}}]},
    {"name": "sliced", "rect": true, "size": [90, 60], "anchoredPosition": [0, -100],
     "components": [{"type": "Image", "fields": {"type": 1}}]},
    {"name": "bar", "rect": true, "size": [200, 20], "components": [
      {"type": "Slider", "fields": {"value": 0.5, "fillRect": {"ref": "Canvas/bar/fill"}}}],
     "children": [{"name": "fill", "rect": true, "components": [{"type": "Image", "fields": {"color": [0, 1, 0, 1]}}]}]}]}]})");
  auto sprite = Sprite::Create(std::make_shared<Texture2D>(30, 30));
  sprite->border = Vector4(10, 10, 10, 10);
  app->scene().Find("Canvas/sliced")->GetComponent<Image>()->sprite = sprite;
  Frame();
  // A quarter of x 150..250 from the left, at y 40..60.
  EXPECT_EQ(Pixel(155, 50), 0xFF0000FFu);
  EXPECT_EQ(Pixel(174, 50), 0xFF0000FFu);
  EXPECT_EQ(Pixel(176, 50), 0x000000FFu);
  // Nine pieces with 10-unit borders whatever the size.
  const auto& mesh = app->scene().Find("Canvas/sliced")->GetComponent<Image>()->GetMesh();
  ASSERT_EQ(mesh.currentVertCount(), 36);
  std::set<float> xs;
  for (const UIVertex& v : mesh.vertices()) xs.insert(v.position.x);
  EXPECT_EQ(xs, (std::set<float>{-45, -35, 35, 45}));
  // The slider's bar covers half its width: x 100..200 at y 140..160.
  EXPECT_EQ(Pixel(105, 150), 0x00FF00FFu);
  EXPECT_EQ(Pixel(198, 150), 0x00FF00FFu);
  EXPECT_EQ(Pixel(202, 150), 0x000000FFu);
  app->scene().Find("Canvas/bar")->GetComponent<Slider>()->SetValue(1);
  Frame();
  EXPECT_EQ(Pixel(295, 150), 0x00FF00FFu);
}

TEST_F(PixelTest, AMaskedScrollViewClipsItsContent) {
  Load(R"({"objects": [{"name": "Canvas", "rect": true, "components": [{"type": "Canvas"}], "children": [
    {"name": "scroll", "rect": true, "size": [100, 100],
     "components": [{"type": "Image", "fields": {"color": [0.2, 0.2, 0.2, 1]}}, {"type": "RectMask2D"},
                    {"type": "ScrollRect", "fields": {"content": {"ref": "Canvas/scroll/content"}}}],
     "children": [{"name": "content", "rect": true, "size": [300, 300],
       "components": [{"type": "Image", "fields": {"color": [0, 1, 0, 1]}}]}]}]}]})");
  Frame();
  // The view is x 150..250, y 100..200; the content would cover 50..350 x 0..300.
  EXPECT_EQ(Pixel(200, 150), 0x00FF00FFu);
  EXPECT_EQ(Pixel(150, 100), 0x00FF00FFu);
  EXPECT_EQ(Pixel(249, 199), 0x00FF00FFu);
  EXPECT_EQ(Pixel(149, 150), 0x000000FFu);
  EXPECT_EQ(Pixel(250, 150), 0x000000FFu);
  EXPECT_EQ(Pixel(200, 99), 0x000000FFu);
  EXPECT_EQ(Pixel(200, 200), 0x000000FFu);
}

TEST_F(PixelTest, AChineseLabelCoversPixelsInsideItsRectangleAndNoneOutside) {
  ASSERT_NE(app->Get<FontLibrary>().Default(), nullptr) << "no CJK system font (fonts-wqy-microhei)";
  Load(R"({"objects": [{"name": "Canvas", "rect": true, "components": [{"type": "Canvas"}], "children": [
    {"name": "label", "rect": true, "size": [120, 60], "components": [{"type": "Text", "fields": {
      "text": "用户协议与隐私政策，请阅读并同意后开始游戏。", "fontSize": 24, "alignment": 4,
      "color": [1, 1, 1, 1]}}]}]}]})");
  Frame();
  auto* text = app->scene().Find("Canvas/label")->GetComponent<Text>();
  EXPECT_GE(text->layout().lines, 2);  // wrapped at the rectangle's width
  // The label is x 140..260, y 120..180.
  const uint32_t bg = 0x000000FF;
  EXPECT_GT(Covered(140, 120, 260, 180, bg), 300);
  EXPECT_EQ(Covered(0, 0, 400, 120, bg), 0);
  EXPECT_EQ(Covered(0, 180, 400, 300, bg), 0);
  EXPECT_EQ(Covered(0, 120, 140, 180, bg), 0);
  EXPECT_EQ(Covered(260, 120, 400, 180, bg), 0);
  // Some pixel is fully covered: the glyphs are drawn in the text's colour.
  bool white = false;
  for (int y = 120; y < 180 && !white; ++y)
    for (int x = 140; x < 260 && !white; ++x) white = Pixel(x, y) == 0xFFFFFFFFu;
  EXPECT_TRUE(white);
}

// Draws the debug view's kind of overlay.
struct DebugOverlay : Component {
  void OnGUI() override {
    GUI::DrawRect(Rect{0, 0, 200, 240}, Color{0, 0, 0, 0.5f});
    GUI::SetColor(Color::white());
    GUILayout::BeginArea(Rect{0, 0, 200, 240});
    GUILayout::Label("16.7 ms (60 fps)");
    GUILayout::Label("等待加载文件\t1");
    GUILayout::EndArea();
  }
};

TEST_F(PixelTest, TheImmediateModeLabelsAreDrawn) {
  ASSERT_NE(app->Get<FontLibrary>().Default(), nullptr);
  graphics->clearColor = Color(0, 0, 0.5f, 1);
  app->scene().CreateObject("overlay")->AddComponent<DebugOverlay>();
  app->RunFrames(1);  // the first frame records, the next draws what was recorded
  Frame();
  const uint32_t box = Pixel(199, 239);  // inside the rectangle, where no text is
  EXPECT_NE(box, 0x000080FFu);           // tinted by the translucent box
  EXPECT_EQ(Pixel(250, 100), 0x000080FFu);
  EXPECT_GT(Covered(0, 0, 200, 20, box), 30);   // first label's line
  EXPECT_GT(Covered(0, 22, 200, 42, box), 30);  // second
  EXPECT_EQ(Covered(0, 60, 200, 240, box), 0);
}

}  // namespace
