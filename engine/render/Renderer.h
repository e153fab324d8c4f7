#pragma once
// A drawing backend: takes one frame's DrawList and shows it. Backends live in subfolders: `null/`
// (keeps the list, draws nothing) and `sdl/` (SDL_Renderer: a window, or the software renderer on an
// offscreen surface). Textures are the backend's business: it uploads a Texture2D the first time a
// frame uses it, again when the texture's revision changes, and releases its copy once the texture
// is gone.
#include <cstddef>
#include <memory>
#include <optional>

#include "engine/render/DrawList.h"

namespace engine {

class Renderer {
 public:
  virtual ~Renderer() = default;
  virtual const char* name() const = 0;

  // The drawing surface in pixels.
  virtual int width() const = 0;
  virtual int height() const = 0;
  // Sets the surface size (headless); a window backend follows its window instead.
  virtual void Resize(int width, int height) = 0;

  // Clears to `clear`, draws the list in order and shows the frame.
  virtual void DrawFrame(const DrawList& list, Color32 clear) = 0;
  // The last frame's pixels (RGBA, rows from the top), or null when the backend keeps none.
  virtual std::shared_ptr<Texture2D> ReadPixels() = 0;
  // Asks the backend to keep the next frame's pixels for ReadPixels (a window's frame is gone once it
  // is shown; an offscreen surface keeps it anyway).
  virtual void RequestCapture() {}
  // Draws a list into a texture (a camera's render target) and leaves the picture in the texture's
  // pixels (at once, or as a pending fetch the first read makes), bumping its revision. The list is in the texture's pixels (top-left origin); drawing is
  // confined to `viewport`, which is first filled with `clear` when one is given (else the texture's
  // picture stays under the drawing). False when the backend draws no pixels (the texture is left
  // alone).
  virtual bool DrawToTexture(const DrawList& list, const std::shared_ptr<Texture2D>& target,
                             const Rect& viewport, std::optional<Color32> clear) {
    (void)list, (void)target, (void)viewport, (void)clear;
    return false;
  }
  // Textures the backend holds a copy of.
  virtual size_t textureCount() const { return 0; }
};

}  // namespace engine
