/*
 * Serves glyphs and line metrics per pixel size, asking the rasterizer only on a cache miss. A
 * Font keeps metrics in a map and glyphs in its atlas, failures included. FontLibrary owns the
 * fonts by name, opens them through FreeType and looks up the system font the first time a default
 * is needed.
 */
#include "engine/text/Font.h"

#include <algorithm>

#include "engine/assets/Texture2D.h"
#include "engine/text/freetype/FreeTypeRasterizer.h"

namespace engine {

namespace {
constexpr int kAtlasStart = 256;
constexpr int kAtlasMax = 4096;
constexpr int kMaxPixelSize = 512;
}  // namespace

Font::Font(std::string name, std::unique_ptr<Rasterizer> rasterizer)
    : m_Name(std::move(name)),
      m_Rasterizer(std::move(rasterizer)),
      m_Atlas("font atlas " + m_Name, kAtlasStart, kAtlasMax) {}

Font::~Font() = default;

bool Font::HasGlyph(char32_t cp) const {
  return m_Rasterizer->HasGlyph(cp);
}

LineMetrics Font::Metrics(int px) {
  // Clamped before the lookup, so sizes 600 and 900 share the entry for 512, and 0 or less uses 1.
  px = std::clamp(px, 1, kMaxPixelSize);
  auto it = m_Metrics.find(px);
  if (it != m_Metrics.end()) return it->second;
  LineMetrics m;
  if (!m_Rasterizer->Metrics(px, m)) m = {};
  // Without a usable line height all three values are estimated from the size: 20 px gives
  // ascender 16, descender -4 and line height 24.
  if (m.lineHeight <= 0) {
    m.ascender = float(px) * 0.8f;
    m.descender = -float(px) * 0.2f;
    m.lineHeight = float(px) * 1.2f;
  }
  return m_Metrics[px] = m;
}

const Glyph& Font::GetGlyph(char32_t cp, int px) {
  px = std::clamp(px, 1, kMaxPixelSize);
  if (const Glyph* g = m_Atlas.Find(cp, px)) return *g;
  ++m_Rendered;
  GlyphBitmap bitmap;
  bool rendered = m_Rasterizer->Render(cp, px, bitmap);
  return m_Atlas.Add(cp, px, rendered ? &bitmap : nullptr);
}

// ---- library ----

FontLibrary::FontLibrary(App& app) : m_App(app), m_FreeType(std::make_unique<FreeTypeLibrary>()) {}

FontLibrary::~FontLibrary() {
  m_Fonts.clear();  // the faces go before their library
}

FontLibrary& FontLibrary::Current() {
  return CurrentState<FontLibrary>("FontLibrary::Current");
}

Font* FontLibrary::Load(const std::string& name, Bytes bytes, std::string* error) {
  if (!bytes || bytes->empty()) {
    if (error) *error = "font " + name + ": no data";
    return nullptr;
  }
  std::unique_ptr<Rasterizer> rasterizer = m_FreeType->Open(name, std::move(bytes), error);
  if (!rasterizer) return nullptr;
  std::unique_ptr<Font> f(new Font(name, std::move(rasterizer)));
  Font* raw = f.get();
  // Storing under an existing name destroys the old Font, so the default must move to the new one
  // first. Other pointers to the old font become invalid.
  if (m_Default && m_Default->name() == name) m_Default = raw;
  m_Fonts[name] = std::move(f);
  return raw;
}

Font* FontLibrary::Find(std::string_view name) const {
  auto it = m_Fonts.find(std::string(name));
  return it == m_Fonts.end() ? nullptr : it->second.get();
}

Font* FontLibrary::Default() {
  if (m_Default || m_DefaultTried) return m_Default;
  // Set before the attempt, so a failed search is neither repeated nor logged again on later
  // calls.
  m_DefaultTried = true;
  std::string file = FindSystemChineseFont();
  if (file.empty()) {
    m_App.log().Error("text: fontconfig finds no font for Chinese text; install fonts-wqy-microhei");
    return nullptr;
  }
  Bytes bytes = MapFile(file);
  std::string why;
  m_Default = bytes ? Load("system:" + file, bytes, &why) : nullptr;
  if (!m_Default)
    m_App.log().Error("text: cannot read the system font " + file + (why.empty() ? "" : ": " + why));
  return m_Default;
}

Font* FontLibrary::FindOrDefault(std::string_view name) {
  if (!name.empty())
    if (Font* f = Find(name)) return f;
  return Default();
}

}  // namespace engine
