#pragma once
// A fresh app per test on the manual clock, its log kept in memory, and a temporary data folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "tests/support/TempDir.h"

namespace shoal::test {

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::AppOptions o;
    o.manualClock = true;
    o.dataDir = tmp.path() / "data";
    o.packagePath = tmp.path() / "package";
    std::filesystem::create_directories(o.dataDir);
    std::filesystem::create_directories(o.packagePath);
    Configure(o);
    app = std::make_unique<engine::App>(o);
    log = std::make_shared<engine::MemoryLogSink>();
    app->log().AddSink(log);
  }
  void TearDown() override { app.reset(); }
  // Subclasses adjust the options before the app is made.
  virtual void Configure(engine::AppOptions&) {}

  // Runs frames until `cond` holds; fails the test after `maxFrames`.
  bool RunUntil(const std::function<bool()>& cond, int64_t maxFrames = 10000) {
    app->RunUntil(cond, maxFrames);
    return cond();
  }

  TempDir tmp;
  std::unique_ptr<engine::App> app;
  std::shared_ptr<engine::MemoryLogSink> log;
};

}  // namespace shoal::test
