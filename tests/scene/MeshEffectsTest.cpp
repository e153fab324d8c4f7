// The text and image mesh effects: their edge cases on generated meshes, then on real text and image
// meshes drawn by the software renderer.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "engine/assets/Texture2D.h"
#include "engine/input/Screen.h"
#include "engine/render/Graphics.h"
#include "engine/render/sdl/SdlRenderer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneFormat.h"
#include "engine/scene/SceneFormatRegistry.h"
#include "engine/text/Font.h"
#include "engine/ui/Graphic.h"
#include "scene/MeshEffects.h"
#include "tests/support/AppFixture.h"
#include "tests/support/PixelFixture.h"

using namespace engine;
using shoal::ImageGradient;
using shoal::TextSpacing;
using shoal::UICircleText;

namespace {

class MeshEffectsTest : public shoal::test::AppTest {
 protected:
  // An effect on an active object, as the scene would have it.
  template <class T>
  T* Effect() {
    return app->scene().CreateObject("effect")->AddComponent<T>();
  }
  // One character quad, w x h with its lower-left corner at (x, y); corners from the top-left clockwise.
  static void Char(VertexHelper& vh, float x, float y, float w = 10, float h = 20, Color32 c = {}) {
    const UIVertex q[4] = {UIVertex::At({x, y + h, 0}, c), UIVertex::At({x + w, y + h, 0}, c),
                           UIVertex::At({x + w, y, 0}, c), UIVertex::At({x, y, 0}, c)};
    vh.AddUIVertexQuad(q);
  }
  static std::vector<UIVertex> Stream(const VertexHelper& vh) {
    std::vector<UIVertex> s;
    vh.GetUIVertexStream(s);
    return s;
  }
};

TEST_F(MeshEffectsTest, TextSpacingMovesCharactersByColumnAndLine) {
  auto* spacing = Effect<TextSpacing>();
  spacing->spacing_x = 5;
  spacing->spacing_y = 4;

  // One character: never moved.
  VertexHelper one;
  Char(one, 0, 0);
  auto before = Stream(one);
  spacing->ModifyMesh(one);
  auto after = Stream(one);
  ASSERT_EQ(after.size(), 6u);
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(after[i].position, before[i].position);

  // Two lines of two characters: the second line starts back at x = 0, 30 units lower.
  VertexHelper two;
  Char(two, 0, 0);
  Char(two, 12, 0);
  Char(two, 0, -30);
  Char(two, 12, -30);
  before = Stream(two);
  spacing->ModifyMesh(two);
  after = Stream(two);
  ASSERT_EQ(after.size(), 24u);
  const Vector2 moved[4] = {{0, 0}, {5, 0}, {0, -4}, {5, -4}};
  for (int c = 0; c < 4; ++c)
    for (int k = 0; k < 6; ++k) {
      EXPECT_EQ(after[c * 6 + k].position.x, before[c * 6 + k].position.x + moved[c].x) << c;
      EXPECT_EQ(after[c * 6 + k].position.y, before[c * 6 + k].position.y + moved[c].y) << c;
    }
  // The mesh is now the triangle stream itself.
  EXPECT_EQ(two.currentVertCount(), 24);

  // A character up to 10 units right of the line's start still begins a new line; 11 does not.
  VertexHelper near;
  Char(near, 0, 0);
  Char(near, 10, -30);
  Char(near, 0, -60);
  Char(near, 11, -60);
  spacing->spacing_y = 0;
  spacing->ModifyMesh(near);
  after = Stream(near);
  EXPECT_EQ(after[6].position.x, 10);       // line 2, column 1
  EXPECT_EQ(after[18].position.x, 11 + 5);  // line 3, column 2

  // Nothing happens when both spacings are 0 or the component is off.
  spacing->spacing_x = 0;
  VertexHelper same;
  Char(same, 0, 0);
  Char(same, 12, 0);
  spacing->ModifyMesh(same);
  EXPECT_EQ(same.currentVertCount(), 8);
  spacing->spacing_x = 5;
  spacing->SetEnabled(false);
  spacing->ModifyMesh(same);
  EXPECT_EQ(same.vertices()[4].position.x, 12);
}

TEST_F(MeshEffectsTest, UICircleTextPutsCharactersOnTheArc) {
  auto* circle = Effect<UICircleText>();
  ASSERT_EQ(circle->radius, 100);

  // Centred at x = 0: theta = pi/2, no rotation, the character keeps its place.
  VertexHelper top;
  Char(top, -5, 0);
  circle->ModifyMesh(top);
  EXPECT_NEAR(top.vertices()[0].position.x, -5, 1e-4);
  EXPECT_NEAR(top.vertices()[0].position.y, 20, 1e-4);
  EXPECT_NEAR(top.vertices()[2].position.x, 5, 1e-4);
  EXPECT_NEAR(top.vertices()[2].position.y, 0, 1e-4);

  // Centred at x = 157.08 (a quarter of the circle): theta = 0, turned by -90 degrees, the centre at
  // (100, c.y - 100).
  VertexHelper quarter;
  Char(quarter, 157.08f - 5, 0);  // centre (157.08, 10)
  circle->ModifyMesh(quarter);
  const auto& v = quarter.vertices();
  Vector3 c = (v[0].position + v[2].position) * 0.5f;
  EXPECT_NEAR(c.x, 100, 1e-3);
  EXPECT_NEAR(c.y, 10 - 100, 1e-3);
  // Top-left (-5, +10) from the centre turns to (+10, +5).
  EXPECT_NEAR(v[0].position.x - c.x, 10, 1e-3);
  EXPECT_NEAR(v[0].position.y - c.y, 5, 1e-3);
  EXPECT_NEAR(v[2].position.x - c.x, -10, 1e-3);

  // spaceCoff scales the arc length: half of it reaches the same point from twice as far.
  circle->spaceCoff = 0.5f;
  VertexHelper far;
  Char(far, 314.16f - 5, 0);
  circle->ModifyMesh(far);
  c = (far.vertices()[0].position + far.vertices()[2].position) * 0.5f;
  EXPECT_NEAR(c.x, 100, 1e-2);

  // Radius 0 and fewer than four vertices leave the mesh alone.
  circle->radius = 0;
  VertexHelper off;
  Char(off, 150, 0);
  circle->ModifyMesh(off);
  EXPECT_EQ(off.vertices()[0].position.x, 150);
}

TEST_F(MeshEffectsTest, ImageGradientColoursByHeight) {
  auto* g = Effect<ImageGradient>();
  g->topColor = Color32(255, 100, 0, 255);
  g->bottomColor = Color32(0, 51, 255, 128);
  VertexHelper vh;
  Char(vh, 0, 0, 100, 100, Color32(9, 9, 9, 9));
  vh.AddVert(UIVertex::At({50, 50, 0}, Color32(9, 9, 9, 9)));  // halfway up
  g->ModifyMesh(vh);
  const auto& v = vh.vertices();
  EXPECT_EQ(v[0].color, g->topColor);
  EXPECT_EQ(v[1].color, g->topColor);
  EXPECT_EQ(v[2].color, g->bottomColor);
  EXPECT_EQ(v[3].color, g->bottomColor);
  // The midpoint per channel, truncated: 127.5 -> 127, 75.5 -> 75, 127.5 -> 127, 191.5 -> 191.
  EXPECT_EQ(v[4].color, Color32(127, 75, 127, 191));

  // All at one height: the top colour.
  VertexHelper flat;
  Char(flat, 0, 0, 100, 0);
  g->ModifyMesh(flat);
  EXPECT_EQ(flat.vertices()[2].color, g->topColor);

  g->gameObject()->SetActive(false);
  VertexHelper untouched;
  Char(untouched, 0, 0, 10, 10, Color32(1, 2, 3, 4));
  g->ModifyMesh(untouched);
  EXPECT_EQ(untouched.vertices()[0].color, Color32(1, 2, 3, 4));
}

// On real meshes, drawn.
class MeshEffectsPixelTest : public shoal::test::PixelTest {
 protected:
  void SetUp() override {
    PixelTest::SetUp();
    shoal::RegisterMeshEffects(app->Get<ComponentRegistry>());
  }
  // Bounding box of the pixels that are not black: x0, y0, x1, y1 (exclusive).
  static std::array<int, 4> Box(const Texture2D& t) {
    std::array<int, 4> b{t.width(), t.height(), 0, 0};
    for (int y = 0; y < t.height(); ++y)
      for (int x = 0; x < t.width(); ++x)
        if ((t.GetPixel(x, y) & 0xFFFFFF00u) != 0) {
          b[0] = std::min(b[0], x);
          b[1] = std::min(b[1], y);
          b[2] = std::max(b[2], x + 1);
          b[3] = std::max(b[3], y + 1);
        }
    return b;
  }
};

TEST_F(MeshEffectsPixelTest, ImageGradientTopAndBottomRowsTakeTheTwoColours) {
  SceneFormat::LoadScene(*app,
                         R"({"objects": [{"name": "Canvas", "rect": true, "components": [{"type": "Canvas"}],
    "children": [{"name": "img", "rect": true, "size": [100, 100], "components": [
      {"type": "Image"}, {"type": "ImageGradient", "fields": {"topColor": [1, 0, 0, 1], "bottomColor": [0, 0, 1, 1]}}]}]}]})",
                         "gradient.json");
  auto shot = Frame();
  ASSERT_TRUE(shot);
  // The image is x 150..250, y 100..200 on screen.
  auto near = [](uint32_t px, int r, int g, int b) {
    return std::abs(int(px >> 24) - r) <= 4 && std::abs(int((px >> 16) & 255) - g) <= 4 &&
           std::abs(int((px >> 8) & 255) - b) <= 4;
  };
  for (int x : {151, 200, 249}) {
    EXPECT_TRUE(near(shot->GetPixel(x, 100), 255, 0, 0)) << std::hex << shot->GetPixel(x, 100);
    EXPECT_TRUE(near(shot->GetPixel(x, 199), 0, 0, 255)) << std::hex << shot->GetPixel(x, 199);
  }
  EXPECT_TRUE(near(shot->GetPixel(200, 150), 127, 0, 127)) << std::hex << shot->GetPixel(200, 150);
}

TEST_F(MeshEffectsPixelTest, UICircleTextTurnsAGlyphAsItsMatrixSays) {
  ASSERT_NE(app->Get<FontLibrary>().Default(), nullptr);
  // "一" is a wide, flat stroke; upper-left in a rectangle whose left edge is at local x = 130.
  SceneFormat::LoadScene(*app,
                         R"({"objects": [{"name": "Canvas", "rect": true, "components": [{"type": "Canvas"}],
    "children": [{"name": "label", "rect": true, "size": [360, 240], "pivot": [0, 0.5], "anchoredPosition": [-180, 0],
      "components": [{"type": "Text", "fields": {"text": "一", "fontSize": 40, "color": [1, 1, 1, 1]}}]}]}]})",
                         "circle.json");
  auto plain = Frame();
  ASSERT_TRUE(plain);
  auto flat = Box(*plain);
  int w0 = flat[2] - flat[0], h0 = flat[3] - flat[1];
  ASSERT_GT(w0, 2 * h0) << "the stroke is wider than tall";

  // The quad's centre before bending, in local units.
  auto* text = app->scene().Find("Canvas/label")->GetComponent<Text>();
  const auto& mesh = text->GetMesh();
  Vector3 c = (mesh.vertices()[0].position + mesh.vertices()[2].position) * 0.5f;
  // spaceCoff chosen so this character sits a quarter turn round: theta = 0, rotated by -90 degrees.
  auto* circle = text->gameObject()->AddComponent<UICircleText>();
  circle->spaceCoff = 1.5707964f * 100 / c.x;
  auto bent = Frame();
  auto box = Box(*bent);
  int w1 = box[2] - box[0], h1 = box[3] - box[1];
  EXPECT_NEAR(w1, h0, 2);
  EXPECT_NEAR(h1, w0, 2);
  // Centre at local (100, c.y - 100); the label's pivot sits at screen (20, 150).
  float cx = 20 + 100, cy = 150 - (c.y - 100);
  EXPECT_NEAR((box[0] + box[2]) / 2.0f, cx, 2.0f);
  EXPECT_NEAR((box[1] + box[3]) / 2.0f, cy, 2.0f);
  EXPECT_GE(text->meshRebuilds(), 2);  // adding the effect rebuilt the mesh
}

}  // namespace
