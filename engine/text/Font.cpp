#include "engine/text/Font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "engine/assets/Texture2D.h"

namespace engine {

namespace {
constexpr int kAtlasStart = 256;
constexpr int kAtlasMax = 4096;
constexpr int kMaxPixelSize = 512;
FT_Face Face(void* f) {
  return static_cast<FT_Face>(f);
}
uint64_t Key(char32_t cp, int size) {
  return (uint64_t(uint32_t(size)) << 32) | uint32_t(cp);
}
}  // namespace

Font::~Font() {
  if (m_Face) FT_Done_Face(Face(m_Face));
}

bool Font::SetSize(int px) {
  if (m_CurrentSize == px) return true;
  if (FT_Set_Pixel_Sizes(Face(m_Face), 0, FT_UInt(px)) != 0) return false;
  m_CurrentSize = px;
  return true;
}

bool Font::HasGlyph(char32_t cp) const {
  return FT_Get_Char_Index(Face(m_Face), FT_ULong(cp)) != 0;
}

LineMetrics Font::Metrics(int px) {
  px = std::clamp(px, 1, kMaxPixelSize);
  auto it = m_Metrics.find(px);
  if (it != m_Metrics.end()) return it->second;
  LineMetrics m;
  if (SetSize(px)) {
    const FT_Size_Metrics& sm = Face(m_Face)->size->metrics;
    m.ascender = float(sm.ascender) / 64.0f;
    m.descender = float(sm.descender) / 64.0f;
    m.lineHeight = float(sm.height) / 64.0f;
  }
  if (m.lineHeight <= 0) {
    m.ascender = float(px) * 0.8f;
    m.descender = -float(px) * 0.2f;
    m.lineHeight = float(px) * 1.2f;
  }
  return m_Metrics[px] = m;
}

bool Font::Grow() {
  int w = m_Atlas->width(), h = m_Atlas->height();
  if (w >= kAtlasMax && h >= kAtlasMax) return false;
  int nw = w, nh = h;
  if (h <= w)
    nh = std::min(kAtlasMax, h * 2);
  else
    nw = std::min(kAtlasMax, w * 2);
  std::vector<uint8_t> old = m_Atlas->pixels();
  m_Atlas->Resize(nw, nh);
  std::vector<uint8_t>& px = m_Atlas->pixels();
  for (int y = 0; y < nh; ++y)
    for (int x = 0; x < nw; ++x) {
      uint8_t* p = &px[(size_t(y) * nw + x) * 4];
      p[0] = p[1] = p[2] = 255;  // white, the coverage in alpha
      p[3] = 0;
    }
  for (int y = 0; y < h; ++y) std::memcpy(&px[size_t(y) * nw * 4], &old[size_t(y) * w * 4], size_t(w) * 4);
  ++m_Generation;
  return true;
}

bool Font::Place(int w, int h, int* x, int* y) {
  const int pad = 1;
  for (;;) {
    int aw = m_Atlas->width(), ah = m_Atlas->height();
    if (w + 2 * pad > aw) {
      if (!Grow()) return false;
      continue;
    }
    if (m_PenX + w + pad > aw) {  // next shelf
      m_ShelfY += m_ShelfHeight + pad;
      m_PenX = pad;
      m_ShelfHeight = 0;
    }
    if (m_ShelfY + h + pad > ah) {
      if (!Grow()) return false;
      if (m_Atlas->width() != aw) {  // wider: the open shelf can go on
        continue;
      }
      continue;
    }
    *x = m_PenX;
    *y = m_ShelfY;
    m_PenX += w + pad;
    m_ShelfHeight = std::max(m_ShelfHeight, h);
    return true;
  }
}

uint8_t GlyphCoverage(unsigned char mode, const unsigned char* row, int col) {
  switch (mode) {
    case FT_PIXEL_MODE_MONO:
      return (row[col >> 3] >> (7 - (col & 7))) & 1 ? 255 : 0;
    case FT_PIXEL_MODE_GRAY2:
      return uint8_t(((row[col >> 2] >> (6 - 2 * (col & 3))) & 3) * 85);
    case FT_PIXEL_MODE_GRAY4:
      return uint8_t(((row[col >> 1] >> (4 * (1 - (col & 1)))) & 15) * 17);
    case FT_PIXEL_MODE_BGRA:
      return row[col * 4 + 3];
    case FT_PIXEL_MODE_GRAY:
      return row[col];
    default:  // the LCD forms: a byte a sample, and the width counts samples
      return row[col];
  }
}

const Glyph& Font::GetGlyph(char32_t cp, int px) {
  px = std::clamp(px, 1, kMaxPixelSize);
  uint64_t key = Key(cp, px);
  auto it = m_Glyphs.find(key);
  if (it != m_Glyphs.end()) return it->second;
  Glyph g;
  FT_Face face = Face(m_Face);
  ++m_Rendered;
  if (SetSize(px) && FT_Load_Char(face, FT_ULong(cp), FT_LOAD_RENDER) == 0) {
    FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    g.advance = float(slot->advance.x) / 64.0f;
    g.bearingX = slot->bitmap_left;
    g.bearingY = slot->bitmap_top;
    g.width = int(bm.width);
    g.height = int(bm.rows);
    g.valid = true;
    if (g.width > 0 && g.height > 0 && !m_Full) {
      int x = 0, y = 0;
      if (Place(g.width, g.height, &x, &y)) {
        g.x = x;
        g.y = y;
        std::vector<uint8_t>& pixels = m_Atlas->pixels();
        int aw = m_Atlas->width();
        for (int row = 0; row < g.height; ++row) {
          // A negative pitch stores the rows bottom-up.
          const ptrdiff_t pitch = std::abs(ptrdiff_t(bm.pitch));
          const unsigned char* src = bm.buffer + (bm.pitch >= 0 ? row : g.height - 1 - row) * pitch;
          for (int col = 0; col < g.width; ++col)
            pixels[(size_t(y + row) * aw + (x + col)) * 4 + 3] = GlyphCoverage(bm.pixel_mode, src, col);
        }
      } else {
        m_Full = true;
        g.valid = false;
      }
    } else if (g.width > 0 && g.height > 0) {
      g.valid = false;
    }
  }
  return m_Glyphs.emplace(key, g).first->second;
}

// ---- library ----

FontLibrary::FontLibrary(App& app) : m_App(app) {
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) != 0) throw std::runtime_error("FreeType cannot be initialised");
  m_Library = lib;
}

FontLibrary::~FontLibrary() {
  m_Fonts.clear();
  FT_Done_FreeType(static_cast<FT_Library>(m_Library));
}

FontLibrary& FontLibrary::Current() {
  return CurrentState<FontLibrary>("FontLibrary::Current");
}

Font* FontLibrary::Load(const std::string& name, Bytes bytes, std::string* error) {
  if (!bytes || bytes->empty()) {
    if (error) *error = "font " + name + ": no data";
    return nullptr;
  }
  FT_Face face = nullptr;
  FT_Error e =
      FT_New_Memory_Face(static_cast<FT_Library>(m_Library), bytes->data(), FT_Long(bytes->size()), 0, &face);
  if (e != 0 || !face) {
    if (error) *error = "font " + name + ": not a font FreeType can read (error " + std::to_string(e) + ")";
    return nullptr;
  }
  if (!FT_IS_SCALABLE(face)) {
    FT_Done_Face(face);
    if (error) *error = "font " + name + ": only scalable (outline) fonts are supported";
    return nullptr;
  }
  FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  std::unique_ptr<Font> f(new Font());
  f->m_Name = name;
  f->m_Bytes = std::move(bytes);
  f->m_Face = face;
  f->m_Atlas = std::make_shared<Texture2D>(kAtlasStart, kAtlasStart, "font atlas " + name);
  std::vector<uint8_t>& px = f->m_Atlas->pixels();
  for (size_t i = 0; i < px.size(); i += 4) px[i] = px[i + 1] = px[i + 2] = 255;
  Font* raw = f.get();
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
  m_DefaultTried = true;
  std::string file;
  if (FcInit()) {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif:lang=zh-cn"));
    if (pattern) {
      FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
      FcDefaultSubstitute(pattern);
      FcResult result;
      FcPattern* match = FcFontMatch(nullptr, pattern, &result);
      if (match) {
        FcChar8* path = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path)
          file = reinterpret_cast<const char*>(path);
        FcPatternDestroy(match);
      }
      FcPatternDestroy(pattern);
    }
  }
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
