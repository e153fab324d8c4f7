/*
 * Packs glyph bitmaps into one texture and remembers where each went. Add asks Place for a spot on
 * the open shelf; Place starts a new shelf or calls Grow until the glyph fits or the texture is at
 * its limit. Pixel positions survive growth, but normalised coordinates do not.
 */
#include "engine/text/GlyphAtlas.h"

#include <algorithm>
#include <cstring>

#include "engine/assets/Texture2D.h"

namespace engine {

namespace {
uint64_t Key(char32_t cp, int size) {
  // Size in the high 32 bits, code point in the low, so no two pairs collide.
  return (uint64_t(uint32_t(size)) << 32) | uint32_t(cp);
}
}  // namespace

GlyphAtlas::GlyphAtlas(const std::string& textureName, int startSize, int maxSize)
    : m_Texture(std::make_shared<Texture2D>(startSize, startSize, textureName)), m_MaxSize(maxSize) {
  std::vector<uint8_t>& px = m_Texture->pixels();
  for (size_t i = 0; i < px.size(); i += 4) px[i] = px[i + 1] = px[i + 2] = 255;
}

const Glyph* GlyphAtlas::Find(char32_t cp, int px) const {
  auto it = m_Glyphs.find(Key(cp, px));
  return it == m_Glyphs.end() ? nullptr : &it->second;
}

bool GlyphAtlas::Grow() {
  int w = m_Texture->width(), h = m_Texture->height();
  if (w >= m_MaxSize && h >= m_MaxSize) return false;
  int nw = w, nh = h;
  // The shorter side doubles, height first when equal: 256x256, 256x512, 512x512.
  if (h <= w)
    nh = std::min(m_MaxSize, h * 2);
  else
    nw = std::min(m_MaxSize, w * 2);
  std::vector<uint8_t> old = m_Texture->pixels();
  m_Texture->Resize(nw, nh);
  std::vector<uint8_t>& px = m_Texture->pixels();
  for (int y = 0; y < nh; ++y)
    for (int x = 0; x < nw; ++x) {
      uint8_t* p = &px[(size_t(y) * nw + x) * 4];
      p[0] = p[1] = p[2] = 255;  // white, the coverage in alpha
      p[3] = 0;
    }
  // Copied row by row because a new width changes where each row starts in the buffer.
  for (int y = 0; y < h; ++y) std::memcpy(&px[size_t(y) * nw * 4], &old[size_t(y) * w * 4], size_t(w) * 4);
  ++m_Generation;
  return true;
}

bool GlyphAtlas::Place(int w, int h, int* x, int* y) {
  const int pad = 1;
  for (;;) {
    int aw = m_Texture->width(), ah = m_Texture->height();
    if (w + 2 * pad > aw) {
      if (!Grow()) return false;
      continue;
    }
    // With the pen at 250, a glyph 10 wide needs 261 of 256 pixels, so it moves to the next shelf.
    if (m_PenX + w + pad > aw) {  // next shelf
      m_ShelfY += m_ShelfHeight + pad;
      m_PenX = pad;
      m_ShelfHeight = 0;
    }
    if (m_ShelfY + h + pad > ah) {
      if (!Grow()) return false;
      continue;  // taller, or wider so the open shelf can go on
    }
    *x = m_PenX;
    *y = m_ShelfY;
    m_PenX += w + pad;
    m_ShelfHeight = std::max(m_ShelfHeight, h);
    return true;
  }
}

const Glyph& GlyphAtlas::Add(char32_t cp, int px, const GlyphBitmap* bm) {
  Glyph g;
  if (bm) {
    g.advance = bm->advance;
    g.bearingX = bm->bearingX;
    g.bearingY = bm->bearingY;
    g.width = bm->width;
    g.height = bm->height;
    g.valid = true;
    if (g.width > 0 && g.height > 0 && !m_Full) {
      int x = 0, y = 0;
      if (Place(g.width, g.height, &x, &y)) {
        g.x = x;
        g.y = y;
        // Fetched after Place, which may have resized the texture.
        std::vector<uint8_t>& pixels = m_Texture->pixels();
        int aw = m_Texture->width();
        for (int row = 0; row < g.height; ++row)
          for (int col = 0; col < g.width; ++col)
            pixels[(size_t(y + row) * aw + (x + col)) * 4 + 3] = bm->coverage[size_t(row) * g.width + col];
      } else {
        m_Full = true;
        g.valid = false;
      }
    } else if (g.width > 0 && g.height > 0) {
      g.valid = false;
    }
  }
  // References to unordered_map elements survive rehashing, so the returned glyph stays valid as
  // others are added.
  return m_Glyphs.emplace(Key(cp, px), g).first->second;
}

}  // namespace engine
