// The two headless renderers: OpenGL (SDL's offscreen video driver, EGL) and software draw the same
// scene to the same picture, and the kind asked for is the kind made.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "engine/assets/Sprite.h"
#include "engine/assets/Texture2D.h"
#include "engine/input/Screen.h"
#include "engine/render/Camera.h"
#include "engine/render/Graphics.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/sdl/SdlRenderer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneFormat.h"
#include "engine/scene/SceneObject.h"
#include "engine/text/Font.h"
#include "tests/support/AppFixture.h"

using namespace engine;

namespace {

// Sets an environment variable for one scope and puts back what was there.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : m_Name(name) {
    if (const char* old = std::getenv(name)) m_Old = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (m_Old)
      setenv(m_Name, m_Old->c_str(), 1);
    else
      unsetenv(m_Name);
  }

 private:
  const char* m_Name;
  std::optional<std::string> m_Old;
};

class HeadlessRendererTest : public shoal::test::AppTest {
 protected:
  static constexpr int kWidth = 320, kHeight = 240;

  // A scene with a bit of everything the shell draws: a world camera on textured sprites (scaled,
  // rotated, translucent), a camera drawing into a texture shown by a sprite, UI images with a
  // masked scroll view, and Chinese text.
  void BuildScene() {
    app->Get<Screen>().SetResolution(kWidth, kHeight);
    App::Scope scope(*app);
    // 24 screen pixels a unit: at 16 pixels a unit a texel covers 1.5 pixels.
    auto checker = std::make_shared<Texture2D>(64, 64, "checker");
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x)
        checker->SetPixel(x, y, ((x / 16 + y / 16) % 2) ? 0xF08020FFu : 0x2040C0FFu);
    SceneObject* cam = app->scene().CreateObject("Main Camera");
    cam->node()->SetPosition({0, 0, -10});
    Camera* c = cam->AddComponent<Camera>();
    c->orthographic = true;
    c->orthographicSize = 5;
    auto sprite = [&](const char* name, Vector3 at, float angle, float ppu, Color tint) {
      SceneObject* o = app->scene().CreateObject(name);
      o->node()->SetPosition(at);
      o->node()->SetEulerAngles({0, 0, angle});
      auto* r = o->AddComponent<SpriteRenderer>();
      r->sprite = Sprite::Create(checker);
      r->pixelsPerUnit = ppu;
      r->color = tint;
      return r;
    };
    sprite("big", {-3, 1, 0}, 0, 16, Color::white());
    sprite("turned", {2, 1.5f, 0}, 30, 20, Color::white());
    sprite("glass", {0, -2, 0}, -15, 14, Color(1, 1, 1, 0.5f));

    // A second camera draws the sprites into a texture, which a sprite on the left shows.
    auto target = std::make_shared<Texture2D>(64, 64, "view");
    SceneObject* eye = app->scene().CreateObject("eye");
    eye->node()->SetPosition({0, 0, -10});
    Camera* e = eye->AddComponent<Camera>();
    e->orthographic = true;
    e->orthographicSize = 6;
    e->depth = -1;
    e->targetTexture = target;
    SceneObject* shown = app->scene().CreateObject("shown");
    shown->node()->SetPosition({-4, -3, 0});
    auto* r = shown->AddComponent<SpriteRenderer>();
    r->sprite = Sprite::Create(target);
    r->pixelsPerUnit = 24;

    SceneFormat::LoadScene(*app, R"({"objects": [{"name": "Canvas", "rect": true,
      "components": [{"type": "Canvas"}], "children": [
      {"name": "panel", "rect": true, "size": [120, 60], "anchoredPosition": [90, -70],
       "components": [{"type": "Image", "fields": {"color": [0.1, 0.6, 0.3, 0.8]}}, {"type": "RectMask2D"},
                      {"type": "ScrollRect", "fields": {"content": {"ref": "Canvas/panel/content"}}}],
       "children": [{"name": "content", "rect": true, "size": [300, 30],
         "components": [{"type": "Image", "fields": {"color": [1, 1, 0, 1]}}]}]},
      {"name": "label", "rect": true, "size": [200, 40], "anchoredPosition": [0, 95],
       "components": [{"type": "Text", "fields": {"text": "打鱼攒金币 12345", "fontSize": 22,
         "alignment": 4, "color": [1, 1, 1, 1]}}]}]}]})",
                           "scene.json");
  }

  std::shared_ptr<Texture2D> Draw(OffscreenKind kind) {
    Graphics& g = app->Get<Graphics>();
    g.clearColor = Color(0.05f, 0.1f, 0.2f, 1);
    g.SetRenderer(SdlRenderer::CreateOffscreen(kWidth, kHeight, kind));
    app->RunFrames(2);  // the render texture's picture is a frame behind the first
    auto shot = g.renderer().ReadPixels();
    g.SetRenderer(nullptr);
    return shot;
  }
};

TEST_F(HeadlessRendererTest, TheOpenGlAndSoftwarePathsDrawTheSameSceneAlike) {
  ASSERT_NE(app->Get<FontLibrary>().Default(), nullptr) << "no CJK system font (fonts-wqy-microhei)";
  BuildScene();
  auto soft = Draw(OffscreenKind::Software);
  auto gl = Draw(OffscreenKind::Gl);
  ASSERT_TRUE(soft && gl);
  ASSERT_EQ(gl->width(), kWidth);
  ASSERT_EQ(gl->height(), kHeight);
  // Edges of triangles and glyphs may fall on the other side of a pixel's centre, and OpenGL filters
  // textures (as a window does) where the software renderer takes the nearest texel: each OpenGL
  // pixel lies, channel by channel, within what the software picture has around that pixel.
  auto channel = [](uint32_t p, int c) { return int((p >> (24 - 8 * c)) & 0xFF); };
  int far = 0, drawn = 0;
  double total = 0;
  const uint32_t clear = soft->GetPixel(0, 0);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      drawn += soft->GetPixel(x, y) != clear;
      int worst = 0;
      for (int c = 0; c < 3; ++c) {
        int lo = 255, hi = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int v = channel(
                soft->GetPixel(std::clamp(x + dx, 0, kWidth - 1), std::clamp(y + dy, 0, kHeight - 1)), c);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
          }
        const int v = channel(gl->GetPixel(x, y), c);
        worst = std::max({worst, lo - v, v - hi});
      }
      total += worst;
      far += worst > 8;
    }
  const int pixels = kWidth * kHeight;
  EXPECT_GT(drawn, pixels / 4) << "the scene covers a good part of the frame";
  EXPECT_LT(far, pixels / 100) << far << " pixels are off by more than 8 in a channel";
  EXPECT_LT(total / pixels, 0.5) << "mean distance out of the software picture's range";
  // Both pictures are written to the working folder when this fails, to look at.
  if (HasFailure()) {
    for (auto [shot, name] : {std::pair{soft, "headless-software.png"}, std::pair{gl, "headless-gl.png"}})
      if (auto png = shot->EncodeToPNG()) {
        std::FILE* f = std::fopen(name, "wb");
        if (f) {
          std::fwrite(png->data(), 1, png->size(), f);
          std::fclose(f);
        }
      }
  }
}

TEST_F(HeadlessRendererTest, TheKindAskedForIsTheKindMadeAndAResizeKeepsIt) {
  struct Case {
    const char* env;
    std::optional<OffscreenKind> asked;
    const char* name;
  };
  for (const Case& c : {Case{nullptr, std::nullopt, "sdl-gl"}, Case{"software", std::nullopt, "sdl-software"},
                        Case{"gl", std::nullopt, "sdl-gl"}, Case{"software", OffscreenKind::Gl, "sdl-gl"},
                        Case{"gl", OffscreenKind::Software, "sdl-software"}}) {
    SCOPED_TRACE(std::string(c.env ? c.env : "(unset)") + " " +
                 (c.asked ? OffscreenKindName(*c.asked) : "-"));
    ScopedEnv env("SHOAL_RENDERER", c.env);
    std::string fallback;
    auto r = SdlRenderer::CreateOffscreen(40, 30, c.asked, &fallback);
    EXPECT_STREQ(r->name(), c.name);
    EXPECT_EQ(fallback, "");
    r->Resize(50, 20);
    DrawList empty;
    r->DrawFrame(empty, Color32{10, 20, 30, 255});
    auto shot = r->ReadPixels();
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->width(), 50);
    EXPECT_EQ(shot->height(), 20);
    EXPECT_EQ(shot->GetPixel(49, 19), 0x0A141EFFu);
    EXPECT_STREQ(r->name(), c.name);
  }
  {
    // Auto without OpenGL (EGL cannot be loaded) draws in software and says why.
    ScopedEnv noEgl("SDL_VIDEO_EGL_DRIVER", "/nonexistent/libEGL.so.1");
    std::string fallback;
    auto r = SdlRenderer::CreateOffscreen(40, 30, OffscreenKind::Auto, &fallback);
    EXPECT_STREQ(r->name(), "sdl-software");
    EXPECT_NE(fallback, "");
    try {
      SdlRenderer::CreateOffscreen(40, 30, OffscreenKind::Gl);
      ADD_FAILURE() << "OpenGL was asked for and none was there, but no error";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("no OpenGL renderer: "), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(ParseOffscreenKind("auto"), OffscreenKind::Auto);
  EXPECT_EQ(ParseOffscreenKind("GL"), std::nullopt);
  ScopedEnv bad("SHOAL_RENDERER", "vulkan");
  try {
    SdlRenderer::CreateOffscreen(40, 30);
    ADD_FAILURE() << "a bad SHOAL_RENDERER was taken";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "SHOAL_RENDERER=vulkan: expected auto, gl or software");
  }
}

}  // namespace
