/*
 * Chooses an app's page view from the environment and the app's settings, and falls back to the
 * headless one when the WebKitGTK module yields no view.
 */
#include "engine/web/WebViewBackend.h"

#include <cstdlib>
#include <string>

#include "engine/core/App.h"
#include "engine/web/null/NullWebView.h"
#include "engine/web/webkit/WebKitModule.h"

namespace engine {

std::unique_ptr<WebViewBackend> CreateWebViewBackend(App& app) {
  const char* choice = std::getenv("SHOAL_WEBVIEW");
  std::string want = choice ? choice : "";
  if (!want.empty() && want != "webkit" && want != "headless")
    app.log().Error("SHOAL_WEBVIEW is \"" + want + "\" (expected webkit or headless); choosing by display");
  bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
  if (const WebViewSettings* settings = app.Find<WebViewSettings>(); settings && settings->headless)
    display = false;
  // An explicit webkit wins even over the headless setting or a missing display; an unknown value,
  // once logged, goes by `display` as if unset.
  if (want == "webkit" || (want != "headless" && display)) {
    std::string why;
    if (auto view = LoadWebKitView(app, &why)) return view;
    app.log().Error("web view: " + why + "; pages are kept headless");
  }
  return std::make_unique<NullWebView>(app);
}

}  // namespace engine
