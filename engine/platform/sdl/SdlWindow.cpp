/*
 * Opens a desktop window for an app and keeps the app's Screen matched to it. Open starts SDL
 * video, creates the window, installs the renderer, the events and the WindowChrome setters, then
 * hooks FollowSize into each frame. FollowSize derives the screen size and the pointer scale from
 * the drawable size and a drawing scale fixed at opening. The destructor takes these connections
 * off the app before it destroys the window they refer to.
 */
#include "engine/platform/sdl/SdlWindow.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/input/Screen.h"
#include "engine/platform/GameWindow.h"
#include "engine/platform/WindowChrome.h"
#include "engine/render/Graphics.h"
#include "engine/render/sdl/SdlRenderer.h"

namespace engine {

bool SdlWindow::DisplayAvailable() {
  // A variable that is set but empty counts as not set.
  auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
  };
  return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

std::unique_ptr<SdlWindow> SdlWindow::Open(App& app, const WindowOptions& o, std::string* error) {
  auto fail = [&](const std::string& what) -> std::unique_ptr<SdlWindow> {
    if (error) *error = what + ": " + SDL_GetError();
    return nullptr;
  };
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail("no video");
  std::unique_ptr<SdlWindow> w(new SdlWindow(app));
  int width = std::max(1, o.width), height = std::max(1, o.height);
  // Fit the usable part of the display, keeping the shape.
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
    // The factor is capped at 1, so a window is shrunk but never enlarged. For 720 x 1280 on a
    // usable 1920 x 1040, height decides: 1040 * 0.92 / 1280 = 0.7475, giving 538 x 956.
    float f =
        std::min({1.0f, float(usable.w) * 0.95f / float(width), float(usable.h) * 0.92f / float(height)});
    width = std::max(1, int(float(width) * f));
    height = std::max(1, int(float(height) * f));
  }
  w->m_Window = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                 height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!w->m_Window) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return fail("cannot open a window");
  }
  try {
    app.Get<Graphics>().SetRenderer(SdlRenderer::CreateForWindow(w->m_Window, o.vsync));
    w->m_Events = std::make_unique<SdlEvents>(app);
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return nullptr;  // the destructor closes the window
  }
  // The drawing scale: drawable pixels per screen pixel, fixed from the first size.
  {
    // Width alone sets the scale for both axes: 538 drawable pixels for an asked 720 give about
    // 0.747, while 1440 on a high-density display give 2.
    int dw = app.Get<Graphics>().renderer().width();
    if (dw > 0) w->m_DrawScale = float(dw) / float(std::max(1, o.width));
    w->m_FirstDrawable[0] = dw;
    w->m_FirstDrawable[1] = app.Get<Graphics>().renderer().height();
    w->m_Asked[0] = std::max(1, o.width);
    w->m_Asked[1] = std::max(1, o.height);
    if (auto* r = dynamic_cast<SdlRenderer*>(&app.Get<Graphics>().renderer()))
      SDL_RenderSetScale(r->sdl(), w->m_DrawScale, w->m_DrawScale);
  }
  w->m_Events->onResize = [raw = w.get()] { raw->FollowSize(); };
  WindowChrome& chrome = app.Get<WindowChrome>();
  // This setter holds the raw window handle, so the destructor must clear it before the window is
  // destroyed.
  chrome.setTitle = [sdl = w->m_Window](const std::string& title) { SDL_SetWindowTitle(sdl, title.c_str()); };
  chrome.setClipboard = [](const std::string& text) { SDL_SetClipboardText(text.c_str()); };
  // A title set before the window existed had no setter to reach, so it is applied now and
  // replaces the one from the options.
  if (!chrome.title().empty()) SDL_SetWindowTitle(w->m_Window, chrome.title().c_str());
  // Gives the screen size and pointer scale their values before the first frame.
  w->FollowSize();
  // The window's size rules the screen, whatever the start-up asks for (a fixed orientation).
  w->m_Hook = app.AddHook(FramePhase::FrameStart, [raw = w.get()] { raw->FollowSize(); });
  return w;
}

SdlWindow::~SdlWindow() {
  // Zero means that Open ended before adding the hook.
  if (m_Hook) m_App.RemoveHook(m_Hook);
  if (GameWindowArea* area = m_App.Find<GameWindowArea>()) *area = GameWindowArea{};
  if (WindowChrome* chrome = m_App.Find<WindowChrome>()) chrome->setTitle = chrome->setClipboard = nullptr;
  // Reset by hand because members are otherwise destroyed after this body, when video has already
  // been shut down.
  m_Events.reset();
  // The renderer goes before its window.
  if (Graphics* g = m_App.Find<Graphics>()) g->SetRenderer(nullptr);
  if (m_Window) SDL_DestroyWindow(m_Window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void SdlWindow::FollowSize() {
  int ww = 0, wh = 0, dw = 0, dh = 0, wx = 0, wy = 0;
  SDL_GetWindowSize(m_Window, &ww, &wh);
  SDL_GetWindowPosition(m_Window, &wx, &wy);
  if (ww > 0 && wh > 0) m_App.Get<GameWindowArea>() = GameWindowArea{true, wx, wy, ww, wh};
  if (Graphics* g = m_App.Find<Graphics>()) {
    dw = g->renderer().width();
    dh = g->renderer().height();
  }
  // Without a usable renderer size, the window's own size stands in; if that is empty too, the
  // screen keeps its last size.
  if (dw <= 0 || dh <= 0) {
    dw = ww;
    dh = wh;
  }
  if (dw <= 0 || dh <= 0) return;
  int sw = std::max(1, int(std::lround(float(dw) / m_DrawScale)));
  int sh = std::max(1, int(std::lround(float(dh) / m_DrawScale)));
  // Rounding can miss the asked size: 956 / 0.7472 gives 1279, not 1280. The remembered first size
  // avoids that pixel of drift.
  if (dw == m_FirstDrawable[0] && dh == m_FirstDrawable[1]) {  // as opened: exactly the asked size
    sw = m_Asked[0];
    sh = m_Asked[1];
  }
  Screen& screen = m_App.Get<Screen>();
  // This runs every frame, so the resolution is set only when it differs.
  if (screen.width() != sw || screen.height() != sh) screen.SetResolution(sw, sh);
  // Window units go to drawable pixels, then to screen pixels. A window 538 wide with 1076
  // drawable pixels and a drawing scale of 1.494 gets about 1.338, so its right edge maps to 720.
  if (m_Events && ww > 0 && wh > 0)
    m_Events->scale = Vector2(float(dw) / float(ww) / m_DrawScale, float(dh) / float(wh) / m_DrawScale);
}

}  // namespace engine
