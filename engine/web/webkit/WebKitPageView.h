#pragma once
// The WebKitGTK page view: a window of its own over the game's, pumped from the game's main thread
// once a frame. Navigations to shoal:// are refused and handed over as messages.
#include <memory>
#include <string>
#include <vector>

#include "engine/web/WebViewBackend.h"

namespace engine {

class App;

class WebKitPageView final : public WebViewBackend {
 public:
  // Null when GTK cannot open the display.
  static std::unique_ptr<WebKitPageView> Create(App& app);
  ~WebKitPageView() override;

  const char* name() const override { return "webkit"; }
  void Load(const std::string& url) override;
  void Show(const WebTransition& transition) override;
  void Hide(const WebTransition& transition) override;
  bool visible() const override { return m_Visible; }
  void ClearCache() override;
  void SetBackButtonEnabled(bool enabled) override { m_BackButtonEnabled = enabled; }
  std::vector<std::string> Poll() override;

  // Called from the GTK signal handlers.
  bool Intercept(const std::string& uri);
  bool BackKey();

 private:
  explicit WebKitPageView(App& app);
  void Animate();

  struct Widgets;
  App& m_App;
  std::unique_ptr<Widgets> m_W;
  std::vector<std::string> m_Pending;
  bool m_Visible = false;
  bool m_BackButtonEnabled = true;
  // A fade in progress: from which opacity to which, since when (seconds, monotonic), for how long.
  bool m_Fading = false;
  double m_FadeFrom = 0, m_FadeTo = 1, m_FadeStart = 0, m_FadeDuration = 0;
};

}  // namespace engine
