#pragma once
// A fresh app with a "GameManager" object carrying the registered resource manager, helpers that
// build real bundles and put them in the memory table, the data directory or the package, and a
// frame loop that waits on real I/O with a bound.
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/AppConstants.h"
#include "core/AppFacade.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/BundleWriter.h"
#include "engine/core/App.h"
#include "engine/http/HttpClient.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "hotupdate/CheckResource.h"
#include "resources/AssetManager.h"
#include "resources/BundleManager.h"
#include "resources/LoadManager.h"
#include "resources/ResourceManager.h"
#include "tests/support/AppFixture.h"
#include "tests/support/TempDir.h"

namespace shoal::test {

class ResourceTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    app->scene().CreateObject("GameManager");
    rm = AppFacade::Instance().AddManager<ResourceManager>("ResourceManager");
  }

  using Entries = std::vector<std::pair<std::string, std::string>>;
  // A bundle of text entries ("a.txt" -> "text").
  static engine::Bytes Bundle(const Entries& entries) {
    engine::BundleWriter w;
    for (const auto& [name, data] : entries) {
      std::string error;
      EXPECT_TRUE(w.Add(name, data, engine::BundleCompression::Deflated, &error)) << error;
    }
    std::string error;
    engine::Bytes bytes = w.Finish(&error);
    EXPECT_TRUE(bytes) << error;
    return bytes;
  }
  static std::string Str(const engine::Bytes& b) { return b ? b->str() : std::string(); }
  // Where a content server keeps `name` for this build mode ("/release/android/ui/a.ab").
  static std::string ServerPath(const std::string& name) {
    return std::string(AppConstants::IsDebugBuildMode() ? "/debug" : "/release") + "/android/" + name;
  }

  void PutMemory(const std::string& name, engine::Bytes bytes) {
    CheckResource::LocalFileData()[name] = std::move(bytes);
  }
  void PutData(const std::string& name, const std::string& bytes) {
    WriteFile(app->options().dataDir / name, bytes);
  }
  void PutPackage(const std::string& name, const std::string& bytes) {
    WriteFile(app->options().packagePath / "datas" / name, bytes);
  }
  // The bundle in the memory table and in the data directory (as the hot update leaves it).
  void PutBundle(const std::string& name, const Entries& entries) {
    engine::Bytes b = Bundle(entries);
    PutMemory(name, b);
    PutData(name, Str(b));
  }
  // Bundle name -> direct dependencies; made the bundle manager's manifest through "datas".
  void SetManifest(const std::vector<std::pair<std::string, std::vector<std::string>>>& bundles) {
    engine::ManifestWriter m;
    for (const auto& [name, deps] : bundles) m.AddBundle(name, deps);
    std::string error;
    engine::Bytes bytes = m.ToBundle(&error);
    ASSERT_TRUE(bytes) << error;
    PutMemory("datas", bytes);
    rm->Initialize("datas");
    ASSERT_TRUE(BundleManager::statics().manifest);
  }

  // Frames until `cond` holds, waiting for network activity between frames; false after `maxFrames`.
  bool Frames(const std::function<bool()>& cond, int maxFrames = 600) {
    for (int i = 0; i < maxFrames; ++i) {
      if (cond()) return true;
      app->Step();
      if (cond()) return true;
      app->Get<engine::HttpClient>().Wait(5);
    }
    return cond();
  }

  ResourceManager* rm = nullptr;
};

}  // namespace shoal::test
