#pragma once
// One page view of the platform. Backends: webkit/ (WebKitGTK, a window over the game's when a display
// is there) and null/ (headless: keeps the state, loads nothing; tests drive its page by hand).
#include <memory>
#include <string>
#include <vector>

namespace engine {

class App;

enum class WebEdge { None, Top, Left, Bottom, Right };

// A message navigation a page made, with who made it: the URL of the page it came from and whether
// the page's top frame (not a frame inside it) made it. The origin check (PageOrigin.h) decides.
struct PagePost {
  std::string url;
  std::string sender;
  bool topFrame = true;
};

// How the view appears or disappears: faded, slid in from an edge, over `duration` seconds.
struct WebTransition {
  bool fade = false;
  WebEdge edge = WebEdge::None;
  float duration = 0.4f;
};

class WebViewBackend {
 public:
  virtual ~WebViewBackend() = default;
  virtual const char* name() const = 0;

  virtual void Load(const std::string& url) = 0;
  virtual void Show(const WebTransition& transition) = 0;
  virtual void Hide(const WebTransition& transition) = 0;
  virtual bool visible() const = 0;
  virtual void ClearCache() = 0;
  // Off: the back key goes to the game (its Escape key) instead of taking the page back.
  virtual void SetBackButtonEnabled(bool enabled) = 0;
  // Runs the platform's pending events; returns the message navigations the page made since the last
  // call (they were not loaded), with their senders.
  virtual std::vector<PagePost> Poll() = 0;
  // Where the page's window is on the desktop (client area, window system units); false while it is
  // not shown, or when the view has no window.
  virtual bool WindowArea(int& x, int& y, int& width, int& height) const {
    (void)x, (void)y, (void)width, (void)height;
    return false;
  }
};

// Per app (App::Get<WebViewSettings>()): a shell that runs without a window keeps its pages headless
// too, display or not.
struct WebViewSettings {
  bool headless = false;
};

// The backend for this app: WebKitGTK when a display is there (and the app is not kept headless),
// else the headless one. The environment variable SHOAL_WEBVIEW ("webkit" or "headless") overrides
// the choice. WebKitGTK is a module loaded by the first call that wants it (webkit/WebKitModule.h);
// when it cannot be loaded the error is logged and pages are kept headless.
std::unique_ptr<WebViewBackend> CreateWebViewBackend(App& app);

}  // namespace engine
