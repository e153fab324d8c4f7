/*
 * Brings the WebKitGTK view into the process on demand and gives it a way back to the game.
 * LoadWebKitView opens the module and keeps its create function in the shared Module, so later
 * views skip the loading. Each view gets an AppWebKitHost of its own, which answers its questions
 * from the app.
 */
#include "engine/web/webkit/WebKitModule.h"

#include <dlfcn.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>

#include "engine/core/App.h"
#include "engine/input/Input.h"
#include "engine/input/Screen.h"
#include "engine/web/WebMessage.h"

namespace engine {

namespace {

class AppWebKitHost final : public WebKitHost {
 public:
  explicit AppWebKitHost(App& app) : m_App(app) {}
  GameWindowArea GameWindow() const override {
    const GameWindowArea* area = m_App.Find<GameWindowArea>();
    return area ? *area : GameWindowArea{};
  }
  void GameBackKey() override {
    App::Scope scope(m_App);
    Input::Current().QueueKeyPress(KeyCode::Escape);
  }
  bool IsMessageUrl(const std::string& url) const override { return IsWebMessageUrl(url); }

 private:
  // Held by reference, so the app must outlive the view that owns this host.
  App& m_App;
};

// The module, once loaded, stays loaded for the process (GTK cannot be shut down): process state by
// necessity, like GTK's own. A failed load is tried again by the next view.
struct Module {
  std::mutex lock;
  WebKitCreateFunction create = nullptr;
};

Module& TheModule() {
  static Module module;
  return module;
}

}  // namespace

std::filesystem::path WebKitModulePath() {
  if (const char* given = std::getenv("SHOAL_WEBKIT_MODULE"); given && *given) return given;
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // When the link cannot be read, the bare file name is left, which dlopen looks up in the
  // loader's own search path.
  return (ec ? std::filesystem::path() : exe.parent_path()) / kWebKitModuleFile;
}

std::unique_ptr<WebViewBackend> LoadWebKitView(App& app, std::string* error) {
  Module& m = TheModule();
  WebKitCreateFunction create = nullptr;
  {
    // Held across the whole load, so two threads cannot both open the module; the view itself is
    // made after release.
    std::lock_guard<std::mutex> lock(m.lock);
    if (!m.create) {
      const std::filesystem::path path = WebKitModulePath();
      // RTLD_NOW makes an unresolved symbol fail here, with a reason to report, instead of in a
      // later call.
      void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (!handle) {
        const char* why = dlerror();
        if (error)
          *error = "the WebKitGTK module cannot be loaded (" + std::string(why ? why : path.string()) + ")";
        return nullptr;
      }
      m.create = reinterpret_cast<WebKitCreateFunction>(dlsym(handle, kWebKitCreateSymbol));
      if (!m.create) {
        if (error) *error = "the WebKitGTK module " + path.string() + " has no " + kWebKitCreateSymbol;
        return nullptr;
      }
    }
    create = m.create;
  }
  Screen& screen = app.Get<Screen>();
  std::unique_ptr<WebViewBackend> view(create(new AppWebKitHost(app), screen.width(), screen.height()));
  if (!view && error) *error = "no display for WebKitGTK";
  return view;
}

}  // namespace engine
