#pragma once
// The WebKitGTK page view: a window of its own kept above the game's, pumped from the game's main
// thread once a frame. While the game has a window (GameWindowArea), the page window has no frame
// and lies exactly over the game window's client area, following it when it moves or changes size;
// without one it is a framed window of the screen's size. Navigations to shoal:// are refused and
// handed over as messages. Built into the WebKitGTK module (WebKitModule.h): it reaches the game only
// through its WebKitHost.
#include <memory>
#include <string>
#include <vector>

#include "engine/platform/GameWindow.h"
#include "engine/web/WebViewBackend.h"
#include "engine/web/webkit/WebKitModule.h"

namespace engine {

class WebKitPageView final : public WebViewBackend {
 public:
  // A view of `width` x `height` (the game's screen; 960x540 when unknown); null when GTK cannot
  // open the display.
  static std::unique_ptr<WebKitPageView> Create(std::unique_ptr<WebKitHost> host, int width, int height);
  ~WebKitPageView() override;

  const char* name() const override { return "webkit"; }
  void Load(const std::string& url) override;
  void Show(const WebTransition& transition) override;
  void Hide(const WebTransition& transition) override;
  bool visible() const override { return m_Visible; }
  void ClearCache() override;
  void SetBackButtonEnabled(bool enabled) override { m_BackButtonEnabled = enabled; }
  std::vector<PagePost> Poll() override;

  // Called from the GTK signal handlers.
  // A message navigation: `frameName` is the frame it targets (empty: the top frame).
  bool Intercept(const std::string& uri, const char* frameName);
  bool BackKey();

  bool WindowArea(int& x, int& y, int& width, int& height) const override;

 private:
  WebKitPageView(std::unique_ptr<WebKitHost> host, int width, int height);
  void Animate();
  // Lays the window over the game's window when that is known and changed (or `again`).
  void Place(bool again = false);

  struct Widgets;
  std::unique_ptr<WebKitHost> m_Host;
  std::unique_ptr<Widgets> m_W;
  std::vector<PagePost> m_Pending;
  bool m_Visible = false;
  bool m_BackButtonEnabled = true;
  GameWindowArea m_Placed;  // the game window's area the page window was last laid over
  // A fade in progress: from which opacity to which, since when (seconds, monotonic), for how long.
  bool m_Fading = false;
  double m_FadeFrom = 0, m_FadeTo = 1, m_FadeStart = 0, m_FadeDuration = 0;
};

}  // namespace engine
