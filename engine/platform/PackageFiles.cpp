/*
 * Serves files by relative path from a folder or from a zip archive through the same calls. The
 * constructor decides which: for an archive it indexes the entries once, and a set m_Zip then
 * sends lookups to that index, while a null one sends them to the file system below m_Root.
 * Requested paths and the archive's entry names both pass through Normalize, so they compare in
 * one spelling.
 */
#include "engine/platform/PackageFiles.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "engine/core/Log.h"

namespace engine {

// The maps are filled by the constructor and not changed afterwards, so lookups take no lock;
// `lock` covers the reads through `archive`.
struct PackageFiles::Zip {
  zip_t* archive = nullptr;
  std::string prefix;                                   // "assets/" or ""
  std::unordered_map<std::string, zip_uint64_t> index;  // relative name -> entry
  std::unordered_map<std::string, zip_uint64_t> sizes;
  std::unordered_map<std::string, uint32_t> crcs;  // entries whose directory gives a CRC-32
  std::mutex lock;                                 // libzip archives are not safe to share
  ~Zip() {
    if (archive) zip_discard(archive);
  }
};

// Rebuilds the path segment by segment: "a//./b/" gives "a/b". A ".." is refused even where it
// would stay inside, as in "a/../b", and a path with no real segment, such as ".", gives nothing.
std::optional<std::string> PackageFiles::Normalize(std::string_view path) {
  if (path.empty() || path.front() == '/') return std::nullopt;
  std::string out;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view seg = path.substr(i, j - i);
    i = j + 1;
    if (seg.empty() || seg == ".") continue;
    if (seg == "..") return std::nullopt;
    for (char c : seg)
      if (c == '\\' || c == '\0') return std::nullopt;
    if (!out.empty()) out += '/';
    out += seg;
    if (j == path.size()) break;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

PackageFiles::PackageFiles(std::filesystem::path root) : m_Root(std::move(root)) {
  std::error_code ec;
  // A folder or a missing path leaves m_Zip null. So does an archive that fails to open below: no
  // file can exist under a path that is itself a regular file, so the package reads as empty.
  if (m_Root.empty() || !std::filesystem::is_regular_file(m_Root, ec)) return;
  int err = 0;
  zip_t* za = zip_open(m_Root.c_str(), ZIP_RDONLY, &err);
  if (!za) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, err);
    m_Error = "cannot open package archive " + m_Root.string() + ": " + zip_error_strerror(&ze);
    zip_error_fini(&ze);
    LogError(m_Error);
    return;
  }
  m_Zip = std::make_unique<Zip>();
  m_Zip->archive = za;
  zip_int64_t n = zip_get_num_entries(za, 0);
  bool hasAssets = false;
  // The prefix must be known before the first entry is indexed, hence a pass of its own. With it,
  // "assets/datas/lua.ab" is stored as "datas/lua.ab" and entries outside the folder are left out.
  for (zip_int64_t k = 0; k < n; ++k) {
    const char* name = zip_get_name(za, k, ZIP_FL_ENC_GUESS);
    if (name && std::string_view(name).rfind("assets/", 0) == 0) {
      hasAssets = true;
      break;
    }
  }
  m_Zip->prefix = hasAssets ? "assets/" : "";
  for (zip_int64_t k = 0; k < n; ++k) {
    zip_stat_t st;
    if (zip_stat_index(za, k, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) continue;
    std::string_view name(st.name);
    if (name.empty() || name.back() == '/') continue;  // folders
    if (name.rfind(m_Zip->prefix, 0) != 0) continue;
    auto rel = Normalize(name.substr(m_Zip->prefix.size()));
    if (!rel) continue;  // an entry that would climb out is not part of the package
    // emplace keeps the first of two entries whose names normalise alike; index and sizes are
    // filled as a pair, so they describe the same entry.
    m_Zip->index.emplace(*rel, static_cast<zip_uint64_t>(k));
    m_Zip->sizes.emplace(*rel, (st.valid & ZIP_STAT_SIZE) ? st.size : 0);
    if (st.valid & ZIP_STAT_CRC) m_Zip->crcs.emplace(*rel, st.crc);
  }
}

// Defined here because unique_ptr needs the complete Zip to delete it.
PackageFiles::~PackageFiles() = default;

bool PackageFiles::Exists(std::string_view path) const {
  auto rel = Normalize(path);
  if (!rel) return false;
  if (m_Zip) return m_Zip->index.count(*rel) != 0;
  std::error_code ec;
  return !m_Root.empty() && std::filesystem::is_regular_file(m_Root / *rel, ec);
}

// For an archive this is the size its directory states, with nothing unpacked. An empty file also
// gives 0; Exists tells it from a missing one.
int64_t PackageFiles::Size(std::string_view path) const {
  auto rel = Normalize(path);
  if (!rel) return 0;
  if (m_Zip) {
    auto it = m_Zip->sizes.find(*rel);
    return it == m_Zip->sizes.end() ? 0 : static_cast<int64_t>(it->second);
  }
  std::error_code ec;
  if (m_Root.empty() || !std::filesystem::is_regular_file(m_Root / *rel, ec)) return 0;
  auto size = std::filesystem::file_size(m_Root / *rel, ec);
  return ec ? 0 : static_cast<int64_t>(size);
}

Bytes PackageFiles::ReadAll(std::string_view path, std::string* error, size_t maxBytes) const {
  auto fail = [&](std::string why) -> Bytes {
    if (error) *error = std::move(why);
    return nullptr;
  };
  auto rel = Normalize(path);
  if (!rel) return fail("not a path inside the package");
  if (!m_Zip) {
    std::error_code ec;
    if (m_Root.empty() || !std::filesystem::is_regular_file(m_Root / *rel, ec)) return fail("no such file");
    return ReadFileBytes(m_Root / *rel, error, maxBytes);
  }
  auto it = m_Zip->index.find(*rel);
  if (it == m_Zip->index.end()) return fail("no such file");
  const zip_uint64_t declared = m_Zip->sizes[*rel];
  if (declared > maxBytes)
    return fail("larger than " + std::to_string(maxBytes) + " bytes (" + std::to_string(declared) +
                " bytes)");
  std::lock_guard<std::mutex> guard(m_Zip->lock);
  zip_file_t* f = zip_fopen_index(m_Zip->archive, it->second, 0);
  if (!f) return fail(std::string("cannot open the archive entry: ") + zip_strerror(m_Zip->archive));
  std::vector<uint8_t> data(declared);
  zip_int64_t got = data.empty() ? 0 : zip_fread(f, data.data(), data.size());
  zip_fclose(f);
  // The sign is tested first, because the cast would turn -1 into a huge size; a short count means
  // a truncated entry.
  if (got < 0 || static_cast<size_t>(got) != data.size()) return fail("damaged archive entry");
  // libzip checks the CRC only when a read runs into the end of the entry, which one read of the
  // exact size never does; a stored entry with altered bytes would pass. Check it here.
  if (auto crc = m_Zip->crcs.find(*rel); crc != m_Zip->crcs.end()) {
    uLong actual = crc32(0L, Z_NULL, 0);
    for (size_t at = 0; at < data.size();) {
      // zlib takes a uInt length, so the data goes in pieces of at most 2^30 bytes: 2.5 GiB takes
      // three rounds, of 1, 1 and 0.5 GiB.
      uInt n = static_cast<uInt>(std::min<size_t>(data.size() - at, 1u << 30));
      actual = crc32(actual, data.data() + at, n);
      at += n;
    }
    if (static_cast<uint32_t>(actual) != crc->second) return fail("damaged archive entry (CRC mismatch)");
  }
  return MakeBytes(std::move(data));
}

}  // namespace engine
