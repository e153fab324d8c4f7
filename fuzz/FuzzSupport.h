#pragma once
// What the fuzz targets share: a quiet app with a data and package folder of its own, made once per
// process, the input as a text, and the check that written JSON reads back.
#include <rapidjson/document.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/App.h"

namespace shoal::fuzz {

inline std::string_view Text(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// A fresh app on the manual clock below a per-process temporary folder; nothing is logged to the
// terminal, so the fuzzer's own output stays readable.
inline std::unique_ptr<engine::App> MakeApp() {
  static const std::filesystem::path root = [] {
    auto p = std::filesystem::temp_directory_path() / ("shoal-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(p / "data");
    std::filesystem::create_directories(p / "package");
    return p;
  }();
  engine::AppOptions o;
  o.manualClock = true;
  o.dataDir = root / "data";
  o.packagePath = root / "package";
  return std::make_unique<engine::App>(o);
}

// Ends the run as a crash when a text the shell wrote as JSON does not read back.
inline void MustBeJson(const std::string& text) {
  rapidjson::Document d;
  d.Parse(text.c_str(), text.size());
  if (d.HasParseError()) std::abort();
}

}  // namespace shoal::fuzz
