#pragma once
// Builds a content set from a source folder (format in docs/content.md): one bundle per folder of
// assets, the manifest bundle "datas", the script archives "lua.ab" and "luadata.ab", version.json
// (and version.json.sig when signing), and on request the application package layout.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace shoal::tools {

class PackError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct PackOptions {
  std::filesystem::path source;                     // holds content.json
  std::filesystem::path out;                        // the content set
  std::optional<std::filesystem::path> packageDir;  // also write the application package layout here
  bool packageCopies = true;                        // with the copies of the files (datas/, Serverdatas/)
  // Signing (on by default, as a studio releases): version.json carries a "seq" newer than the last
  // pack's and version.json.sig its Ed25519 signature; the package gets the public key as content.pub.
  // The key is `signKey`, or SRC/content-sign.key, made on the first pack (keep it out of any
  // published folder). `sign` false makes an unsigned set for development servers.
  bool sign = true;
  std::optional<std::filesystem::path> signKey;  // Ed25519 private key file (PEM or 64 hex digits)
  // Replaces the source's "server" list (the demo points it at the game server it started).
  std::optional<std::vector<std::string>> servers;
  // Called after each step: steps done, steps in all, what was just done.
  std::function<void(size_t, size_t, const std::string&)> progress;
};

struct PackResult {
  std::vector<std::string> file;        // "file" names in manifest order
  std::vector<std::string> fileserver;  // "fileserver" names
  uint64_t totalBytes = 0;
  std::string publicKeyHex;       // when signed: the content key (in the package as content.pub)
  std::filesystem::path keyFile;  // when signed: the private key used
  int64_t seq = 0;
};

inline constexpr const char* kSignKeyFile = "content-sign.key";

// Throws PackError with a message naming the file and the fault; files already in `out` that the
// pack does not produce are left alone, and every file is written atomically.
PackResult PackContent(const PackOptions& options);

// The signing key of a source folder: `given` when set, else SRC/content-sign.key, made (64 hex
// digits of a fresh seed, readable by the owner only) when missing. Throws PackError.
std::filesystem::path SigningKeyOf(const std::filesystem::path& source,
                                   const std::optional<std::filesystem::path>& given);

// Copies a content set, or an application package, from `from` into `to` (made when missing) with the
// "server" list of its manifest (`manifest`, relative to the folder: "version.json" for a content set,
// "datas/version.json" for a package) replaced by `servers`. The file tables are kept as they are, so
// a device that holds the files finds them current. A signed set is signed anew with `signKey` (and a
// newer "seq"); without one it cannot be changed and is refused.
void CopyWithServers(const std::filesystem::path& from, const std::filesystem::path& to,
                     const std::filesystem::path& manifest, const std::vector<std::string>& servers,
                     const std::optional<std::filesystem::path>& signKey = std::nullopt);

}  // namespace shoal::tools
