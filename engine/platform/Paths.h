#pragma once
// The app's folders: the persistent data directory (AppOptions.dataDir, made on first use) and the
// packaged files (AppOptions.packagePath). One per App: App::Get<Paths>().
#include <filesystem>
#include <memory>
#include <string_view>

#include "engine/platform/PackageFiles.h"

namespace engine {

class App;

class Paths {
 public:
  explicit Paths(App& app);

  // The persistent data directory, created when missing. Throws std::runtime_error when it cannot be.
  const std::filesystem::path& persistentDataPath();
  // A file below the data directory by relative "/"-separated path; throws std::invalid_argument for
  // a path that would leave it.
  std::filesystem::path DataFile(std::string_view relative);
  const std::filesystem::path& packagePath() const { return m_PackagePath; }
  PackageFiles& package();

  // The paths of the current app.
  static Paths& Current();

 private:
  std::filesystem::path m_DataDir;
  std::filesystem::path m_PackagePath;
  bool m_DataMade = false;
  std::unique_ptr<PackageFiles> m_Package;
};

}  // namespace engine
