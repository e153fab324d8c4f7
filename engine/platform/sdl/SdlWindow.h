#pragma once
// A desktop window showing one app as a phone would: SDL's video, a resizable window, the SDL
// renderer on it (vsync), and SDL's events feeding the app. A window larger than the display is
// scaled down to fit, keeping its shape: the screen keeps the asked size and is drawn scaled, so the
// whole of it shows. Resizing the window resizes the screen at that same scale.
#include <memory>
#include <string>

#include "engine/core/App.h"
#include "engine/platform/sdl/SdlEvents.h"

struct SDL_Window;

namespace engine {

struct WindowOptions {
  int width = 720;
  int height = 1280;
  std::string title = "shoal";
  bool vsync = true;
};

class SdlWindow {
 public:
  // True when a display can be reached (an X11 or Wayland session is named in the environment).
  static bool DisplayAvailable();
  // Opens the window and installs its renderer and events on the app; null with a reason when SDL's
  // video cannot start or the window cannot be made.
  static std::unique_ptr<SdlWindow> Open(App& app, const WindowOptions& options,
                                         std::string* error = nullptr);
  ~SdlWindow();

  SDL_Window* sdl() const { return m_Window; }
  SdlEvents& events() { return *m_Events; }
  // Sets the Screen to the window's drawable size over the drawing scale (and the pointer scale to
  // match), and the app's GameWindowArea to where the window's client area is on the desktop.
  void FollowSize();
  // Window pixels per screen pixel.
  float drawScale() const { return m_DrawScale; }

 private:
  explicit SdlWindow(App& app) : m_App(app) {}
  App& m_App;
  SDL_Window* m_Window = nullptr;
  std::unique_ptr<SdlEvents> m_Events;
  App::HookId m_Hook = 0;
  float m_DrawScale = 1;
  int m_FirstDrawable[2] = {0, 0};
  int m_Asked[2] = {0, 0};
};

}  // namespace engine
