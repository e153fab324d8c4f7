// The editors' drawing on the real renderer: SDL's software renderer on an offscreen surface, the
// path's red lines and spheres and the collider editor's green rectangle checked by pixels.
#include <gtest/gtest.h>

#include "editors/ColliderEditor.h"
#include "engine/assets/Texture2D.h"
#include "engine/input/Screen.h"
#include "engine/render/Graphics.h"
#include "engine/render/sdl/SdlRenderer.h"
#include "tests/support/EditorFixture.h"

namespace shoal::test {
namespace {

// 400 x 300 pixels over 8 x 6 units: 50 pixels a unit, world (0, 0) at pixel (200, 150).
const char* kCamera = R"({"name":"Main Camera","tag":"MainCamera","position":[0,0,-10],
  "components":[{"type":"Camera","fields":{"orthographic":true,"orthographicSize":3,"backgroundColor":[0,0,0,1]}}]})";

class EditorPixelTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    app->Get<engine::Screen>().SetResolution(400, 300);
    graphics = &app->Get<engine::Graphics>();
    graphics->SetRenderer(engine::SdlRenderer::CreateOffscreen(400, 300));
  }
  void Frame() {
    app->RunFrames(1);
    shot = graphics->renderer().ReadPixels();
    ASSERT_TRUE(shot);
  }
  // Pixels of [x0, x1) x [y0, y1) (top-left origin) whose colour is mostly `channel` (0 red, 1 green).
  int Count(int x0, int y0, int x1, int y1, int channel) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        uint32_t p = shot->GetPixel(x, y);
        int r = (p >> 24) & 0xFF, g = (p >> 16) & 0xFF, b = (p >> 8) & 0xFF;
        n += channel == 0 ? (r > 128 && g < 64 && b < 64) : (g > 128 && r < 64 && b < 64);
      }
    return n;
  }
  engine::Graphics* graphics = nullptr;
  std::shared_ptr<engine::Texture2D> shot;
};

TEST_F(EditorPixelTest, PathsDrawRedLinesAndSpheres) {
  std::string scene = PathSceneJson({{"101", {{-3, -2, 0}, {3, -2, 0}}}});
  scene.insert(scene.find("[") + 1, std::string(kCamera) + ",");
  Load(scene);
  Frame();
  // The line along world y = -2 is screen row 250; the spheres sit at pixels (50, 250) and (350, 250).
  EXPECT_GT(Count(100, 247, 300, 254, 0), 150);
  EXPECT_EQ(Count(0, 0, 400, 200, 0), 0);     // nothing red far from the path
  EXPECT_GT(Count(40, 238, 61, 262, 0), 10);  // a sphere of 0.2 units: 10 pixels round the waypoint

  Exporter()->showAllLine = false;
  Frame();
  EXPECT_EQ(Count(0, 0, 400, 300, 0), 0);
}

TEST_F(EditorPixelTest, TheColliderEditorDrawsItsRectangleInGreen) {
  Load(std::string(R"({"objects":[)") + kCamera +
       R"(,{"name":"Measure","components":[{"type":"ColliderEditor"}]}]})");
  auto* editor = engine::SceneObject::Find("Measure")->GetComponent<ColliderEditor>();
  editor->PointList = {{-1, -1, 0}, {2, 1, 0}};
  Frame();
  // The rectangle spans pixels x 150..300, y 100..200 (top-left origin): its edges green, inside not.
  EXPECT_GT(Count(160, 97, 290, 104, 1), 100);   // top edge (world y = 1)
  EXPECT_GT(Count(160, 196, 290, 203, 1), 100);  // bottom edge
  EXPECT_GT(Count(147, 110, 154, 190, 1), 60);   // left edge
  EXPECT_EQ(Count(160, 110, 290, 190, 1), 0);    // inside
}

}  // namespace
}  // namespace shoal::test
