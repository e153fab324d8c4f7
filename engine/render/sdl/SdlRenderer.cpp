#include "engine/render/sdl/SdlRenderer.h"

#include <SDL.h>

#include <cstddef>
#include <cstring>
#include <stdexcept>

#include "engine/assets/Texture2D.h"

namespace engine {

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
  if (!r->m_Renderer) r->m_Renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (!r->m_Renderer) Fail("cannot create a renderer for the window");
  SDL_SetRenderDrawBlendMode(r->m_Renderer, SDL_BLENDMODE_BLEND);
  return r;
}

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
  for (auto& [key, e] : m_Textures)
    if (e.sdl) SDL_DestroyTexture(e.sdl);
  m_Textures.clear();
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
  if (width == this->width() && height == this->height()) return;
  MakeSoftware(width, height);
}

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

void SdlRenderer::ReleaseGone() {
  for (auto it = m_Textures.begin(); it != m_Textures.end();) {
    std::shared_ptr<Texture2D> t = it->second.texture.lock();
    if (!t || t->IsDestroyed()) {
      if (it->second.sdl) SDL_DestroyTexture(it->second.sdl);
      it = m_Textures.erase(it);
    } else {
      ++it;
    }
  }
}

void SdlRenderer::DrawFrame(const DrawList& list, Color32 clear) {
  SDL_RenderSetClipRect(m_Renderer, nullptr);
  SDL_SetRenderDrawColor(m_Renderer, clear.r, clear.g, clear.b, clear.a);
  SDL_RenderClear(m_Renderer);
  const auto* vertices = reinterpret_cast<const SDL_Vertex*>(list.vertices().data());
  const int* indices = list.indices().data();
  bool clipped = false;
  for (const DrawCommand& c : list.commands()) {
    if (c.clip) {
      // Whole pixels: a pixel is inside when its centre is.
      SDL_Rect r;
      r.x = int(std::lround(c.clip->x));
      r.y = int(std::lround(c.clip->y));
      r.w = std::max(0, int(std::lround(c.clip->x + c.clip->width)) - r.x);
      r.h = std::max(0, int(std::lround(c.clip->y + c.clip->height)) - r.y);
      if (r.w == 0 || r.h == 0) continue;
      SDL_RenderSetClipRect(m_Renderer, &r);
      clipped = true;
    } else if (clipped) {
      SDL_RenderSetClipRect(m_Renderer, nullptr);
      clipped = false;
    }
    SDL_Texture* tex = c.texture ? TextureFor(c.texture) : nullptr;
    if (c.texture && !tex) continue;  // an empty or destroyed texture shows nothing
    SDL_RenderGeometry(m_Renderer, tex, vertices + c.firstVertex, c.vertexCount,
                       c.indexCount > 0 ? indices + c.firstIndex : nullptr, c.indexCount);
  }
  if (m_Window && m_CaptureNext) {
    m_Captured = ReadPixels();
    m_CaptureNext = false;
  }
  SDL_RenderPresent(m_Renderer);
  ReleaseGone();
}

std::shared_ptr<Texture2D> SdlRenderer::ReadPixels() {
  if (m_Window && m_Captured) return std::move(m_Captured);
  int w = width(), h = height();
  if (w <= 0 || h <= 0) return nullptr;
  auto out = std::make_shared<Texture2D>(w, h, "screenshot");
  if (SDL_RenderReadPixels(m_Renderer, nullptr, SDL_PIXELFORMAT_RGBA32, out->pixels().data(), w * 4) != 0)
    return nullptr;
  return out;
}

}  // namespace engine
