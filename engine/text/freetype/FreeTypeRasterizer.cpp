/*
 * Opens font bytes with FreeType and turns single characters into bitmaps with one coverage byte
 * per pixel. Open makes the face, turns away fonts without outlines, and hands face and bytes to a
 * rasterizer that owns both. Metrics and Render set the pixel size first, since FreeType keeps the
 * size as state of the face. FreeType closes the remaining faces together with their library, so
 * rasterizers must be destroyed before the FreeTypeLibrary that opened them. A separate function
 * asks fontconfig for a system font.
 */
#include "engine/text/freetype/FreeTypeRasterizer.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdlib>
#include <stdexcept>

#include "engine/text/Font.h"  // GlyphCoverage

namespace engine {

// Reads one pixel of a bitmap row as 0..255. Packed modes store the leftmost pixel in the highest
// bits: in mono, column 10 is bit 5 of byte 1. The factors 85 and 17 stretch the top values 3 and
// 15 to exactly 255.
uint8_t GlyphCoverage(unsigned char mode, const unsigned char* row, int col) {
  switch (mode) {
    case FT_PIXEL_MODE_MONO:
      return (row[col >> 3] >> (7 - (col & 7))) & 1 ? 255 : 0;
    case FT_PIXEL_MODE_GRAY2:
      return uint8_t(((row[col >> 2] >> (6 - 2 * (col & 3))) & 3) * 85);
    case FT_PIXEL_MODE_GRAY4:
      return uint8_t(((row[col >> 1] >> (4 * (1 - (col & 1)))) & 15) * 17);
    case FT_PIXEL_MODE_BGRA:
      // Colour bitmaps have four bytes a pixel with alpha last, and alpha serves as the coverage.
      return row[col * 4 + 3];
    case FT_PIXEL_MODE_GRAY:
      return row[col];
    default:  // the LCD forms: a byte a sample, and the width counts samples
      return row[col];
  }
}

namespace {

class FreeTypeRasterizer final : public Rasterizer {
 public:
  FreeTypeRasterizer(FT_Face face, Bytes bytes) : m_Face(face), m_Bytes(std::move(bytes)) {}
  // The destructor body runs before the members are destroyed, so the face is closed while its
  // bytes still exist.
  ~FreeTypeRasterizer() override { FT_Done_Face(m_Face); }

  bool HasGlyph(char32_t cp) const override { return FT_Get_Char_Index(m_Face, FT_ULong(cp)) != 0; }

  bool Metrics(int px, LineMetrics& m) override {
    if (!SetSize(px)) return false;
    const FT_Size_Metrics& sm = m_Face->size->metrics;
    // FreeType gives these in 1/64 pixel, so 736 means 11.5 pixels.
    m.ascender = float(sm.ascender) / 64.0f;
    m.descender = float(sm.descender) / 64.0f;
    m.lineHeight = float(sm.height) / 64.0f;
    return true;
  }

  bool Render(char32_t cp, int px, GlyphBitmap& out) override {
    // FT_LOAD_RENDER draws into the face's single glyph slot, which the next load overwrites; that
    // is why the pixels are copied out below.
    if (!SetSize(px) || FT_Load_Char(m_Face, FT_ULong(cp), FT_LOAD_RENDER) != 0) return false;
    FT_GlyphSlot slot = m_Face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    out.advance = float(slot->advance.x) / 64.0f;
    out.bearingX = slot->bitmap_left;
    out.bearingY = slot->bitmap_top;
    out.width = int(bm.width);
    out.height = int(bm.rows);
    out.coverage.assign(size_t(out.width) * size_t(out.height), 0);
    // A negative pitch stores the rows bottom-up.
    const ptrdiff_t pitch = std::abs(ptrdiff_t(bm.pitch));
    for (int row = 0; row < out.height; ++row) {
      // With a negative pitch and 10 rows, output row 0 reads stored row 9, so the coverage comes
      // out top row first.
      const unsigned char* src = bm.buffer + (bm.pitch >= 0 ? row : out.height - 1 - row) * pitch;
      for (int col = 0; col < out.width; ++col)
        out.coverage[size_t(row) * out.width + col] = GlyphCoverage(bm.pixel_mode, src, col);
    }
    return true;
  }

 private:
  bool SetSize(int px) {
    if (m_CurrentSize == px) return true;
    if (FT_Set_Pixel_Sizes(m_Face, 0, FT_UInt(px)) != 0) return false;
    // Recorded only after success, so a size that failed is tried again on the next call.
    m_CurrentSize = px;
    return true;
  }

  FT_Face m_Face;
  Bytes m_Bytes;  // the face reads from these
  int m_CurrentSize = 0;
};

}  // namespace

FreeTypeLibrary::FreeTypeLibrary() {
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) != 0) throw std::runtime_error("FreeType cannot be initialised");
  m_Library = lib;
}

FreeTypeLibrary::~FreeTypeLibrary() {
  FT_Done_FreeType(static_cast<FT_Library>(m_Library));
}

std::unique_ptr<Rasterizer> FreeTypeLibrary::Open(const std::string& name, Bytes bytes, std::string* error) {
  FT_Face face = nullptr;
  FT_Error e =
      FT_New_Memory_Face(static_cast<FT_Library>(m_Library), bytes->data(), FT_Long(bytes->size()), 0, &face);
  if (e != 0 || !face) {
    if (error) *error = "font " + name + ": not a font FreeType can read (error " + std::to_string(e) + ")";
    return nullptr;
  }
  if (!FT_IS_SCALABLE(face)) {
    // No rasterizer owns the face yet, so it has to be closed here.
    FT_Done_Face(face);
    if (error) *error = "font " + name + ": only scalable (outline) fonts are supported";
    return nullptr;
  }
  // HasGlyph and Render pass Unicode code points, which need the Unicode character map.
  FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  return std::make_unique<FreeTypeRasterizer>(face, std::move(bytes));
}

std::string FindSystemChineseFont() {
  std::string file;
  if (!FcInit()) return file;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif:lang=zh-cn"));
  if (!pattern) return file;
  // Both substitutions have to come before the match; they fill in the configured aliases and
  // defaults that FcFontMatch expects.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  if (match) {
    // The path belongs to the matched pattern, so it is copied into the string before that pattern
    // is destroyed.
    FcChar8* path = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path)
      file = reinterpret_cast<const char*>(path);
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return file;
}

}  // namespace engine
