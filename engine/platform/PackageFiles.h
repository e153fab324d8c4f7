#pragma once
// The packaged files of the application: a folder, or an .apk/.zip archive holding it. Paths are
// relative and "/"-separated ("datas/lua.ab"); none can reach outside the package root.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/io/Bytes.h"

namespace engine {

class PackageFiles {
 public:
  // A folder, or an archive (.apk, .zip, or any file that libzip opens). An archive's files are read
  // below its "assets/" folder when it has one (as an .apk keeps them), else from its root.
  // A missing path gives an empty package; an unreadable archive logs an error and is empty too.
  explicit PackageFiles(std::filesystem::path root);
  ~PackageFiles();
  PackageFiles(const PackageFiles&) = delete;
  PackageFiles& operator=(const PackageFiles&) = delete;

  bool Exists(std::string_view path) const;
  // Bytes of the file, 0 when it cannot be opened.
  int64_t Size(std::string_view path) const;
  // The whole file, or null when it cannot be opened, is larger than `maxBytes` (refused before
  // reading) or, in an archive, is damaged (its bytes do not match the entry's CRC-32). The reason
  // goes to `error`.
  Bytes ReadAll(std::string_view path, std::string* error = nullptr, size_t maxBytes = kMaxReadBytes) const;

  const std::filesystem::path& root() const { return m_Root; }
  bool isArchive() const { return m_Zip != nullptr; }
  // The last open error of the archive (empty when none).
  const std::string& error() const { return m_Error; }

  // "a/b/c" with "." segments and repeated slashes removed; nothing when the path is absolute,
  // climbs with "..", or holds a backslash or a NUL.
  static std::optional<std::string> Normalize(std::string_view path);

 private:
  struct Zip;
  std::filesystem::path m_Root;
  std::unique_ptr<Zip> m_Zip;
  std::string m_Error;
};

}  // namespace engine
