#pragma once
// Fonts and their glyph atlases. A Font is a FreeType face read from bytes (a font file of a bundle,
// or the system's Chinese font found through fontconfig); its glyphs are rendered once per pixel size
// into one atlas texture per font, grown on demand. Looking up a glyph that is already in the atlas
// never calls FreeType. One library per App: App::Get<FontLibrary>().
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/App.h"
#include "engine/io/Bytes.h"
#include "engine/scene/Node.h"

namespace engine {

class Texture2D;

struct Glyph {
  // In the atlas, pixels from its top-left; empty for glyphs that draw nothing (spaces).
  int x = 0, y = 0, width = 0, height = 0;
  // From the pen position on the baseline to the bitmap's left edge and top edge (up), pixels.
  int bearingX = 0, bearingY = 0;
  float advance = 0;
  bool valid = false;  // false: the atlas is full, the glyph is not shown
};

struct LineMetrics {
  float ascender = 0;   // baseline to the top of the line, pixels
  float descender = 0;  // baseline to the bottom (negative)
  float lineHeight = 0;
};

class FontLibrary;

// The coverage (0..255) of pixel `col` of one glyph bitmap row in FreeType's pixel mode `mode`: fonts
// from bundles may carry embedded bitmaps of 1, 2, 4 or 8 bits a pixel, or colour ones, and a row
// holds only as many bytes as its own form needs.
uint8_t GlyphCoverage(unsigned char mode, const unsigned char* row, int col);

class Font {
 public:
  ~Font();
  const std::string& name() const { return m_Name; }

  // The glyph of a code point at a pixel size, rendered into the atlas on first use.
  const Glyph& GetGlyph(char32_t codepoint, int pixelSize);
  LineMetrics Metrics(int pixelSize);
  bool HasGlyph(char32_t codepoint) const;

  const std::shared_ptr<Texture2D>& atlas() const { return m_Atlas; }
  // Grows every time the atlas changes size (texture coordinates made before then are stale).
  uint64_t atlasGeneration() const { return m_Generation; }
  // Glyphs rendered so far (FreeType calls made).
  int64_t glyphsRendered() const { return m_Rendered; }

 private:
  friend class FontLibrary;
  Font() = default;
  bool SetSize(int pixelSize);
  bool Place(int w, int h, int* x, int* y);
  bool Grow();

  std::string m_Name;
  Bytes m_Bytes;           // the face reads from these
  void* m_Face = nullptr;  // FT_Face
  int m_CurrentSize = 0;
  std::unordered_map<uint64_t, Glyph> m_Glyphs;
  std::unordered_map<int, LineMetrics> m_Metrics;
  std::shared_ptr<Texture2D> m_Atlas;
  uint64_t m_Generation = 0;
  int64_t m_Rendered = 0;
  // Shelf packing: rows of glyphs, the open row at m_ShelfY.
  int m_PenX = 1, m_ShelfY = 1, m_ShelfHeight = 0;
  bool m_Full = false;
};

class FontLibrary {
 public:
  explicit FontLibrary(App& app);
  ~FontLibrary();

  // Reads a font from bytes (TrueType, OpenType, collections: the first face). Null with a reason when
  // FreeType cannot read them. The font is kept under `name` (replacing one of that name).
  Font* Load(const std::string& name, Bytes bytes, std::string* error = nullptr);
  // A font by name: a loaded one, else null.
  Font* Find(std::string_view name) const;
  // The system font for Chinese text (fontconfig's match for sans-serif in zh-cn); null with a log
  // line when the system has none.
  Font* Default();
  // A named font when there is one, else the default.
  Font* FindOrDefault(std::string_view name);

  static FontLibrary& Current();

 private:
  App& m_App;
  void* m_Library = nullptr;  // FT_Library
  std::unordered_map<std::string, std::unique_ptr<Font>> m_Fonts;
  Font* m_Default = nullptr;
  bool m_DefaultTried = false;
};

}  // namespace engine
