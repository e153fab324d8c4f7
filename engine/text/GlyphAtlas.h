#pragma once
// A font's glyph atlas: the glyphs of every pixel size in one RGBA texture (white, the coverage in
// alpha), packed in shelves and grown on demand, and found again by code point and size. It knows
// nothing of font files: a rasterizer (engine/text/Rasterizer.h) hands it each glyph's bitmap once.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

class Texture2D;

struct Glyph {
  // In the atlas, pixels from its top-left; empty for glyphs that draw nothing (spaces).
  int x = 0, y = 0, width = 0, height = 0;
  // From the pen position on the baseline to the bitmap's left edge and top edge (up), pixels.
  int bearingX = 0, bearingY = 0;
  float advance = 0;
  bool valid = false;  // false: the atlas is full or the font has no such glyph; nothing is shown
};

// One rendered glyph: its coverage (0..255) row by row from the top, and where it sits on the pen.
struct GlyphBitmap {
  int width = 0, height = 0;
  int bearingX = 0, bearingY = 0;
  float advance = 0;
  std::vector<uint8_t> coverage;  // width * height
};

class GlyphAtlas {
 public:
  // A square texture of `startSize` pixels named `textureName`, grown by doubling up to `maxSize`.
  explicit GlyphAtlas(const std::string& textureName, int startSize = 256, int maxSize = 4096);

  // The glyph of a code point at a pixel size when it was added; null before.
  const Glyph* Find(char32_t codepoint, int pixelSize) const;
  // Keeps the glyph (the first one added for its code point and size), its bitmap copied into the texture. A
  // null bitmap (the rasterizer failed) keeps an invalid glyph, so it is not asked for again. A glyph that no
  // longer fits, the texture being as large as it may grow, is kept invalid, and so is every later one with
  // pixels.
  const Glyph& Add(char32_t codepoint, int pixelSize, const GlyphBitmap* bitmap);

  const std::shared_ptr<Texture2D>& texture() const { return m_Texture; }
  // Grows every time the texture changes size (texture coordinates made before then are stale).
  uint64_t generation() const { return m_Generation; }
  bool full() const { return m_Full; }

 private:
  bool Place(int w, int h, int* x, int* y);
  bool Grow();

  std::shared_ptr<Texture2D> m_Texture;
  int m_MaxSize;
  std::unordered_map<uint64_t, Glyph> m_Glyphs;
  uint64_t m_Generation = 0;
  // Shelf packing: rows of glyphs, the open row at m_ShelfY.
  int m_PenX = 1, m_ShelfY = 1, m_ShelfHeight = 0;
  bool m_Full = false;
};

}  // namespace engine
