#pragma once
// A start-up run in process: the demo's start-up scene in a temporary package, a desktop host,
// scripts given as texts (the development start that skips the resource check), real preferences.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/App.h"
#include "engine/input/Input.h"
#include "engine/platform/AndroidHost.h"
#include "engine/platform/desktop/DesktopHost.h"
#include "engine/platform/Preferences.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/EventSystem.h"
#include "hotupdate/CheckResource.h"
#include "startup/Main.h"
#include "startup/ShellComponents.h"
#include "tests/support/AppFixture.h"

namespace shoal::test {

class StartupTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    WriteFile(tmp / "package" / kStartupSceneFile,
              ReadFile(std::string(SHOAL_SOURCE_DIR) + "/demo/scene/startup.scene.json"));
  }

  // A fresh app on the same data folder and package: the next start of the application.
  void Restart() {
    engine::AppOptions o = app->options();
    app.reset();
    app = std::make_unique<engine::App>(o);
    log = std::make_shared<engine::MemoryLogSink>();
    app->log().AddSink(log);
    host = nullptr;
  }

  engine::DesktopHost& InstallHost(engine::DesktopHostConfig config = {}) {
    auto made = std::make_unique<engine::DesktopHost>(*app, std::move(config));
    host = made.get();
    engine::AndroidHost::Install(*app, std::move(made));
    return *host;
  }

  void Scripts(const std::map<std::string, std::string>& files) {
    for (const auto& [key, text] : files) CheckResource::LuaFileData()[key] = engine::MakeBytes(text);
    Main::statics().skipResourceCheck = true;
  }

  void AgreeBeforehand() {
    engine::Preferences::Current().SetInt("yinsixieyi", 1);
    engine::Preferences::Current().Save();
  }

  // Loads the start-up scene (Main is created now) and returns the start-up component.
  Main* Boot() {
    if (!host) InstallHost();
    LoadStartupScene(*app);
    for (engine::SceneObject* o : app->scene().objects())
      if (Main* m = o->GetComponent<Main>()) return m;
    return nullptr;
  }

  // Runs until the scripts run (or `maxFrames`).
  bool RunToScripts(Main* m, int64_t maxFrames = 600) {
    return RunUntil([m] { return m->stage() == Main::Stage::Running; }, maxFrames);
  }

  // Methods the host was asked for, in order.
  std::vector<std::string> HostCalls() const {
    return host ? host->CalledMethods() : std::vector<std::string>{};
  }

  size_t Count(const std::vector<std::string>& v, const std::string& s) const {
    return static_cast<size_t>(std::count(v.begin(), v.end(), s));
  }

  engine::DesktopHost* host = nullptr;
};

}  // namespace shoal::test
