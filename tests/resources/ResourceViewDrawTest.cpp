// The resource debug view drawn: its translucent box and its count labels, by pixels.
#include <gtest/gtest.h>

#include "engine/assets/Texture2D.h"
#include "engine/input/Screen.h"
#include "engine/render/Graphics.h"
#include "engine/render/sdl/SdlRenderer.h"
#include "engine/text/Font.h"
#include "resources/ResourceView.h"
#include "tests/support/ResourceFixture.h"

namespace shoal::test {
namespace {

class ResourceViewDrawTest : public ResourceTest {};

TEST_F(ResourceViewDrawTest, TheShownViewDrawsItsBoxAndLabelsInTheTopLeftCorner) {
  ASSERT_NE(app->Get<engine::FontLibrary>().Default(), nullptr);
  app->Get<engine::Screen>().SetResolution(400, 300);
  engine::Graphics& g = app->Get<engine::Graphics>();
  g.SetRenderer(engine::SdlRenderer::CreateOffscreen(400, 300));
  g.clearColor = engine::Color(0, 0, 0.5f, 1);
  rm->ShowResourceView(true);
  app->Step();
  app->Step();
  auto shot = g.renderer().ReadPixels();
  ASSERT_TRUE(shot);
  // Black at half opacity over the blue, where no text is; the blue outside.
  uint32_t box = shot->GetPixel(199, 239);
  EXPECT_EQ(box >> 16, 0u);
  EXPECT_NEAR(int((box >> 8) & 255), 64, 2);
  EXPECT_EQ(shot->GetPixel(250, 100), 0x000080FFu);
  // Light text pixels in the first two label rows, none right of the box.
  auto light = [&](int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += (shot->GetPixel(x, y) >> 24) > 128;
    return n;
  };
  EXPECT_GT(light(0, 0, 200, 20), 30);
  EXPECT_GT(light(0, 22, 200, 42), 30);
  EXPECT_EQ(light(200, 0, 400, 300), 0);
}

}  // namespace
}  // namespace shoal::test
