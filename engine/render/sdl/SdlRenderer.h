#pragma once
// The SDL2 backend: SDL_Renderer and SDL_RenderGeometry. Either on a window (accelerated, vsync) or
// headless, so screenshots and pixel tests run without a display. Headless it draws with SDL's OpenGL
// renderer on a hidden window of SDL's `offscreen` video driver (EGL, no display: a GPU, or Mesa's
// llvmpipe) into a target texture of the asked size, or with SDL's software renderer on an RGBA
// surface. Texture copies are made on first use, remade when the texture's revision changes, and
// destroyed after the frame in which the texture is found gone.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/render/Renderer.h"

struct SDL_Rect;
struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
struct SDL_Window;

namespace engine {

// Which headless renderer to make: OpenGL when it can be had (else software), OpenGL only, or
// software only.
enum class OffscreenKind { Auto, Gl, Software };
// "auto", "gl" or "software"; nothing for anything else.
std::optional<OffscreenKind> ParseOffscreenKind(std::string_view text);
const char* OffscreenKindName(OffscreenKind kind);

class SdlRenderer final : public Renderer {
 public:
  // The kind headless renderers are made of unless one is asked for: the SHOAL_RENDERER environment
  // variable ("auto", "gl" or "software"), auto when it is unset or empty. Throws std::runtime_error
  // for any other value.
  static OffscreenKind DefaultOffscreenKind();
  // Headless: a `width` x `height` surface of the `kind` asked (DefaultOffscreenKind() when none).
  // Auto falls back to software when OpenGL cannot be had, and says why in `fallback`. Throws
  // std::runtime_error with SDL's reason when the renderer cannot be made.
  static std::unique_ptr<SdlRenderer> CreateOffscreen(int width, int height,
                                                      std::optional<OffscreenKind> kind = std::nullopt,
                                                      std::string* fallback = nullptr);
  // On a window (not owned: the window outlives the renderer). `vsync` waits for the display.
  static std::unique_ptr<SdlRenderer> CreateForWindow(SDL_Window* window, bool vsync = true);
  ~SdlRenderer() override;

  const char* name() const override { return m_Frame ? "sdl-gl" : m_Window ? "sdl-window" : "sdl-software"; }
  // Headless on OpenGL (drawing into a target texture of a hidden window).
  bool offscreenGl() const { return m_Frame != nullptr; }
  // What draws, for the log: "OpenGL (llvmpipe (LLVM 15.0.6, 256 bits))", "software", ...
  std::string Describe() const;
  int width() const override;
  int height() const override;
  void Resize(int width, int height) override;
  void DrawFrame(const DrawList& list, Color32 clear) override;
  std::shared_ptr<Texture2D> ReadPixels() override;
  bool DrawToTexture(const DrawList& list, const std::shared_ptr<Texture2D>& target, const Rect& viewport,
                     std::optional<Color32> clear) override;
  size_t textureCount() const override { return m_Textures.size(); }
  // Render targets held for textures that cameras draw into.
  size_t targetCount() const { return m_Targets.size(); }
  void RequestCapture() override { m_CaptureNext = true; }

  SDL_Renderer* sdl() const { return m_Renderer; }
  // Waits until everything asked so far is drawn (OpenGL draws behind the caller's back, on a GPU or
  // llvmpipe's threads; the software renderer has drawn it already). For measuring a frame.
  void Finish();
  // Uploads (or refreshes) the copy of a texture; null for an empty texture. Exposed for benchmarks.
  SDL_Texture* TextureFor(const std::shared_ptr<Texture2D>& texture);

 private:
  SdlRenderer() = default;
  void MakeSoftware(int width, int height);
  // The hidden window, its OpenGL renderer and the frame's target texture; false with the reason.
  bool MakeGl(int width, int height, std::string* why);
  bool MakeFrameTarget(int width, int height);
  void DestroyTextures();
  // Reads a target's picture (`width` x `height`) into `pixels`, leaving what is being drawn as it was.
  void ReadTarget(SDL_Texture* picture, int width, int height, std::vector<uint8_t>& pixels);
  void ReleaseGone();
  // Draws the list's commands, each clipped to its own rectangle cut to `bounds` when given.
  void DrawCommands(const DrawList& list, const SDL_Rect* bounds);

  struct Entry {
    std::weak_ptr<Texture2D> texture;
    SDL_Texture* sdl = nullptr;
    uint64_t revision = 0;
    int width = 0, height = 0;
  };
  SDL_Window* m_Window = nullptr;
  bool m_OwnsWindow = false;       // headless on OpenGL: the hidden window is ours, and so is SDL's video
  SDL_Texture* m_Frame = nullptr;  // headless on OpenGL: what frames are drawn into
  int m_FrameSize[2] = {0, 0};
  void (*m_GlFlush)() = nullptr;   // headless on OpenGL: glFlush of the renderer's context
  void (*m_GlFinish)() = nullptr;  // and glFinish
  SDL_Surface* m_Surface = nullptr;
  SDL_Renderer* m_Renderer = nullptr;
  std::unordered_map<const Texture2D*, Entry> m_Textures;
  // Render targets: `revision` is the texture's revision right after its picture was drawn, so a
  // change by anyone else (a script's SetPixel) is seen and copied in before drawing over it. The
  // picture is read back into the texture only when its pixels are asked for (a pending fetch); while
  // the revision holds, sprites showing the texture draw the target itself.
  std::unordered_map<const Texture2D*, Entry> m_Targets;
  std::shared_ptr<Texture2D> m_Captured;  // a window's frame read before it was shown
  bool m_CaptureNext = false;
};

}  // namespace engine
