#pragma once
// A fresh app drawing with SDL's software renderer on an offscreen 400x300 surface (no display):
// Frame() draws one frame and keeps its pixels for Pixel(x, y) (0xRRGGBBAA, top-left origin).
#include <memory>

#include "engine/assets/Texture2D.h"
#include "engine/input/Screen.h"
#include "engine/render/Graphics.h"
#include "engine/render/sdl/SdlRenderer.h"
#include "tests/support/AppFixture.h"

namespace shoal::test {

class PixelTest : public AppTest {
 protected:
  static constexpr int kWidth = 400, kHeight = 300;
  void SetUp() override {
    AppTest::SetUp();
    app->Get<engine::Screen>().SetResolution(kWidth, kHeight);
    graphics = &app->Get<engine::Graphics>();
    graphics->SetRenderer(engine::SdlRenderer::CreateOffscreen(kWidth, kHeight));
  }
  // Draws a frame and keeps its pixels.
  std::shared_ptr<engine::Texture2D> Frame() {
    app->RunFrames(1);
    shot = graphics->renderer().ReadPixels();
    EXPECT_TRUE(shot) << "the renderer kept no pixels";
    return shot;
  }
  uint32_t Pixel(int x, int y) const { return shot ? shot->GetPixel(x, y) : 0; }
  // Pixels in [x0, x1) x [y0, y1) that differ from `background`.
  int Covered(int x0, int y0, int x1, int y1, uint32_t background) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += Pixel(x, y) != background;
    return n;
  }
  engine::Graphics* graphics = nullptr;
  std::shared_ptr<engine::Texture2D> shot;
};

}  // namespace shoal::test
