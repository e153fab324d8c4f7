// Font files from bundles: FreeType reading the face, then glyphs rendered into the atlas and laid out
// (Chinese, Latin, rich-text sizes, wrapping), as a Text naming the font would.
#include "engine/io/Bytes.h"
#include "engine/text/Font.h"
#include "engine/text/TextLayout.h"
#include "engine/text/VertexHelper.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto app = shoal::fuzz::MakeApp();
  engine::App::Scope scope(*app);
  engine::FontLibrary& lib = app->Get<engine::FontLibrary>();
  std::string error;
  engine::Font* font = lib.Load("fuzz", engine::CopyBytes(data, size), &error);
  if (!font) {
    if (error.empty()) __builtin_trap();  // a refusal always says why
    return 0;
  }
  engine::TextSettings s;
  s.font = font;
  s.fontSize = 18;
  s.rect = engine::Rect{-60, -40, 120, 80};
  engine::VertexHelper vh;
  engine::LayoutText("鱼Fish <size=64>金</size>\n<size=3>g</size>Wave 海", s, vh);
  if (vh.currentVertCount() % 4 != 0) __builtin_trap();
  return 0;
}
