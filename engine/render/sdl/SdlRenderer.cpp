/*
 * Turns draw lists into SDL geometry calls on a window or an offscreen surface. DrawFrame clears,
 * runs DrawCommands, presents and then drops copies of textures that are gone; DrawToTexture draws
 * the same way into a cached target and reads the result back into the texture. m_Textures and
 * m_Targets are both keyed by address, with a weak pointer and a revision to tell a reused address
 * or changed pixels. SDL textures belong to the renderer that made them, so both maps are emptied
 * before it is replaced or destroyed.
 */
#include "engine/render/sdl/SdlRenderer.h"

#include <SDL.h>

#include <cstddef>
#include <cstring>
#include <stdexcept>

#include "engine/assets/Texture2D.h"

namespace engine {

// DrawCommands casts the vertex array to SDL_Vertex without copying, so size and member offsets
// have to agree.
static_assert(sizeof(Vertex) == sizeof(SDL_Vertex), "Vertex must be laid out as SDL_Vertex");
static_assert(offsetof(Vertex, color) == offsetof(SDL_Vertex, color));
static_assert(offsetof(Vertex, uv) == offsetof(SDL_Vertex, tex_coord));

namespace {
[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + ": " + SDL_GetError());
}
}  // namespace

std::unique_ptr<SdlRenderer> SdlRenderer::CreateOffscreen(int width, int height) {
  std::unique_ptr<SdlRenderer> r(new SdlRenderer());
  r->MakeSoftware(width, height);
  return r;
}

std::unique_ptr<SdlRenderer> SdlRenderer::CreateForWindow(SDL_Window* window, bool vsync) {
  std::unique_ptr<SdlRenderer> r(new SdlRenderer());
  r->m_Window = window;
  Uint32 flags = SDL_RENDERER_ACCELERATED | (vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
  r->m_Renderer = SDL_CreateRenderer(window, -1, flags);
  // Falls back to software, without the vsync flag, when no accelerated renderer can be made.
  if (!r->m_Renderer) r->m_Renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (!r->m_Renderer) Fail("cannot create a renderer for the window");
  SDL_SetRenderDrawBlendMode(r->m_Renderer, SDL_BLENDMODE_BLEND);
  return r;
}

// Builds the new surface and renderer completely before touching the old pair, so a failure throws
// with the previous ones still in use. Sizes below 1 are raised to 1.
void SdlRenderer::MakeSoftware(int width, int height) {
  width = std::max(1, width);
  height = std::max(1, height);
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
  if (!surface) Fail("cannot create a drawing surface");
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  if (!renderer) {
    SDL_FreeSurface(surface);
    Fail("cannot create the software renderer");
  }
  // Texture copies go first, since destroying a renderer frees its textures and the maps would be
  // left with dangling pointers. TextureFor uploads them again on their next use.
  DestroyTextures();
  if (m_Renderer) SDL_DestroyRenderer(m_Renderer);
  if (m_Surface) SDL_FreeSurface(m_Surface);
  m_Surface = surface;
  m_Renderer = renderer;
  SDL_SetRenderDrawBlendMode(m_Renderer, SDL_BLENDMODE_BLEND);
}

SdlRenderer::~SdlRenderer() {
  DestroyTextures();
  if (m_Renderer) SDL_DestroyRenderer(m_Renderer);
  if (m_Surface) SDL_FreeSurface(m_Surface);
}

void SdlRenderer::DestroyTextures() {
  for (auto* map : {&m_Textures, &m_Targets}) {
    for (auto& [key, e] : *map)
      if (e.sdl) SDL_DestroyTexture(e.sdl);
    map->clear();
  }
}

int SdlRenderer::width() const {
  if (m_Surface) return m_Surface->w;
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(m_Renderer, &w, &h);
  return w;
}

int SdlRenderer::height() const {
  if (m_Surface) return m_Surface->h;
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(m_Renderer, &w, &h);
  return h;
}

void SdlRenderer::Resize(int width, int height) {
  if (m_Window) return;  // the window's size rules
  // Rebuilding throws away all texture copies, so an unchanged size is left alone.
  if (width == this->width() && height == this->height()) return;
  MakeSoftware(width, height);
}

// Returns the cached copy when the revision matches, otherwise uploads the pixels, into the same
// SDL texture if the size still fits. Null stands for an empty or destroyed texture or a failed
// creation, and both callers here then skip that draw.
SDL_Texture* SdlRenderer::TextureFor(const std::shared_ptr<Texture2D>& texture) {
  const Texture2D* key = texture.get();
  auto it = m_Textures.find(key);
  if (it != m_Textures.end() && it->second.texture.lock() != texture) {
    // Another texture now lives at this address: the old one is gone.
    if (it->second.sdl) SDL_DestroyTexture(it->second.sdl);
    m_Textures.erase(it);
    it = m_Textures.end();
  }
  if (texture->width() <= 0 || texture->height() <= 0 || texture->IsDestroyed()) return nullptr;
  if (it == m_Textures.end()) it = m_Textures.emplace(key, Entry{texture}).first;
  Entry& e = it->second;
  if (e.sdl && e.revision == texture->revision()) return e.sdl;
  if (e.sdl && (e.width != texture->width() || e.height != texture->height())) {
    SDL_DestroyTexture(e.sdl);
    e.sdl = nullptr;
  }
  if (!e.sdl) {
    e.sdl = SDL_CreateTexture(m_Renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, texture->width(),
                              texture->height());
    if (!e.sdl) return nullptr;
    SDL_SetTextureBlendMode(e.sdl, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(e.sdl, SDL_ScaleModeLinear);
    e.width = texture->width();
    e.height = texture->height();
  }
  const Texture2D& t = *texture;  // const access: reading must not bump the revision
  SDL_UpdateTexture(e.sdl, nullptr, t.pixels().data(), t.width() * 4);
  e.revision = t.revision();
  return e.sdl;
}

// The maps hold weak pointers, so a copy does not keep its texture alive; expired or destroyed
// ones are found here after each frame. erase returns the next iterator, so only the kept branch
// advances.
void SdlRenderer::ReleaseGone() {
  for (auto* map : {&m_Textures, &m_Targets}) {
    for (auto it = map->begin(); it != map->end();) {
      std::shared_ptr<Texture2D> t = it->second.texture.lock();
      if (!t || t->IsDestroyed()) {
        if (it->second.sdl) SDL_DestroyTexture(it->second.sdl);
        it = map->erase(it);
      } else {
        ++it;
      }
    }
  }
}

namespace {
// Whole pixels: a pixel is inside when its centre is.
SDL_Rect PixelRect(const Rect& r) {
  SDL_Rect out;
  out.x = int(std::lround(r.x));
  out.y = int(std::lround(r.y));
  // Edges are rounded rather than the width, so neighbours neither overlap nor leave a gap: x 0.4
  // with width 10.4 covers 0 to 11, and a rectangle starting at 10.8 begins at 11.
  out.w = std::max(0, int(std::lround(r.x + r.width)) - out.x);
  out.h = std::max(0, int(std::lround(r.y + r.height)) - out.y);
  return out;
}
}  // namespace

void SdlRenderer::DrawCommands(const DrawList& list, const SDL_Rect* bounds) {
  const auto* vertices = reinterpret_cast<const SDL_Vertex*>(list.vertices().data());
  const int* indices = list.indices().data();
  SDL_RenderSetClipRect(m_Renderer, bounds);
  bool clipped = false;
  for (const DrawCommand& c : list.commands()) {
    if (c.clip) {
      SDL_Rect r = PixelRect(*c.clip);
      // An empty intersection skips the command; the clip already set stays, and clipped still
      // describes it.
      if (bounds && !SDL_IntersectRect(&r, bounds, &r)) continue;
      if (r.w == 0 || r.h == 0) continue;
      SDL_RenderSetClipRect(m_Renderer, &r);
      clipped = true;
    } else if (clipped) {
      // The clip rectangle is renderer state that outlasts a command, so an unclipped command
      // after a clipped one must restore bounds.
      SDL_RenderSetClipRect(m_Renderer, bounds);
      clipped = false;
    }
    SDL_Texture* tex = c.texture ? TextureFor(c.texture) : nullptr;
    if (c.texture && !tex) continue;  // an empty or destroyed texture shows nothing
    SDL_RenderGeometry(m_Renderer, tex, vertices + c.firstVertex, c.vertexCount,
                       c.indexCount > 0 ? indices + c.firstIndex : nullptr, c.indexCount);
  }
  SDL_RenderSetClipRect(m_Renderer, nullptr);
}

bool SdlRenderer::DrawToTexture(const DrawList& list, const std::shared_ptr<Texture2D>& target,
                                const Rect& viewport, std::optional<Color32> clear) {
  if (!target || target->IsDestroyed() || target->width() <= 0 || target->height() <= 0) return false;
  const Texture2D* key = target.get();
  auto it = m_Targets.find(key);
  if (it != m_Targets.end() && (it->second.texture.lock() != target || it->second.width != target->width() ||
                                it->second.height != target->height())) {
    // Another texture at this address, or the texture was resized: make its target again.
    if (it->second.sdl) SDL_DestroyTexture(it->second.sdl);
    m_Targets.erase(it);
    it = m_Targets.end();
  }
  bool fresh = it == m_Targets.end();
  if (fresh) {
    SDL_Texture* t = SDL_CreateTexture(m_Renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET,
                                       target->width(), target->height());
    if (!t) return false;
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    it = m_Targets.emplace(key, Entry{target, t, 0, target->width(), target->height()}).first;
  }
  Entry& e = it->second;
  if (SDL_SetRenderTarget(m_Renderer, e.sdl) != 0) return false;
  SDL_Rect all{0, 0, target->width(), target->height()};
  SDL_Rect view = PixelRect(viewport);
  // A viewport wholly outside the texture becomes empty, which skips the clear and the drawing but
  // not the read-back.
  if (!SDL_IntersectRect(&view, &all, &view)) view = SDL_Rect{0, 0, 0, 0};
  // What is kept under the drawing is the texture's own picture: bring it in when someone else
  // changed it since it was read back (or this target is new).
  if (fresh || e.revision != target->revision()) {
    if (SDL_Texture* own = TextureFor(target)) {
      // Replaces the target's pixels, alpha included; blending would mix the picture with what the
      // target held. The cached copy then gets its usual mode back for sprites.
      SDL_SetTextureBlendMode(own, SDL_BLENDMODE_NONE);
      SDL_RenderCopy(m_Renderer, own, nullptr, nullptr);
      SDL_SetTextureBlendMode(own, SDL_BLENDMODE_BLEND);
    }
  }
  if (view.w > 0 && view.h > 0) {
    if (clear) {
      // The colour exactly, alpha included, not blended over what was there.
      SDL_SetRenderDrawBlendMode(m_Renderer, SDL_BLENDMODE_NONE);
      SDL_SetRenderDrawColor(m_Renderer, clear->r, clear->g, clear->b, clear->a);
      SDL_RenderFillRect(m_Renderer, &view);
      SDL_SetRenderDrawBlendMode(m_Renderer, SDL_BLENDMODE_BLEND);
    }
    DrawCommands(list, &view);
  }
  // Must run while the target is still bound, because SDL reads from the current render target.
  bool read = SDL_RenderReadPixels(m_Renderer, nullptr, SDL_PIXELFORMAT_RGBA32, target->pixels().data(),
                                   target->width() * 4) == 0;
  SDL_SetRenderTarget(m_Renderer, nullptr);
  // The copy for sprites showing the texture is made again from the new pixels on its next use.
  e.revision = target->revision();
  return read;
}

void SdlRenderer::DrawFrame(const DrawList& list, Color32 clear) {
  SDL_RenderSetClipRect(m_Renderer, nullptr);
  SDL_SetRenderDrawColor(m_Renderer, clear.r, clear.g, clear.b, clear.a);
  SDL_RenderClear(m_Renderer);
  DrawCommands(list, nullptr);
  // Read before SDL_RenderPresent, after which the back buffer's contents are undefined.
  if (m_Window && m_CaptureNext) {
    m_Captured = ReadPixels();
    m_CaptureNext = false;
  }
  SDL_RenderPresent(m_Renderer);
  ReleaseGone();
}

std::shared_ptr<Texture2D> SdlRenderer::ReadPixels() {
  // Moving out empties m_Captured, so a captured frame is handed over once.
  if (m_Window && m_Captured) return std::move(m_Captured);
  int w = width(), h = height();
  if (w <= 0 || h <= 0) return nullptr;
  auto out = std::make_shared<Texture2D>(w, h, "screenshot");
  if (SDL_RenderReadPixels(m_Renderer, nullptr, SDL_PIXELFORMAT_RGBA32, out->pixels().data(), w * 4) != 0)
    return nullptr;
  return out;
}

}  // namespace engine
