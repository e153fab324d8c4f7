#pragma once
// version.json: the content server's description of the current release. Parsing checks every
// invariant the shell relies on, so a broken or hostile manifest is refused as a whole (and the
// check retries as after a failed download) instead of being half applied.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shoal {

struct ManifestEntry {
  std::string name;  // as written in the manifest: relative, "/" separated
  int64_t size = 0;
  std::string md5;
};

struct VersionManifest {
  std::string code;
  std::optional<std::string> engine;  // absent: never requires a new package
  std::string apk1, apk2, scode;
  std::vector<std::string> server;
  std::vector<ManifestEntry> file;
  std::vector<ManifestEntry> fileserver;
  // "seq": the release's sequence number, written by `shoal pack` and covered by the signature; a
  // signed manifest with a lower one than the last accepted is a replay (0 when absent).
  int64_t seq = 0;

  // Parses and checks `json`. On a fault returns nothing and puts a one-line reason naming the key
  // (and the entry) into `error`.
  static std::optional<VersionManifest> Parse(std::string_view json, std::string* error);
  // Only the "code" of a manifest (the packaged copy); nothing when it is not a JSON object with a
  // text "code".
  static std::optional<std::string> ReadCode(std::string_view json);
};

// A name that stays a plain relative path: not empty, not absolute, no ".." part, no backslash, no
// drive, no NUL, no empty part, and none of the shell's own files in the data directory (below).
// Returns the reason when refused, nothing when fine.
std::optional<std::string> CheckManifestName(std::string_view name);

// What the shell itself keeps under `name` in the persistent data directory (the preferences
// database and its journals, the crash reports, the downloaded package), or nothing for a name a
// manifest may use. Temporary names of atomic writes are refused by CheckManifestName.
std::optional<std::string> ReservedDataName(std::string_view name);

// True when `version` is decimal integers separated by ".".
bool IsDottedNumber(std::string_view version);

}  // namespace shoal
