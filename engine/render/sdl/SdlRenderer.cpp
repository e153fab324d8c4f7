#include "engine/render/sdl/SdlRenderer.h"

#include <SDL.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>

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

std::optional<OffscreenKind> ParseOffscreenKind(std::string_view text) {
  if (text == "auto") return OffscreenKind::Auto;
  if (text == "gl") return OffscreenKind::Gl;
  if (text == "software") return OffscreenKind::Software;
  return std::nullopt;
}

const char* OffscreenKindName(OffscreenKind kind) {
  switch (kind) {
    case OffscreenKind::Gl:
      return "gl";
    case OffscreenKind::Software:
      return "software";
    case OffscreenKind::Auto:
      break;
  }
  return "auto";
}

OffscreenKind SdlRenderer::DefaultOffscreenKind() {
  const char* v = std::getenv("SHOAL_RENDERER");
  if (!v || !*v) return OffscreenKind::Auto;
  if (auto kind = ParseOffscreenKind(v)) return *kind;
  throw std::runtime_error(std::string("SHOAL_RENDERER=") + v + ": expected auto, gl or software");
}

std::unique_ptr<SdlRenderer> SdlRenderer::CreateOffscreen(int width, int height,
                                                          std::optional<OffscreenKind> kind,
                                                          std::string* fallback) {
  const OffscreenKind k = kind ? *kind : DefaultOffscreenKind();
  std::unique_ptr<SdlRenderer> r(new SdlRenderer());
  if (k != OffscreenKind::Software) {
    std::string why;
    if (r->MakeGl(width, height, &why)) return r;
    if (k == OffscreenKind::Gl) throw std::runtime_error("no OpenGL renderer: " + why);
    if (fallback) *fallback = why;
    r.reset(new SdlRenderer());
  }
  r->MakeSoftware(width, height);
  return r;
}

bool SdlRenderer::MakeGl(int width, int height, std::string* why) {
  auto fail = [&](const std::string& what) {
    *why = what + ": " + SDL_GetError();
    return false;
  };
  // No display is needed: SDL's offscreen video driver gives OpenGL through EGL. A process that
  // already runs SDL's video (a window on a display) makes its hidden window there instead. The
  // choice of driver is for this start only; a window opened later picks its own.
  if (!SDL_WasInit(SDL_INIT_VIDEO)) {
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
    const int rc = SDL_InitSubSystem(SDL_INIT_VIDEO);
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    if (rc != 0) return fail("no offscreen video");
  } else if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    return fail("no video");
  }
  m_OwnsWindow = true;  // from here on the destructor ends what was started
  m_Window = SDL_CreateWindow("shoal offscreen", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!m_Window) return fail("cannot make a hidden OpenGL window");
  for (const char* driver : {"opengl", "opengles2"}) {
    for (int i = 0, n = SDL_GetNumRenderDrivers(); i < n && !m_Renderer; ++i) {
      SDL_RendererInfo info;
      if (SDL_GetRenderDriverInfo(i, &info) == 0 && std::strcmp(info.name, driver) == 0)
        m_Renderer = SDL_CreateRenderer(m_Window, i, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
    }
    if (m_Renderer) break;
  }
  if (!m_Renderer) return fail("no OpenGL renderer");
  SDL_SetRenderDrawBlendMode(m_Renderer, SDL_BLENDMODE_BLEND);
  m_GlFlush = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFlush"));
  m_GlFinish = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFinish"));
  if (!MakeFrameTarget(width, height)) return fail("cannot make the frame's target texture");
  return true;
}

bool SdlRenderer::MakeFrameTarget(int width, int height) {
  width = std::max(1, width);
  height = std::max(1, height);
  SDL_Texture* frame =
      SDL_CreateTexture(m_Renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, width, height);
  if (!frame) return false;
  if (m_Frame) SDL_DestroyTexture(m_Frame);
  m_Frame = frame;
  m_FrameSize[0] = width;
  m_FrameSize[1] = height;
  SDL_SetRenderTarget(m_Renderer, m_Frame);
  return true;
}

std::string SdlRenderer::Describe() const {
  if (!m_Frame) return m_Window ? "the window's renderer" : "the software renderer";
  std::string out = "OpenGL";
  using GetString = const unsigned char* (*)(unsigned);
  constexpr unsigned kGlRenderer = 0x1F01;
  if (auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString")))
    if (const unsigned char* name = get(kGlRenderer))
      out += " (" + std::string(reinterpret_cast<const char*>(name)) + ")";
  return out;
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
  if (m_Frame) SDL_DestroyTexture(m_Frame);
  if (m_Renderer) SDL_DestroyRenderer(m_Renderer);
  if (m_Surface) SDL_FreeSurface(m_Surface);
  if (m_OwnsWindow) {
    if (m_Window) SDL_DestroyWindow(m_Window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
}

void SdlRenderer::DestroyTextures() {
  // Pictures not read back yet are read now, while their targets are there.
  for (auto& [key, e] : m_Targets)
    if (std::shared_ptr<Texture2D> t = e.texture.lock(); t && t->pixelsPending())
      (void)std::as_const(*t).pixels();
  for (auto* map : {&m_Textures, &m_Targets}) {
    for (auto& [key, e] : *map)
      if (e.sdl) SDL_DestroyTexture(e.sdl);
    map->clear();
  }
}

int SdlRenderer::width() const {
  if (m_Frame) return m_FrameSize[0];
  if (m_Surface) return m_Surface->w;
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(m_Renderer, &w, &h);
  return w;
}

int SdlRenderer::height() const {
  if (m_Frame) return m_FrameSize[1];
  if (m_Surface) return m_Surface->h;
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(m_Renderer, &w, &h);
  return h;
}

void SdlRenderer::Resize(int width, int height) {
  if (m_Window && !m_Frame) return;  // the window's size rules
  if (width == this->width() && height == this->height()) return;
  if (!m_Frame) {
    MakeSoftware(width, height);
  } else if (!MakeFrameTarget(width, height)) {
    throw std::runtime_error(std::string("cannot resize the frame's target texture: ") + SDL_GetError());
  }
}

SDL_Texture* SdlRenderer::TextureFor(const std::shared_ptr<Texture2D>& texture) {
  const Texture2D* key = texture.get();
  // A camera's picture nobody changed since: drawn from the target itself, nothing read or uploaded.
  if (auto t = m_Targets.find(key); t != m_Targets.end() && t->second.sdl &&
                                    t->second.revision == texture->revision() &&
                                    t->second.texture.lock() == texture && !texture->IsDestroyed())
    return t->second.sdl;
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
    SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);  // as uploaded textures are, where a sprite shows it
    it = m_Targets.emplace(key, Entry{target, t, 0, target->width(), target->height()}).first;
  }
  Entry& e = it->second;
  if (SDL_SetRenderTarget(m_Renderer, e.sdl) != 0) return false;
  SDL_Rect all{0, 0, target->width(), target->height()};
  SDL_Rect view = PixelRect(viewport);
  if (!SDL_IntersectRect(&view, &all, &view)) view = SDL_Rect{0, 0, 0, 0};
  // What is kept under the drawing is the texture's own picture: bring it in when someone else
  // changed it since it was drawn (or this target is new), unless the clear covers all of it.
  const bool covered = clear && view.x == 0 && view.y == 0 && view.w == all.w && view.h == all.h;
  if ((fresh || e.revision != target->revision()) && !covered) {
    if (SDL_Texture* own = TextureFor(target)) {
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
  SDL_SetRenderTarget(m_Renderer, m_Frame);
  // On OpenGL the picture is drawn while the frame is being built, ready when a sprite shows it.
  if (m_GlFlush) {
    SDL_RenderFlush(m_Renderer);
    m_GlFlush();
  }
  // A new picture; its pixels are read back from the target when someone asks for them (a script,
  // a PNG), not every frame: a sprite showing the texture draws the target itself.
  target->MarkChanged();
  e.revision = target->revision();
  SDL_Texture* picture = e.sdl;
  const int w = target->width(), h = target->height();
  target->SetPendingPixels(
      [this, picture, w, h](std::vector<uint8_t>& pixels) { ReadTarget(picture, w, h, pixels); });
  return true;
}

void SdlRenderer::ReadTarget(SDL_Texture* picture, int width, int height, std::vector<uint8_t>& pixels) {
  // Whatever is being drawn goes on as it was: the target, its viewport and its clip.
  SDL_Texture* current = SDL_GetRenderTarget(m_Renderer);
  SDL_Rect viewport, clip;
  SDL_RenderGetViewport(m_Renderer, &viewport);
  const bool clipped = SDL_RenderIsClipEnabled(m_Renderer);
  SDL_RenderGetClipRect(m_Renderer, &clip);
  pixels.resize(static_cast<size_t>(width) * height * 4);
  if (SDL_SetRenderTarget(m_Renderer, picture) != 0 ||
      SDL_RenderReadPixels(m_Renderer, nullptr, SDL_PIXELFORMAT_RGBA32, pixels.data(), width * 4) != 0)
    std::fill(pixels.begin(), pixels.end(), uint8_t(0));
  SDL_SetRenderTarget(m_Renderer, current);
  SDL_RenderSetViewport(m_Renderer, &viewport);
  SDL_RenderSetClipRect(m_Renderer, clipped ? &clip : nullptr);
}

void SdlRenderer::DrawFrame(const DrawList& list, Color32 clear) {
  SDL_RenderSetClipRect(m_Renderer, nullptr);
  SDL_SetRenderDrawColor(m_Renderer, clear.r, clear.g, clear.b, clear.a);
  SDL_RenderClear(m_Renderer);
  DrawCommands(list, nullptr);
  if (m_Frame) {
    // Nothing is shown: the frame stays in its texture. What was asked goes to the GPU now, so each
    // frame is drawn in its turn (a driver left alone gathers frames and draws many at once).
    SDL_RenderFlush(m_Renderer);
    if (m_GlFlush) m_GlFlush();
    ReleaseGone();
    return;
  }
  if (m_Window && m_CaptureNext) {
    m_Captured = ReadPixels();
    m_CaptureNext = false;
  }
  SDL_RenderPresent(m_Renderer);
  ReleaseGone();
}

void SdlRenderer::Finish() {
  SDL_RenderFlush(m_Renderer);
  if (m_GlFinish) m_GlFinish();
}

std::shared_ptr<Texture2D> SdlRenderer::ReadPixels() {
  if (m_Window && !m_Frame && m_Captured) return std::move(m_Captured);
  int w = width(), h = height();
  if (w <= 0 || h <= 0) return nullptr;
  auto out = std::make_shared<Texture2D>(w, h, "screenshot");
  if (SDL_RenderReadPixels(m_Renderer, nullptr, SDL_PIXELFORMAT_RGBA32, out->pixels().data(), w * 4) != 0)
    return nullptr;
  return out;
}

}  // namespace engine
