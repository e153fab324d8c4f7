#pragma once
// Fonts: a Font is a face read from bytes (a font file of a bundle, or the system's Chinese font found
// through fontconfig) whose glyphs are rendered once per pixel size by its rasterizer (the FreeType
// backend, engine/text/freetype/) into its glyph atlas (engine/text/GlyphAtlas.h), one texture per
// font grown on demand. Looking up a glyph that is already in the atlas never calls the rasterizer.
// One library per App: App::Get<FontLibrary>().
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/App.h"
#include "engine/io/Bytes.h"
#include "engine/scene/Node.h"
#include "engine/text/GlyphAtlas.h"
#include "engine/text/Rasterizer.h"

namespace engine {

class Texture2D;
class FreeTypeLibrary;

class FontLibrary;

// The coverage (0..255) of pixel `col` of one glyph bitmap row (the FreeType backend's reading) in FreeType's
// pixel mode `mode`: fonts from bundles may carry embedded bitmaps of 1, 2, 4 or 8 bits a pixel, or colour
// ones, and a row holds only as many bytes as its own form needs.
uint8_t GlyphCoverage(unsigned char mode, const unsigned char* row, int col);

class Font {
 public:
  ~Font();
  const std::string& name() const { return m_Name; }

  // The glyph of a code point at a pixel size, rendered into the atlas on first use.
  const Glyph& GetGlyph(char32_t codepoint, int pixelSize);
  LineMetrics Metrics(int pixelSize);
  bool HasGlyph(char32_t codepoint) const;

  const std::shared_ptr<Texture2D>& atlas() const { return m_Atlas.texture(); }
  // Grows every time the atlas changes size (texture coordinates made before then are stale).
  uint64_t atlasGeneration() const { return m_Atlas.generation(); }
  // Glyphs rendered so far (rasterizer calls made).
  int64_t glyphsRendered() const { return m_Rendered; }

 private:
  friend class FontLibrary;
  Font(std::string name, std::unique_ptr<Rasterizer> rasterizer);

  std::string m_Name;
  std::unique_ptr<Rasterizer> m_Rasterizer;
  GlyphAtlas m_Atlas;
  std::unordered_map<int, LineMetrics> m_Metrics;
  int64_t m_Rendered = 0;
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
  std::unique_ptr<FreeTypeLibrary> m_FreeType;
  std::unordered_map<std::string, std::unique_ptr<Font>> m_Fonts;
  Font* m_Default = nullptr;
  bool m_DefaultTried = false;
};

}  // namespace engine
