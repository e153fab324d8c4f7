// Drawing on SDL's software renderer at 720x1280: one frame of 2 000 world sprites and 200 labels
// (5 000 glyphs) through Graphics, against drawing the same prepared vertex arrays with raw
// SDL_RenderGeometry calls; and a label relayout with a warm glyph atlas (FreeType untouched).
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "engine/assets/Sprite.h"
#include "engine/core/App.h"
#include "engine/input/Screen.h"
#include "engine/render/Graphics.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/sdl/SdlRenderer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/text/Font.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"

using namespace engine;

namespace {

constexpr int kWidth = 720, kHeight = 1280;
constexpr int kSprites = 2000, kLabels = 200;
// 25 characters, Chinese and Latin mixed.
const char* kLabel = "金币 Gold x12500 鲨鱼王 Boss!!";

// One scene serves every benchmark in this file through World(). The app member owns the scene
// objects, while graphics, renderer and labels are plain pointers that stay usable only as long as
// the app lives.
struct Scene {
  App app;
  Graphics* graphics;
  SdlRenderer* renderer;
  std::vector<Text*> labels;

  Scene() : app(Options()) {
    App::Scope scope(app);
    app.Get<Screen>().SetResolution(kWidth, kHeight);
    graphics = &app.Get<Graphics>();
    auto r = SdlRenderer::CreateOffscreen(kWidth, kHeight);
    // The raw pointer has to be taken before the move, which leaves r empty.
    // BM_RawGeometrySameVertices needs it later to reach SDL directly.
    renderer = r.get();
    graphics->SetRenderer(std::move(r));

    // A 256x256 atlas of 16 fish, 64x64 each.
    auto atlas = std::make_shared<Texture2D>(256, 256, "fish");
    // The XOR varies the colour per pixel but leaves the low byte at 0xFF, since the shift starts
    // at bit 8. Pixel (1, 0) gives 7 << 8 = 0x700, so 0x2080C7FF.
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x) atlas->SetPixel(x, y, 0x2080C0FFu ^ (uint32_t(x * 7 + y * 3) << 8));
    std::vector<std::shared_ptr<Sprite>> fish;
    // Column is i % 4 and row is i / 4, so fish 6 is cut at (128, 64). All sixteen share one
    // texture.
    for (int i = 0; i < 16; ++i)
      fish.push_back(std::make_shared<Sprite>(atlas, Rect{float(i % 4) * 64, float(i / 4) * 64, 64, 64},
                                              Vector2(32, 32)));
    // The fixed seed puts the sprites in the same places on each run, which keeps timings
    // comparable.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> x(-2.8f, 2.8f), y(-5.0f, 5.0f), angle(0, 360);
    for (int i = 0; i < kSprites; ++i) {
      SceneObject* o = app.scene().CreateObject("fish");
      o->node()->SetLocalPosition({x(rng), y(rng), float(i % 10)});
      o->node()->SetLocalEulerAngles({0, 0, angle(rng)});
      auto* s = o->AddComponent<SpriteRenderer>();
      s->sprite = fish[i % 16];
      s->sortingOrder = i % 3;
    }
    SceneObject* canvas = app.scene().CreateObject("Canvas", nullptr, true);
    canvas->AddComponent<Canvas>();
    for (int i = 0; i < kLabels; ++i) {
      SceneObject* o = app.scene().CreateObject("label", canvas->node(), true);
      auto* rn = o->rectNode();
      rn->sizeDelta = {340, 30};
      // Two columns at x -180 and 180, with rows 12 apart from -600 to 588; label 5 lands at (180,
      // -576). Rows are closer than the 30 high boxes, so neighbouring labels overlap.
      rn->SetAnchoredPosition({float(i % 2) * 360 - 180, float(i / 2) * 12 - 600});
      auto* t = o->AddComponent<Text>();
      t->fontSize = 20;
      t->horizontalOverflow = HorizontalWrapMode::Overflow;
      t->SetText(kLabel);
      labels.push_back(t);
    }
    graphics->Render();  // warm: meshes built, atlas filled, textures uploaded
  }
  static AppOptions Options() {
    AppOptions o;
    o.manualClock = true;
    return o;
  }
};

// Built on the first call, which each benchmark makes before its timed loop, so setup is not
// measured. Changes made to the scene by one benchmark remain for the next.
Scene& World() {
  static Scene s;
  return s;
}

void BM_Frame2000SpritesAnd200Labels(benchmark::State& state) {
  Scene& s = World();
  App::Scope scope(s.app);
  for (auto _ : state) s.graphics->Render();
  const DrawList& list = s.graphics->lastFrame();
  state.counters["triangles"] = double(list.triangleCount());
  state.counters["commands"] = double(list.commands().size());
  int glyphs = 0;
  for (Text* t : s.labels) glyphs += t->layout().characters;
  state.counters["glyphs"] = double(glyphs);
}
BENCHMARK(BM_Frame2000SpritesAnd200Labels)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_RawGeometrySameVertices(benchmark::State& state) {
  Scene& s = World();
  App::Scope scope(s.app);
  // The frame's arrays, prepared once; one call per texture run, as a hand-written renderer would.
  DrawList list = s.graphics->lastFrame();
  SDL_Renderer* r = s.renderer->sdl();
  // Textures are resolved once, ahead of the loop, so that only SDL's own work is timed. A null
  // entry makes SDL draw the run untextured.
  std::vector<SDL_Texture*> textures;
  for (const DrawCommand& c : list.commands())
    textures.push_back(c.texture ? s.renderer->TextureFor(c.texture) : nullptr);
  // This cast relies on the draw list's vertex having exactly the memory layout of SDL_Vertex; a
  // change to either its fields or their order would break the drawing without a compile error.
  const auto* v = reinterpret_cast<const SDL_Vertex*>(list.vertices().data());
  for (auto _ : state) {
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    for (size_t i = 0; i < list.commands().size(); ++i) {
      const DrawCommand& c = list.commands()[i];
      // Indices count from the command's own first vertex, because the vertex pointer is already
      // advanced by firstVertex. Without indices SDL takes the vertices in sequence, three to a
      // triangle.
      SDL_RenderGeometry(r, textures[i], v + c.firstVertex, c.vertexCount,
                         c.indexCount ? list.indices().data() + c.firstIndex : nullptr, c.indexCount);
    }
    SDL_RenderPresent(r);
  }
}
BENCHMARK(BM_RawGeometrySameVertices)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The shell's own share of a frame: walking the scene, projecting the sprites, reusing the label meshes.
void BM_BuildFrameListOnly(benchmark::State& state) {
  Scene& s = World();
  App::Scope scope(s.app);
  DrawList list;
  for (auto _ : state) {
    s.graphics->BuildFrame(list);
    benchmark::DoNotOptimize(list.vertices().data());
  }
  state.counters["vertices"] = double(list.vertices().size());
}
BENCHMARK(BM_BuildFrameListOnly)->Unit(benchmark::kMicrosecond);

// Gives the first label a 200 character text, then times rebuilding its mesh. The longer text and
// larger box stay on the shared label, so a frame benchmark registered after this one would draw a
// different scene.
void BM_LabelRelayout200MixedCharacters(benchmark::State& state) {
  Scene& s = World();
  App::Scope scope(s.app);
  Text* t = s.labels[0];
  std::string text;
  while (text.size() < 1000) text += "鱼Fish金币Coin海浪Wave宝箱Box ";
  // 200 characters exactly.
  std::string cut;
  size_t chars = 0;
  for (size_t i = 0; i < text.size() && chars < 200;) {
    // A UTF-8 lead byte of 0xE0 or more is taken as a three byte character, anything else as one
    // byte. That fits this text, where "鱼Fish" is 7 bytes and 5 characters; characters of two or
    // four bytes would be split.
    size_t n = (static_cast<unsigned char>(text[i]) >= 0xE0) ? 3 : 1;
    cut += text.substr(i, n);
    i += n;
    ++chars;
  }
  t->rectNode()->sizeDelta = {700, 400};
  t->SetText(cut);
  t->GetMesh();  // warm the atlas with these glyphs
  Font* font = s.app.Get<FontLibrary>().Default();
  // Read after the warming GetMesh(), so the difference at the end counts only glyphs rendered by
  // the timed relayouts.
  int64_t before = font->glyphsRendered();
  for (auto _ : state) {
    // Without this mark the loop would time fetching a finished mesh instead of laying the text
    // out again.
    t->SetVerticesDirty();
    benchmark::DoNotOptimize(t->GetMesh().currentVertCount());
  }
  state.counters["freetype_calls"] = double(font->glyphsRendered() - before);
  state.counters["quads"] = double(t->GetMesh().currentVertCount() / 4);
  // Any glyph rendered since the baseline means the atlas was not warm, so the run is reported as
  // an error instead of a misleading time.
  if (font->glyphsRendered() != before) state.SkipWithError("the warm relayout rendered glyphs");
}
BENCHMARK(BM_LabelRelayout200MixedCharacters)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
