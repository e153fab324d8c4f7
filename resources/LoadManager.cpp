// Sources, paths and synchronous reads.
#include "resources/LoadManager.h"

#include <fmt/format.h>
#include <iconv.h>

#include <filesystem>
#include <fstream>
#include <system_error>

#include "core/AppConstants.h"
#include "core/ContentStore.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/core/App.h"
#include "engine/core/Strings.h"
#include "engine/platform/Paths.h"

namespace shoal {

namespace fs = std::filesystem;

LoadManager::Statics::Statics() {
  // The queue walks its lists every frame; no idle bookkeeping is needed.
  m_Taskes.DisableIdleTracking();
  m_LoadingTaskes.DisableIdleTracking();
  engine::App* app = engine::App::Current();
  // With the package at "/opt/app" this is "/opt/app/datas"; without a current app the root is
  // empty and the result is "/datas".
  packagePath =
      fmt::format("{0}/{1}", app ? app->options().packagePath.generic_string() : std::string(), DATA);
}

LoadManager::Statics& LoadManager::statics() {
  return engine::CurrentState<Statics>("LoadManager::statics");
}

namespace {

// The packaged "datas" folder, read through the app's package (a folder or an archive).
bool PackageExists(const std::string& rel) {
  return engine::Paths::Current().package().Exists(rel);
}
int64_t PackageSize(const std::string& rel) {
  return engine::Paths::Current().package().Size(rel);
}
engine::Bytes PackageRead(const std::string& rel) {
  return engine::Paths::Current().package().ReadAll(rel);
}

// A relative path of the data source must stay inside the data directory: scripts and the manifest
// name these paths.
bool LeavesFolder(const std::string& path) {
  // Follows the depth below the data folder component by component. "a/../b" goes 1, 0, 1 and
  // stays inside; "a/../../b" goes 1, 0, -1 and is reported as leaving at the second "..", even if
  // later parts would lead back in.
  fs::path p(path);
  if (p.is_absolute() || path.find('\0') != std::string::npos) return true;
  int depth = 0;
  for (const auto& part : p) {
    std::string s = part.generic_string();
    if (s == "..") {
      if (--depth < 0) return true;
    } else if (!s.empty() && s != "." && s != "/") {
      ++depth;
    }
  }
  return false;
}

}  // namespace

// Built anew on each call, so a change of `currentPath` or of the build mode shows in the next
// URL.
std::string LoadManager::serverUrl() {
  return ContentStore::Current().currentPath +
         (AppConstants::IsDebugBuildMode() ? "/debug/android" : "/release/android");
}

std::string LoadManager::GetDataPath() {
  return engine::Paths::Current().persistentDataPath().generic_string();
}

// An empty string means "not asked yet": the path is fetched once and then kept in the statics,
// and the reference returned points at that stored string.
const std::string& LoadManager::dataPath() {
  auto& s = statics();
  if (s.m_DataPath.empty()) s.m_DataPath = GetDataPath();
  return s.m_DataPath;
}

const std::string& LoadManager::dataUrl() {
  auto& s = statics();
  if (s.m_DataUrl.empty()) s.m_DataUrl = "file:///" + dataPath();
  return s.m_DataUrl;
}

// A plain folder path without a URL scheme. It is copied at the first call, so changing
// `packagePath` after that no longer affects package URLs.
const std::string& LoadManager::packageUrl() {
  auto& s = statics();
  if (s.m_PackageUrl.empty()) s.m_PackageUrl = s.packagePath;
  return s.m_PackageUrl;
}

std::string LoadManager::StandardizePath(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

// Folds only backslashes and the ASCII letters; other bytes, such as those of UTF-8 sequences,
// must match exactly.
bool LoadManager::PathCharEquals(char c1, char c2) {
  if (c1 == '\\') c1 = '/';
  if (c2 == '\\') c2 = '/';
  if (c1 >= 'A' && c1 <= 'Z') c1 = static_cast<char>(c1 - 'A' + 'a');
  if (c2 >= 'A' && c2 <= 'Z') c2 = static_cast<char>(c2 - 'A' + 'a');
  return c1 == c2;
}

// "UI\Main.ab" equals "ui/main.ab". Folding maps one byte to one byte, so paths of different
// length can be rejected before the loop.
bool LoadManager::PathEquals(const std::string& path1, const std::string& path2) {
  if (&path1 == &path2 || path1 == path2) return true;
  if (path1.size() != path2.size()) return false;
  for (size_t i = 0; i < path1.size(); ++i)
    if (!PathCharEquals(path1[i], path2[i])) return false;
  return true;
}

namespace {
// Where each source's files are: the folder they are read from on this machine and the root of their
// URLs. `Auto` and `None` have neither: their paths are used as they are.
struct SourcePlace {
  LoadSource source;
  std::string (*folder)();
  std::string (*url)();
};
}  // namespace

// The table holds functions rather than strings, so each lookup sees the current paths. Server
// files share the data folder on disk and differ from `Data` only in their URL. Sources without a
// row give null, which callers must handle.
static const SourcePlace* PlaceOf(LoadSource source) {
  static const SourcePlace kPlaces[] = {
      {LoadSource::Package, [] { return LoadManager::statics().packagePath; },
       [] { return LoadManager::packageUrl(); }},
      {LoadSource::Data, [] { return LoadManager::dataPath(); }, [] { return LoadManager::dataUrl(); }},
      {LoadSource::Server, [] { return LoadManager::dataPath(); }, LoadManager::serverUrl},
  };
  for (const SourcePlace& p : kPlaces)
    if (p.source == source) return &p;
  return nullptr;
}

std::string LoadManager::GetFullPath(const std::string& path, LoadSource source) {
  const SourcePlace* place = PlaceOf(source);
  return place ? fmt::format("{0}/{1}", place->folder(), path) : path;
}

std::string LoadManager::GetUrl(const std::string& path, LoadSource source) {
  const SourcePlace* place = PlaceOf(source);
  return place ? fmt::format("{0}/{1}", place->url(), path) : path;
}

std::optional<LoadSource> LoadManager::Locate(const std::string& path) {
  // Order decides: when several local sources have the file, the earliest in `kLocalSources` wins.
  // The list must not contain `Auto`, since `FileExists` answers `Auto` by calling back into this
  // method.
  for (LoadSource s : kLocalSources)
    if (FileExists(path, s)) return s;
  return std::nullopt;
}

// Always names a source, even for a file that exists nowhere; the read that follows is then what
// reports the failure.
LoadSource LoadManager::LocateOrLast(const std::string& path) {
  // The last one is not asked: it is the answer either way.
  for (size_t i = 0; i + 1 < std::size(kLocalSources); ++i)
    if (FileExists(path, kLocalSources[i])) return kLocalSources[i];
  return kLastLocalSource;
}

bool LoadManager::FileExists(const std::string& path, LoadSource source) {
  if (source == LoadSource::Server) {
    engine::LogError("can't check file exists from server!");
    return false;
  }
  if (loadFromEditor()) {
    std::error_code ec;
    // In editor mode the file system is asked directly instead of the package reader, and `Auto`
    // stands for the first local source alone, with no search through the others.
    return fs::is_regular_file(GetFullPath(path, source == LoadSource::Auto ? kLocalSources[0] : source), ec);
  }
  switch (source) {
    case LoadSource::Auto:
      return Locate(path).has_value();
    case LoadSource::Package:
      return PackageExists(std::string(DATA) + "/" + StandardizePath(path));
    default: {
      // Backslashes are turned into slashes before the folder check, because the check counts path
      // components and a backslash does not separate them on this platform.
      std::string p = StandardizePath(path);
      if (source == LoadSource::Data && LeavesFolder(p)) return false;
      std::error_code ec;
      return fs::is_regular_file(GetFullPath(p, source), ec);
    }
  }
}

// A missing file, a directory or any other error gives 0, the same as an empty file, so the size
// alone does not prove that a file exists.
int64_t LoadManager::GetFileSizeImpl(const std::string& fullPath) {
  std::error_code ec;
  auto size = fs::file_size(fullPath, ec);
  return ec ? 0 : static_cast<int64_t>(size);
}

engine::Bytes LoadManager::ReadAllBytesImpl(const std::string& fullPath) {
  std::error_code ec;
  if (!fs::is_regular_file(fullPath, ec)) return nullptr;
  return engine::ReadFileBytes(fullPath);
}

int64_t LoadManager::GetFileSize(const std::string& path, LoadSource source) {
  if (source == LoadSource::Server) {
    engine::LogError("can't get file size from server!");
    return 0;
  }
  if (loadFromEditor())
    return GetFileSizeImpl(GetFullPath(path, source == LoadSource::Auto ? kLocalSources[0] : source));
  switch (source) {
    case LoadSource::Auto: {
      // The first local source with a non-empty file.
      for (LoadSource s : kLocalSources)
        if (int64_t size = GetFileSize(path, s)) return size;
      return 0;
    }
    case LoadSource::Package:
      return PackageSize(std::string(DATA) + "/" + StandardizePath(path));
    default: {
      std::string p = StandardizePath(path);
      if (source == LoadSource::Data && LeavesFolder(p)) return 0;
      return GetFileSizeImpl(GetFullPath(p, source));
    }
  }
}

engine::Bytes LoadManager::LoadData(const std::string& path, LoadSource source) {
  if (source == LoadSource::Server) {
    engine::LogError("can't load file from server!");
    return nullptr;
  }
  if (loadFromEditor())
    return ReadAllBytesImpl(GetFullPath(path, source == LoadSource::Auto ? kLocalSources[0] : source));
  // `Auto` is settled first so that the folder check and the read below both work on one concrete
  // source.
  if (source == LoadSource::Auto) source = LocateOrLast(path);
  std::string p = StandardizePath(path);
  engine::Bytes bytes;
  if (source == LoadSource::Package) {
    bytes = PackageRead(std::string(DATA) + "/" + p);
  } else if (source == LoadSource::Data && LeavesFolder(p)) {
    engine::LogError(fmt::format("path {0} leaves the data folder", p));
  } else {
    bytes = ReadAllBytesImpl(GetFullPath(p, source));
  }
  // A download of the same path that is still waiting or running is completed with these bytes, so
  // its holders need not wait for a second read. The editor branch returns before this step.
  SetTaskDone(p, source, bytes, ResourceType::Bytes);
  return bytes;
}

// Null data, data shorter than three bytes and data without the mark come back as the same object;
// only a body that starts with the mark is copied.
engine::Bytes LoadManager::RemoveBOM(const engine::Bytes& data) {
  if (data && data->size() >= 3 && data->data()[0] == 0xEF && data->data()[1] == 0xBB &&
      data->data()[2] == 0xBF)
    return engine::CopyBytes(data->data() + 3, data->size() - 3);
  return data;
}

std::string LoadManager::LoadText(const std::string& path) {
  return LoadText(path, LoadSource::Auto, {});
}

std::string LoadManager::LoadText(const std::string& path, LoadSource source, const std::string& encoding) {
  engine::Bytes bytes = LoadData(path, source);
  if (!bytes) return {};
  bytes = RemoveBOM(bytes);
  std::string lowered = engine::AsciiLower(encoding);
  // UTF-8 text is returned byte for byte, without checking that it is valid.
  if (lowered.empty() || lowered == "utf-8" || lowered == "utf8") return bytes->str();
  iconv_t cd = iconv_open("UTF-8", encoding.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    engine::LogError(fmt::format("unknown text encoding {0}", encoding));
    return {};
  }
  std::string out;
  // `iconv` takes a non-const pointer but only moves it along the input; it does not write to the
  // bytes.
  char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes->data()));
  size_t inLeft = bytes->size();
  char buffer[4096];
  while (inLeft > 0) {
    char* o = buffer;
    size_t outLeft = sizeof buffer;
    // Each pass starts with an empty 4096-byte buffer. `iconv` advances `in` and `inLeft` past
    // what it converted, so when E2BIG reports a full buffer the loop just appends it and
    // continues from there. Any other failure leaves `in` at the offending byte, and stepping over
    // that one byte guarantees that the loop ends.
    size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    out.append(buffer, sizeof buffer - outLeft);
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      // An undecodable byte becomes U+FFFD, as text decoders do.
      out += "\xEF\xBF\xBD";
      ++in;
      --inLeft;
    }
  }
  iconv_close(cd);
  return out;
}

// Opens a bundle from the bytes held in `ContentStore`, not from a folder: `Package` and `Data`
// look in the same table. `Auto` goes through `LoadBundle` with a concrete source, so it comes
// back here once and does not recurse further.
std::shared_ptr<engine::AssetBundle> LoadManager::LoadBundleImpl(const std::string& path, LoadSource source) {
  if (source == LoadSource::Auto) return LoadBundle(path, LocateOrLast(path));
  if (source == LoadSource::Server) {
    engine::LogError("can't load bundle from server!");
    return nullptr;
  }
  // The table is searched by lower-case path, so "UI/Main.ab" finds the entry "ui/main.ab".
  std::string key = engine::AsciiLower(path);
  auto& table = ContentStore::Current().LocalFileData;
  auto it = table.find(key);
  if (it == table.end() || !it->second) {
    // The bytes are not in memory, so a server download is queued and this call still fails. The
    // returned handle is dropped at once and no callback is attached.
    LoadAsync(key, ResourceType::AssetBundle, FinishPtr(), LoadSource::Server, LoadPriority::Normal);
    engine::LogError(fmt::format("path {0} abBytes null", key));
    return nullptr;
  }
  std::string error;
  auto bundle = engine::AssetBundle::LoadFromMemory(it->second, key, &error);
  if (!bundle) engine::LogError(fmt::format("bundle {0} does not open: {1}", key, error));
  return bundle;
}

std::shared_ptr<engine::AssetBundle> LoadManager::LoadBundle(const std::string& path, LoadSource source) {
  auto bundle = LoadBundleImpl(path, source);
  // Passes the opened bundle to a pending download of the same path, if there is one; a failed
  // load leaves that download in the queue.
  if (bundle) SetTaskDone(path, source, Resource(bundle), ResourceType::AssetBundle);
  return bundle;
}

// Computes no hash: it tells whether `localCache` lists exactly this path, by a linear search that
// respects case and slashes.
bool LoadManager::FileMD5(const std::string& path) {
  for (const auto& entry : ContentStore::Current().localCache)
    if (entry == path) return true;
  return false;
}

}  // namespace shoal
