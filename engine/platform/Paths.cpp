/*
 * Resolves the data folder and the package of an App, doing the disk work on first use rather than
 * in the constructor. DataFile goes through persistentDataPath, so asking for a file path also
 * creates the folder.
 */
#include "engine/platform/Paths.h"

#include <stdexcept>
#include <system_error>

#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/io/File.h"

namespace engine {

Paths::Paths(App& app) : m_DataDir(app.options().dataDir), m_PackagePath(app.options().packagePath) {
  if (m_DataDir.empty()) m_DataDir = std::filesystem::current_path() / "data";
}

const std::filesystem::path& Paths::persistentDataPath() {
  if (!m_DataMade) {
    std::error_code ec;
    std::filesystem::create_directories(m_DataDir, ec);
    if (ec || !std::filesystem::is_directory(m_DataDir))
      throw std::runtime_error("cannot create the data directory " + m_DataDir.string() + ": " +
                               (ec ? ec.message() : "not a directory"));
    // Set only after the checks, so a failed attempt is repeated on the next call, while the
    // cleanup below runs once per Paths.
    m_DataMade = true;
    // A write cut off by a crash or a kill leaves its temporary file; this start clears them.
    if (size_t n = RemoveInterruptedWrites(m_DataDir))
      LogInfo("removed " + std::to_string(n) + " temporary file(s) of interrupted writes from " +
              m_DataDir.string());
  }
  return m_DataDir;
}

std::filesystem::path Paths::DataFile(std::string_view relative) {
  // "a//./b.txt" becomes "a/b.txt"; "../b.txt" yields nothing and throws before the folder is
  // made.
  auto rel = PackageFiles::Normalize(relative);
  if (!rel) throw std::invalid_argument("path outside the data directory: " + std::string(relative));
  return persistentDataPath() / *rel;
}

PackageFiles& Paths::package() {
  if (!m_Package) m_Package = std::make_unique<PackageFiles>(m_PackagePath);
  return *m_Package;
}

Paths& Paths::Current() {
  return CurrentState<Paths>("Paths::Current");
}

}  // namespace engine
