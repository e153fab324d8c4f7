/*
 * Runs the start-up content check as one coroutine: it fetches the release manifest, compares the
 * listed files with the copies on disk and in the package, downloads what differs and unpacks the
 * script archives. ResourceCheck awaits the steps in a fixed order, and they pass results on
 * through the shared statics. LocalFileData holds bytes under lower-case names, and LocalFileMD5
 * marks, under the exact name, what has been verified. A listed file absent from LocalFileMD5
 * after VerifyFiles is what PlanDownloads counts and DownloadFiles fetches. Big hashes and disk
 * writes run on worker threads, but the tables change only in the coroutines. A failed manifest or
 * file download is retried without limit.
 */
#include "hotupdate/CheckResource.h"

#include <charconv>
#include <exception>
#include <filesystem>
#include <future>

#include "core/AppConstants.h"
#include "core/AppFacade.h"
#include "core/NumberFormat.h"
#include "engine/assets/TextAsset.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/core/Strings.h"
#include "engine/http/HttpClient.h"
#include "engine/io/File.h"
#include "engine/platform/AndroidHost.h"
#include "engine/platform/Paths.h"
#include "engine/platform/Preferences.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "hotupdate/AndroidAssets.h"
#include "hotupdate/BackgroundWriter.h"
#include "hotupdate/ManifestSignature.h"
#include "hotupdate/ScriptArchive.h"
#include "hotupdate/VersionManifest.h"
#include "resources/BundleManager.h"
#include "resources/ResourceManager.h"

namespace shoal {

namespace {

namespace fs = std::filesystem;

// One dotted part as a number; a part that is not a number counts as 0 (manifests are checked
// before they get here; an installed version name may carry a suffix such as "1.2.0-beta").
int64_t VersionPart(std::string_view part) {
  // from_chars reads the leading digits and stops there, so "3-beta" gives 3. An empty part, a
  // part that starts with a letter, or one too large for 64 bits gives 0.
  int64_t value = 0;
  auto res = std::from_chars(part.data(), part.data() + part.size(), value);
  return res.ec == std::errc() ? value : 0;
}

// The parts are views into the caller's text, which must outlive them. There is always at least
// one part: "" gives one empty part, and "1.2." gives "1", "2" and an empty one.
std::vector<std::string_view> SplitDots(std::string_view s) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t dot = s.find('.', start);
    parts.push_back(s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

// A float as the product prints it: shortest form, no exponent.
std::string FloatText(double v) {
  return FormatShortest(v, 6);
}

// A missing channel and a failing lookup both read as "", so callers can append the result or
// parse it without a check of their own.
std::string ChannelCode() {
  try {
    return AppConstants::GetQDCode().value_or("");
  } catch (const std::exception&) {
    return "";
  }
}

// Names are checked when the manifest is read; this also refuses a name that reaches outside the
// data directory through a symbolic link.
std::optional<fs::path> DataPath(const std::string& name, std::string* error) {
  return engine::ResolveInside(engine::Paths::Current().persistentDataPath(), name, error);
}

// The file at `path` when it is a regular file, mapped rather than copied.
engine::Bytes MapIfFile(const std::optional<fs::path>& path) {
  // Takes the optional straight from DataPath, so a refused name and a missing file both come out
  // as null. The error_code form keeps a failing file check from throwing into the coroutine.
  if (!path) return nullptr;
  std::error_code ec;
  if (!fs::is_regular_file(*path, ec)) return nullptr;
  return engine::MapFile(*path);
}

// Work on many manifest entries is spread over frames: at most this many entries' file checks a frame,
// so a manifest of 100 000 names keeps the loading screen drawing.
constexpr size_t kEntriesPerFrame = 512;

// The digest of large buffers is taken on a worker thread, so no frame holds the hash of a big
// file; small ones are hashed at once.
constexpr size_t kHashOnWorker = 2 * 1024 * 1024;
// The result goes into the caller's variable, so the caller must await this task before it reads
// `digest` or lets it go out of scope. Null bytes take the direct path; a buffer of exactly
// 2097152 bytes already goes to the worker.
engine::Task HashOf(engine::Bytes bytes, std::string& digest) {
  if (!bytes || bytes->size() < kHashOnWorker) {
    digest = CheckResource::MD5(bytes);
    co_return;
  }
  // The lambda copies the shared pointer, so the buffer stays alive while the worker reads it. A
  // future from std::async also waits in its destructor, so dropping this task early blocks until
  // the hash is done.
  auto job = std::async(std::launch::async, [bytes] { return CheckResource::MD5(bytes); });
  while (job.wait_for(std::chrono::seconds(0)) != std::future_status::ready) co_await engine::NextFrame();
  digest = job.get();
}

}  // namespace

// Gives 1 when version1 is newer, -1 when it is older and 0 when they are equal. Parts compare as
// numbers and missing ones count as 0: "1.10" is newer than "1.9", and "1.2" equals "1.2.0".
int CheckResource::CompareVersions(const std::string& version1, const std::string& version2) {
  auto a = SplitDots(version1), b = SplitDots(version2);
  size_t n = std::max(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    int64_t x = i < a.size() ? VersionPart(a[i]) : 0;
    int64_t y = i < b.size() ? VersionPart(b[i]) : 0;
    if (x != y) return x > y ? 1 : -1;
  }
  return 0;
}

// ---- configuration helpers ----

void CheckResource::ReSetABPath() {
  // Built from mABPath, which has no suffix, so repeated calls do not append the suffix twice.
  statics().ABPath = mABPath + AppConstants::GetAndroidHotResPlusPath();
}

std::string CheckResource::GetGameServer() {
  // An override wins over both the manifest's list and the built-in default.
  if (!statics().gameServerOverride.empty()) return statics().gameServerOverride;
  if (GameServer.empty())
    GameServer = {AppConstants::DefaultPublicServer(), AppConstants::DefaultPublicServer()};
  // A list shorter than the mode needs falls back to its last entry (manifests with fewer than two
  // are refused, so this only guards lists set by hand).
  size_t index = AppConstants::IsDebugBuildMode() ? 0 : 1;
  // The list cannot be empty here because of the fill above, so size() - 1 does not wrap. With a
  // single entry and index 1, min(1, 0) picks entry 0.
  return GameServer[std::min(index, GameServer.size() - 1)];
}

bool CheckResource::IsPreviewMode() {
  const std::string& server = AppConstants::DefaultPublicServer();
  // The length test must come first: for a shorter address size() - 5 would wrap round and compare
  // would throw.
  return server.size() >= 5 && server.compare(server.size() - 5, 5, "11118") == 0;
}

std::string CheckResource::GetQDCodeBySource() {
  std::string code = ChannelCode();
  int value = 0;
  auto res = std::from_chars(code.data(), code.data() + code.size(), value);
  // The whole code must be a number. The check on res.ptr refuses "12a", which from_chars alone
  // would accept as 12, and an empty code fails with an error.
  if (res.ec != std::errc() || res.ptr != code.data() + code.size()) return "0";
  return value >= 1 && value <= 100 ? "1" : "0";
}

// ---- the check ----

void CheckResource::SetDebugText(const std::string& str) {
  if (engine::Text* text = statics().text_Debug.get()) text->SetText(str);
}

// The argument is a step in hundredths of the bar, not a position: SetProgress(25) moves the bar
// on by 0.25 from wherever it stands. Callers that know a position must pass the difference.
void CheckResource::SetProgress(float progress) {
  if (engine::Slider* bar = statics().bar.get()) bar->SetValue(bar->value() + progress / 100.0f);
}

// Needs the archive's bytes in LocalFileData, so it runs after the files are verified or
// downloaded. Each failure is logged and skips only the archive or script concerned; the check
// itself goes on.
void CheckResource::UnpackScripts(const std::string& name) {
  Statics& s = statics();
  std::string key = engine::AsciiLower(name);
  auto it = s.LocalFileData.find(key);
  if (it == s.LocalFileData.end() || !it->second) {
    engine::LogError("ln_update script archive " + name + " has no bytes; its scripts are missing");
    return;
  }
  // The table then holds the decoded archive, as the bundle layer expects it.
  engine::Bytes decoded = DecodeScriptArchive(it->second);
  // The encoded bytes are replaced before the bundle is opened, so the table keeps the decoded
  // form even if opening then fails.
  it->second = decoded;
  std::string error;
  auto bundle = engine::AssetBundle::LoadFromMemory(decoded, name, &error);
  if (!bundle) {
    engine::LogError("ln_update script archive " + name + " does not open as a bundle (" + error +
                     "); its scripts are missing");
    return;
  }
  for (const auto& entry : bundle->entries()) {
    if (entry.type != engine::AssetType::TextAsset) continue;
    // Archives are unpacked in manifest order, so for a script name found in two of them the
    // archive listed earlier wins.
    if (s.LuaFileData.count(entry.name)) {
      engine::LogWarning("ln_update script " + entry.name + " found again in " + name +
                         "; the first is kept");
      continue;
    }
    std::string loadError;
    auto asset = engine::AssetCast<engine::TextAsset>(
        bundle->LoadAsset(entry.name, engine::AssetType::TextAsset, &loadError));
    if (!asset) {
      engine::LogError("ln_update script " + entry.name + " in " + name + " cannot be read: " + loadError);
      continue;
    }
    s.LuaFileData[entry.name] = asset->bytes();
  }
  // The move comes last because the loop above still reads its entries and assets through
  // `bundle`.
  s.scriptBundles.push_back(std::move(bundle));
}

engine::Task CheckResource::ResourceCheck(engine::Text* text_Debug, engine::Slider* bar) {
  const std::string path2 = PrepareCheck(text_Debug, bar);
  co_await ReadPackagedVersion();
  std::optional<VersionManifest> manifest;
  co_await FetchManifest(path2, manifest);
  // FetchManifest returns only with an accepted manifest, so the dereference holds. ReadManifest
  // also clears breakInitGame, so it has to run before the package test below can set it.
  ReadManifest(*manifest);
  if (NeedsNewPackage(*manifest)) {
    breakInitGame = true;
    // The package download is started, not awaited. It runs on by itself while this coroutine ends
    // at the breakInitGame test below, before any game file is checked or the server list
    // replaced.
    StartCoroutine(InstallApk(apk1));
    co_await engine::NextFrame();
  }
  statics().rcode = manifest->code;
  if (breakInitGame) co_return;
  GameServer = manifest->server;
  SetDebugText("加载中");
  co_await ClassifyOnDemand(*manifest);
  co_await VerifyFiles(*manifest);
  PlanDownloads(*manifest);
  co_await DownloadFiles(*manifest);
  co_await UnpackAllScripts(*manifest);
  FinishCheck();
}

// Fills the statics the later steps rely on and returns the bare base address, which FetchManifest
// needs to reset the endpoints after a failure. A manager that cannot be registered is only logged
// here; FinishCheck tests for it again.
std::string CheckResource::PrepareCheck(engine::Text* text_Debug, engine::Slider* bar) {
  Statics& s = statics();
  const std::string path2 = AppConstants::GetHotUpdateUrl();
  s.text_Debug = text_Debug;
  s.bar = bar;
  try {
    AppFacade::Instance().AddManager<ResourceManager>("ResourceManager");
  } catch (const std::exception& e) {
    engine::LogError(std::string("ln_update cannot register the resource manager: ") + e.what());
  }
  s.EngineVersion = engine::AndroidHost::Current().versionName();
  s.assetFolder = engine::Paths::Current().persistentDataPath().string();
  ResetEndpoints(path2);
  engine::LogInfo("lnt0 CheckResource start jump hutupdate on android!");
  engine::LogInfo("ln_update CheckResource jumped hutupdate on android!");
  s.LocalResVer = engine::Preferences::Current().GetString("ResourceVer");
  engine::LogInfo("ln_update ResourceCheck LocalResVer:" + s.LocalResVer);
  return path2;
}

void CheckResource::ResetEndpoints(const std::string& path2) {
  Statics& s = statics();
  // mABPath and currentPath keep the bare base address; only ABPath gets the suffix on the next
  // line. Requests are built from ABPath.
  s.currentPath = mABPath = s.ABPath = path2;
  s.ABPath += AppConstants::GetAndroidHotResPlusPath();
}

engine::Task CheckResource::ReadPackagedVersion() {
  Statics& s = statics();
  // The package's version is read only when the preferences gave none, so a stored version takes
  // precedence over the packaged one.
  if (s.LocalResVer.empty()) {
    const std::string packaged = "datas/version.json";
    const std::string shown = (engine::Paths::Current().packagePath() / packaged).string();
    if (AndroidAssets::FileExists(packaged)) {
      engine::Bytes text = AndroidAssets::ReadAllBytes(packaged);
      co_await engine::NextFrame();
      if (text) {
        if (auto code = VersionManifest::ReadCode(text->view())) {
          s.LocalResVer = *code;
          engine::LogInfo("ln_update local ResVer:" + s.LocalResVer);
          engine::Preferences& prefs = engine::Preferences::Current();
          prefs.SetString("ResVer", s.LocalResVer + "." + ChannelCode());
          prefs.Save();
        } else {
          engine::LogError("ln_update " + shown + " has no text \"code\"; it is ignored");
        }
      }
    } else {
      engine::LogInfo("ln_update datas/version.json is not found at:" + shown);
    }
  }
  engine::LogInfo("ln_update Application Identifier: " + engine::AndroidHost::Current().packageName());
  engine::LogInfo("ln_update LocalResVer: " + s.LocalResVer);
}

// Does the parse and the path checks in one go, without yielding frames. It has no signature or
// sequence check; those are in FetchManifest.
std::optional<VersionManifest> CheckResource::AcceptManifest(const std::string& json, std::string* fault) {
  std::optional<VersionManifest> manifest = VersionManifest::Parse(json, fault);
  if (!manifest) return std::nullopt;
  size_t next = 0;
  // With an unlimited budget a false result can only mean a refused name, which is marked by next
  // == SIZE_MAX.
  while (!CheckManifestPaths(*manifest, next, SIZE_MAX, fault))
    if (next == SIZE_MAX) return std::nullopt;
  return manifest;
}

// A resumable check with three outcomes: true when every name has passed; false with `next` at the
// entry to resume from when the budget is spent; false with `next` at SIZE_MAX and `fault` set
// when a name is refused. With 1000 names and a budget of 512, the first call returns false with
// next at 512, and the second returns true.
bool CheckResource::CheckManifestPaths(const VersionManifest& manifest, size_t& next, size_t budget,
                                       std::string* fault) {
  // Every name must stay inside the data directory, symbolic links included.
  const size_t total = manifest.file.size() + manifest.fileserver.size();
  for (size_t done = 0; next < total && done < budget; ++next, ++done) {
    // `next` counts through both lists as if they were joined: with 3 entries in `file`, index 4
    // is fileserver[1].
    const ManifestEntry& e =
        next < manifest.file.size() ? manifest.file[next] : manifest.fileserver[next - manifest.file.size()];
    std::string why;
    if (!DataPath(e.name, &why)) {
      *fault = "name \"" + e.name + "\" is refused: " + why;
      next = SIZE_MAX;
      return false;
    }
  }
  return next >= total;
}

// An empty result means there is no key at all, which FetchManifest treats as unsigned content. A
// key set in the build wins over the package's file.
std::string CheckResource::ContentKey(std::string* fault) {
  const std::string built = AppConstants::settings().manifestPublicKey;
  if (!built.empty()) return built;
  if (!AndroidAssets::FileExists(kContentKeyFile)) return {};
  engine::Bytes text = AndroidAssets::ReadAllBytes(kContentKeyFile);
  // A key file that exists but cannot be read becomes an empty key and fails the check below. It
  // is thus refused, not mistaken for a package without a key.
  std::string key(text ? text->view() : std::string_view());
  while (!key.empty() && std::isspace(static_cast<unsigned char>(key.back()))) key.pop_back();
  bool hex = key.size() == 64;
  for (char c : key) hex = hex && std::isxdigit(static_cast<unsigned char>(c));
  if (!hex) {
    if (fault) *fault = std::string("the package's ") + kContentKeyFile + " is not 64 hexadecimal digits";
    return "-";  // no key verifies against this: every manifest is refused
  }
  return key;
}

// Returns only once `manifest` holds an accepted release; every fault leads to a three-second
// countdown and another try. The tests run from the raw text inwards: signature, parse, sequence
// number, then names. `path2` must be the address without the suffix, since each failure rebuilds
// the endpoints from it.
engine::Task CheckResource::FetchManifest(const std::string& path2,
                                          std::optional<VersionManifest>& manifest) {
  Statics& s = statics();
  engine::HttpClient& http = engine::CurrentState<engine::HttpClient>("CheckResource::FetchManifest");
  std::string keyFault;
  // The key is read once, before the loop, so a malformed key file makes every attempt fail in the
  // same way.
  const std::string publicKey = ContentKey(&keyFault);
  const bool allowUnsigned = AppConstants::settings().allowUnsignedContent == "true";
  while (true) {
    engine::LogInfo("ln_update try once ABPath:" + s.ABPath);
    engine::HttpOptions manifestLimits;
    manifestLimits.maxBytes = kManifestMaxBytes;  // version.json lists no size of its own
    auto request = http.Get(s.ABPath + "/version.json", manifestLimits);
    co_await engine::WaitUntil([&] { return request->isDone(); });
    std::string fault = request->error();
    if (fault.empty()) {
      remoteVersionJSON = request->text();
      // The key fault is tested first, so the "-" that ContentKey returns with it is not used for
      // a signature check.
      if (!keyFault.empty()) {
        fault = keyFault;
      } else if (!publicKey.empty()) {
        engine::HttpOptions sigLimits;
        sigLimits.maxBytes = kSignatureMaxBytes;
        auto sig = http.Get(s.ABPath + "/version.json.sig", sigLimits);
        co_await engine::WaitUntil([&] { return sig->isDone(); });
        std::string why;
        if (!sig->error().empty())
          fault = "version.json.sig: " + sig->error();
        else if (!VerifyManifestSignature(publicKey, remoteVersionJSON, sig->text(), &why))
          fault = why;
      } else if (!allowUnsigned) {
        fault =
            "unsigned content refused: neither the build nor the package carries a content key "
            "(allowUnsignedContent serves development servers only)";
      }
    }
    if (fault.empty()) {
      engine::LogInfo("ln_update remoteVersionJSON:" + remoteVersionJSON);
      // Parsing waits until the signature has been verified over the exact text received, so with
      // a key in place no field of an unverified manifest is used.
      manifest = VersionManifest::Parse(remoteVersionJSON, &fault);
      // A signed release older than the last one accepted is a replay; a deliberate roll-back is
      // signed anew, with a newer sequence number.
      const int64_t last = LastContentSeq();
      // An equal number passes, so the same release can be fetched again at each start. With 7
      // stored, 6 is refused, while 7 and 8 are accepted. Without a key the number is not
      // compared.
      if (manifest && !publicKey.empty() && manifest->seq < last) {
        fault = "replayed release refused: \"seq\" " + std::to_string(manifest->seq) +
                " is older than the installed release's " + std::to_string(last);
        manifest.reset();
      }
      // The names' checks on disk, a share of them a frame.
      for (size_t next = 0; manifest && !CheckManifestPaths(*manifest, next, kEntriesPerFrame, &fault);) {
        // Clearing the manifest ends the loop through its condition, and the fault set by
        // CheckManifestPaths is then logged below.
        if (next == SIZE_MAX)
          manifest.reset();
        else
          co_await engine::NextFrame();
      }
      if (manifest) {
        // The number is stored only after the names have passed too, so a refused release does not
        // raise the limit. It is stored before any file is downloaded; an interrupted update can
        // still resume because an equal number is accepted.
        if (!publicKey.empty() && manifest->seq > last) {
          engine::Preferences& prefs = engine::Preferences::Current();
          prefs.SetString(kContentSeqPreference, std::to_string(manifest->seq));
          prefs.Save();
        }
        co_return;
      }
    }
    engine::LogError("ln_update version.json refused: " + fault);
    ResetEndpoints(path2);
    engine::LogInfo("ln_update try again ABPath:" + s.ABPath);
    for (int n = 3; n > 0; --n) {
      SetDebugText("检测版本信息失败，" + std::to_string(n) + "秒后重试。");
      co_await engine::WaitForSeconds(1);
    }
  }
}

int64_t CheckResource::LastContentSeq() {
  std::string text = engine::Preferences::Current().GetString(kContentSeqPreference);
  int64_t value = 0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), value);
  // A missing, unreadable or negative stored value counts as 0, the state before any signed
  // release was accepted.
  return res.ec == std::errc() && value > 0 ? value : 0;
}

void CheckResource::ReadManifest(const VersionManifest& manifest) {
  engine::LogInfo("ln_update final ABPath:" + statics().ABPath);
  apk1 = manifest.apk1;
  apk2 = manifest.apk2;
  serverscode = manifest.scode;
  vcode = manifest.engine.value_or("");
  breakInitGame = false;
  engine::LogInfo("ln_update EngineVersion ======== :" + statics().EngineVersion);
  engine::LogInfo("ln_update vcode ======== :" + vcode);
  engine::LogInfo("ln_update serverscode ======== :" + serverscode);
}

// True only when the manifest asks for a strictly newer engine: "1.10.0" against an installed
// "1.9.3" is true, equal versions are not. A manifest without an engine version does not ask for a
// package, and the local-server setting switches the test off.
bool CheckResource::NeedsNewPackage(const VersionManifest& manifest) {
  return !AppConstants::statics().DefaultCfgIsUseLocalServer && manifest.engine &&
         CompareVersions(*manifest.engine, statics().EngineVersion) > 0;
}

// Files in `fileserver` are not downloaded by this check, only recorded. Afterwards each has an
// entry in onDemandFiles and in LocalFileData, where null bytes mean that no verified copy is at
// hand; serverfilesize gets the size of just those.
engine::Task CheckResource::ClassifyOnDemand(const VersionManifest& manifest) {
  Statics& s = statics();
  size_t inFrame = 0;
  for (const ManifestEntry& e : manifest.fileserver) {
    // Entry 513 waits for the next frame and counts as that frame's first, hence the reset to 1
    // and not 0.
    if (++inFrame > kEntriesPerFrame) {
      inFrame = 1;
      co_await engine::NextFrame();
    }
    const std::string key = engine::AsciiLower(e.name);
    s.onDemandFiles[key] = {static_cast<uint64_t>(e.size), e.md5};
    std::string error;
    auto path = DataPath(e.name, &error);
    engine::Bytes bytes;
    std::error_code ec;
    if (path && fs::exists(*path, ec)) {
      bytes = MapIfFile(path);
    } else if (allResource && AndroidAssets::FileExists("Serverdatas/" + e.name)) {
      bytes = AndroidAssets::ReadAllBytes("Serverdatas/" + e.name);
    }
    if (bytes) {
      // Small files are checked within this frame; a big one on a worker while frames go on.
      std::string digest;
      co_await HashOf(bytes, digest);
      // A copy with the wrong digest is treated like a missing one.
      if (digest != e.md5) bytes = nullptr;
    }
    s.LocalFileData[key] = bytes;
    if (!bytes) s.serverfilesize[key] = static_cast<float>(e.size);
  }
}

// Tries the data directory first, then the package. On return, non-null `bytes` match the
// manifest's digest. Test `bytes` and not `digest`, which may still hold the digest of a rejected
// copy.
engine::Task CheckResource::FindVerifiedCopy(const ManifestEntry& e, engine::Bytes& bytes,
                                             std::string& digest) {
  std::string error;
  bytes = MapIfFile(DataPath(e.name, &error));
  // Remembered because `bytes` is cleared on a mismatch; the log text below depends on whether
  // there was a disk copy at all.
  const bool diskCopy = bytes != nullptr;
  if (bytes) {
    co_await HashOf(bytes, digest);
    if (digest != e.md5) bytes = nullptr;
  }
  if (!bytes && AndroidAssets::FileExists("datas/" + e.name)) {
    bytes = AndroidAssets::ReadAllBytes("datas/" + e.name);
    if (bytes) co_await HashOf(bytes, digest);
    if (bytes && digest != e.md5) {
      bytes = nullptr;
      engine::LogInfo((diskCopy ? "ln_update localABPath4:" : "ln_update localABPath3:") + e.name);
    }
  }
}

engine::Task CheckResource::VerifyFiles(const VersionManifest& manifest) {
  Statics& s = statics();
  const size_t count = manifest.file.size();
  for (const ManifestEntry& e : manifest.file) {
    engine::Bytes bytes;
    std::string digest;
    co_await FindVerifiedCopy(e, bytes, digest);
    if (bytes) {
      // The two tables use different keys: lower case for the bytes, the manifest's exact spelling
      // for the digest. Look-ups elsewhere must follow the same rule.
      s.LocalFileData[engine::AsciiLower(e.name)] = bytes;
      s.LocalFileMD5[e.name] = digest;
    }
    // Each file adds an equal part of the first share of the bar, whatever its size. The division
    // is reached only inside the loop, so `count` is at least 1.
    SetProgress(ProgressRatio[0] / static_cast<float>(count));
    co_await engine::WaitForFixedUpdate();
  }
}

void CheckResource::PlanDownloads(const VersionManifest& manifest) {
  Statics& s = statics();
  needDownloadSize = 0;
  for (const ManifestEntry& e : manifest.file)
    if (!s.LocalFileMD5.count(e.name)) needDownloadSize += static_cast<float>(e.size);
  alreadyDownloadSize = 0;
  engine::LogInfo("ln_update needDownloadSize:" + FloatText(needDownloadSize));
  // With nothing to fetch, the download's whole share of the bar is added at once, since
  // StoreDownload will not run to add it piece by piece.
  if (needDownloadSize > 0)
    SetDebugText("更新数据: 0 / " + FormatMB(needDownloadSize) + "MB");
  else
    SetProgress(ProgressRatio[1]);
  ReSetABPath();
}

// Verified downloads on their way to disk: written on worker threads so the disk's flushes overlap
// the next transfer, a few writes at most in flight, the results taken on the main thread.
class CheckResource::DiskWrites {
 public:
  static constexpr size_t kMaxWrites = 4;

  void Start(const std::string& name, const fs::path& path, const engine::Bytes& bytes, float total) {
    // A worker may finish the write before its entry is in the map. That does no harm: results are
    // taken only by Collect, which runs later on this same thread.
    m_Writes[m_Writer.Write(path, bytes)] = {name, path, bytes->size(), total};
  }
  size_t pending() const { return m_Writer.pending(); }

  // Logs each finished write; the table then holds the written file mapped, so the content is not
  // kept twice (on disk and in anonymous memory).
  void Collect() {
    for (const auto& done : m_Writer.TakeFinished()) {
      auto it = m_Writes.find(done.id);
      if (it == m_Writes.end()) continue;
      const Pending& w = it->second;
      if (!done.ok) {
        // The verified bytes serve this run; the next start downloads the file again.
        engine::LogError("ln_update cannot write " + w.name + ": " + done.error);
      } else {
        engine::LogInfo("写入下载文件:" + w.name + " size:" + std::to_string(w.length) +
                        " total:" + FloatText(w.total));
        // If the mapping fails or has another length, the table keeps the downloaded bytes.
        if (engine::Bytes mapped = engine::MapFile(w.path); mapped && mapped->size() == w.length)
          statics().LocalFileData[engine::AsciiLower(w.name)] = mapped;
      }
      // `w` refers into this entry, so the erase has to come after its last use.
      m_Writes.erase(it);
    }
  }

  // Waits, frame by frame, until fewer than `limit` writes are in flight.
  engine::Task WaitBelow(size_t limit) {
    Collect();
    // pending() also counts finished writes whose result has not been taken, so the loop ends only
    // because Collect runs in it. A limit of 4 leaves at most 3 in flight, making room for one
    // more; a limit of 1 waits for all of them.
    while (pending() >= limit) {
      co_await engine::NextFrame();
      Collect();
    }
  }

 private:
  struct Pending {
    std::string name;
    fs::path path;
    size_t length;
    float total;
  };
  std::unordered_map<uint64_t, Pending> m_Writes;
  BackgroundWriter m_Writer;
};

engine::Task CheckResource::DownloadFiles(const VersionManifest& manifest) {
  DiskWrites writes;
  for (const ManifestEntry& e : manifest.file) {
    // StoreDownload adds each finished file to this table, so a name listed twice is fetched once.
    if (statics().LocalFileMD5.count(e.name)) continue;
    co_await writes.WaitBelow(DiskWrites::kMaxWrites);
    co_await DownloadFile(e, writes);
  }
  // Every download is on disk before the scripts are unpacked.
  co_await writes.WaitBelow(1);
}

// Returns only when the body matches the listed digest and has been passed to StoreDownload. Each
// retry requests the whole file again.
engine::Task CheckResource::DownloadFile(const ManifestEntry& e, DiskWrites& writes) {
  Statics& s = statics();
  engine::App& app = engine::CurrentApp("CheckResource::DownloadFile");
  engine::HttpClient& http = app.Get<engine::HttpClient>();
  const std::string remoteName = e.name;
  // The body is bounded by the listed size (a size of 0 allows one byte, which the digest refuses).
  engine::HttpOptions limits;
  limits.maxBytes = std::max<uint64_t>(1, static_cast<uint64_t>(e.size));
  while (true) {
    // Only the request uses the encoded path; the tables, log and disk keep the plain name.
    auto request = http.Get(s.ABPath + "/" + engine::UrlEncodePath(remoteName), limits);
    engine::LogInfo("异步下载文件:" + s.ABPath + "/" + remoteName);
    // Completion is noticed in the frame it happens; the text follows every 0.1 s.
    double lastText = -1;
    while (!request->isDone()) {
      double now = app.time().time;
      // The starting value of -1 makes the first pass show the text at once.
      if (lastText < 0 || now - lastText >= 0.1) {
        lastText = now;
        SetDebugText(
            "更新数据: " + FormatMB(alreadyDownloadSize + request->progress() * static_cast<float>(e.size)) +
            " / " + FormatMB(needDownloadSize) + "MB");
      }
      co_await engine::NextFrame();
      // Collecting during the transfer lets earlier files swap their in-memory bytes for the
      // mapped file without waiting for this download to end.
      writes.Collect();
    }
    std::string fault = request->error();
    engine::Bytes downloadBytes = request->bytes();
    std::string digest;
    if (fault.empty()) {
      co_await HashOf(downloadBytes, digest);
      if (digest != e.md5) fault = "文件校验失败";
    }
    if (fault.empty()) {
      // An accepted body can still be null, and StoreDownload dereferences it, so null becomes an
      // empty buffer here.
      StoreDownload(remoteName, downloadBytes ? downloadBytes : engine::MakeBytes(std::string()), digest,
                    writes);
      co_return;
    }
    engine::LogError("ln_update download of " + remoteName + " failed: " + fault);
    for (int n = 3; n > 0; --n) {
      SetDebugText("更新文件:" + remoteName + " 失败（" + fault + "），" + std::to_string(n) + "秒后重试。");
      co_await engine::WaitForSeconds(1);
      writes.Collect();
    }
  }
}

void CheckResource::StoreDownload(const std::string& remoteName, const engine::Bytes& bytes,
                                  const std::string& digest, DiskWrites& writes) {
  Statics& s = statics();
  const size_t length = bytes->size();
  alreadyDownloadSize += static_cast<float>(length);
  std::string error;
  if (auto path = DataPath(remoteName, &error))
    writes.Start(remoteName, *path, bytes, alreadyDownloadSize);
  else
    engine::LogError("ln_update cannot write " + remoteName + ": " + error);
  // The bytes are usable at once, before the disk write ends, and also when the path was refused;
  // Collect later replaces them with the mapped file.
  s.LocalFileData[engine::AsciiLower(remoteName)] = bytes;
  s.LocalFileMD5[remoteName] = digest;
  // The step is weighted by size: 2 MB out of 8 MB needed moves the bar by a quarter of the
  // download's share.
  SetProgress(ProgressRatio[1] * static_cast<float>(length) / needDownloadSize);
}

engine::Task CheckResource::UnpackAllScripts(const VersionManifest& manifest) {
  SetDebugText("加载中");
  const size_t count = manifest.file.size();
  for (const ManifestEntry& e : manifest.file) {
    // Entries that are not script archives are passed over but still move the bar, so the steps
    // add up to the full share.
    if (IsScriptArchiveName(e.name)) UnpackScripts(e.name);
    SetProgress(ProgressRatio[2] / static_cast<float>(count));
    co_await engine::WaitForFixedUpdate();
  }
}

void CheckResource::FinishCheck() {
  Statics& s = statics();
  SetProgress(ProgressRatio[3]);
  // The preference is rewritten only when the release differs from the version known at the start,
  // or when none was known.
  if (s.LocalResVer.empty() || s.LocalResVer != s.rcode) {
    engine::LogInfo("ln_update remote ResVer:" + s.rcode);
    engine::Preferences& prefs = engine::Preferences::Current();
    prefs.SetString("ResVer", s.rcode + "." + ChannelCode());
    prefs.Save();
  }
  engine::LogInfo("ln_update =====开始初始化======");
  // The manager is null when its registration in PrepareCheck failed; this is where that earlier
  // failure takes effect.
  if (ResourceManager* manager = AppFacade::resourceManager()) {
    manager->Initialize("datas");
    // The hot update's confirmation that the bundle manifest is loaded.
    if (BundleManager::statics().manifest) engine::LogInfo("ln_update Initialize OK!!!");
  } else
    engine::LogError("ln_update no resource manager to initialise");
}

// ResourceCheck does not await this coroutine, so the address is taken by value: the copy lives in
// the coroutine itself and can be replaced by apk2 after a failure.
engine::Task CheckResource::InstallApk(std::string url) {
  engine::App& app = engine::CurrentApp("CheckResource::InstallApk");
  engine::HttpClient& http = app.Get<engine::HttpClient>();
  engine::HttpOptions limits;
  limits.maxBytes = kPackageMaxBytes;
  limits.totalTimeout = kPackageDeadline;
  // Each failed attempt starts the next on "apk2" after a pause that doubles up to a minute; a loop
  // rather than nested tasks, so endless failures do not pile up. A fault is logged when it differs
  // from the one before, so a server that keeps failing alike leaves one line.
  double pause = kPackageRetryPause;
  std::string lastLogged;
  while (true) {
    SetDebugText("正在下载APK");
    engine::LogInfo("url:" + url);
    float p = 0;
    std::string fault;
    engine::HttpRequestPtr request;
    // Only web addresses: a manifest must not make the shell copy a local file as the package.
    if (engine::IsWebUrl(url)) {
      request = http.Get(url, limits);
      while (!request->isDone()) {
        float progress = request->progress();
        engine::LogInfo(FloatText(progress));
        // SetProgress takes steps, so only the change since the last frame is passed: going from
        // 0.25 to 0.30 adds 5.
        SetProgress(progress * 100 - p);
        p = progress * 100;
        co_await engine::WaitForEndOfFrame();
      }
      fault = request->error();
    } else {
      fault = "not an http or https address: " + url;
    }
    if (!fault.empty()) {
      if (fault != lastLogged) engine::LogInfo("error:" + fault);
      lastLogged = fault;
      SetDebugText(fault);
      // The first attempt uses the address passed in; every later one uses apk2.
      url = apk2;
      co_await engine::WaitForSeconds(static_cast<float>(pause));
      pause = std::min(pause * 2, kPackageRetryPauseMax);
      continue;
    }
    SetDebugText("下载完毕，准备安装APK");
    try {
      fs::path file = engine::Paths::Current().persistentDataPath() / "rpg.apk";
      std::string error;
      if (!engine::WriteFileAtomic(
              file, request->bytes() ? request->bytes() : engine::MakeBytes(std::string()), &error))
        throw std::runtime_error(error);
      engine::AndroidActivity* activity = engine::AndroidHost::Current().currentActivity();
      // Caught just below together with a failed file write: the reason is logged and the
      // coroutine ends. Only download faults lead to another attempt.
      if (!activity) throw std::runtime_error("no Android activity to install the package");
      activity->Call("InstallApk", {engine::AndroidArg(file.string())});
    } catch (const std::exception& e) {
      engine::LogError(e.what());
    }
    co_return;
  }
}

}  // namespace shoal
