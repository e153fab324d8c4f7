#pragma once
// The WebKitGTK page view lives in a module of its own (libshoal_webkit.so, beside the executable),
// loaded the first time a page view is made, so a run without pages never maps WebKitGTK, GTK and
// the libraries under them. What passes between the shell and the module: the view, as a
// WebViewBackend, and the shell's side, as a WebKitHost. Both are called through their virtual
// functions only, so the module needs no symbol of the shell.
#include <filesystem>
#include <memory>
#include <string>

#include "engine/platform/GameWindow.h"
#include "engine/web/WebViewBackend.h"

namespace engine {

class App;

// What the page view asks of the game.
class WebKitHost {
 public:
  virtual ~WebKitHost() = default;
  // Where the game's window is on the desktop (`known` false without one).
  virtual GameWindowArea GameWindow() const = 0;
  // The back key went to the game (the page's back button is off).
  virtual void GameBackKey() = 0;
  // A shoal:// message the page navigated to, which the view hands over instead of loading.
  virtual bool IsMessageUrl(const std::string& url) const = 0;
};

// The module's one entry point, extern "C" under kWebKitCreateSymbol: a view of `width` x `height`
// that owns `host`, or null (the host deleted) when GTK cannot open the display.
using WebKitCreateFunction = WebViewBackend* (*)(WebKitHost* host, int width, int height);
inline constexpr const char* kWebKitCreateSymbol = "shoal_webkit_create_view";
inline constexpr const char* kWebKitModuleFile = "libshoal_webkit.so";

// Where the module is looked for: the SHOAL_WEBKIT_MODULE environment variable when set, else
// kWebKitModuleFile beside the running executable.
std::filesystem::path WebKitModulePath();

// Loads the module (once loaded it stays; a failed load is tried again next time) and makes a view
// for `app`; null with the reason in `error` when the module cannot be loaded or GTK cannot open the
// display.
std::unique_ptr<WebViewBackend> LoadWebKitView(App& app, std::string* error);

}  // namespace engine
