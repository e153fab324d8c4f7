#pragma once
// What a font needs from its font file: line metrics and glyph bitmaps at a pixel size. The FreeType
// backend (engine/text/freetype/) is the one in use; the atlas and layout never see it.
#include <cstdint>

#include "engine/text/GlyphAtlas.h"

namespace engine {

struct LineMetrics {
  float ascender = 0;   // baseline to the top of the line, pixels
  float descender = 0;  // baseline to the bottom (negative)
  float lineHeight = 0;
};

class Rasterizer {
 public:
  virtual ~Rasterizer() = default;
  virtual bool HasGlyph(char32_t codepoint) const = 0;
  // The face's metrics at a pixel size; false when it has none there.
  virtual bool Metrics(int pixelSize, LineMetrics& out) = 0;
  // Renders one glyph; false when the face cannot.
  virtual bool Render(char32_t codepoint, int pixelSize, GlyphBitmap& out) = 0;
};

}  // namespace engine
