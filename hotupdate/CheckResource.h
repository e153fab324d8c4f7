#pragma once
// The hot update: the version manifest, the in-memory file tables, the resource check that runs on
// every start, and the application package update.
//
// The product keeps the file tables and endpoints in statics of this class. Here they live in the
// content store of the App (core/ContentStore.h); the static accessors reach it.
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/ContentStore.h"
#include "core/Digest.h"
#include "engine/core/Object.h"
#include "engine/io/Bytes.h"
#include "engine/scene/Component.h"
#include "engine/tasks/Task.h"
#include "hotupdate/VersionManifest.h"

namespace engine {
class Text;
class Slider;
}  // namespace engine

namespace shoal {

class CheckResource : public engine::Component {
 public:
  const char* TypeName() const override { return "CheckResource"; }

  // The file tables and endpoints live in the content store, which the loaders below read.
  using Statics = ContentStore;
  static Statics& statics() { return ContentStore::Current(); }

  static FileTable& LocalFileData() { return statics().LocalFileData; }
  static std::unordered_map<std::string, engine::Bytes>& LuaFileData() { return statics().LuaFileData; }

  // ---- manifest helpers ----
  static int CompareVersions(const std::string& version1, const std::string& version2);
  static std::string MD5(const uint8_t* data, size_t size) { return MD5Hex(data, size); }
  static std::string MD5(const engine::Bytes& data) { return MD5Hex(data); }

  // ---- on-demand operations ----
  static bool AddlocalCache(const std::string& remoteName, const engine::Bytes& downloadBytes,
                            std::string* error = nullptr) {
    return statics().AddlocalCache(remoteName, downloadBytes, error);
  }
  static void GetNeedDownloadSize(const std::string& remoteName) {
    statics().GetNeedDownloadSize(remoteName);
  }
  static void SetUpdateText(const std::string& remoteName, float progress) {
    statics().SetUpdateText(remoteName, progress);
  }
  static void StepDownloadComp() { statics().StepDownloadComp(); }

  // ---- configuration helpers and endpoints ----
  void ReSetABPath();
  std::string GetGameServer();
  static bool IsPreviewMode();
  std::string GetQDCodeBySource();
  std::unordered_map<std::string, engine::Bytes>& GetLuaFileData() { return LuaFileData(); }

  // Download limits of the check (docs/reliability.md): version.json and its signature list no size
  // of their own, so they get caps of their own; the package is bounded by a cap and a deadline;
  // failed package downloads pause before the next attempt, doubling from 1 s up to 60 s.
  static constexpr uint64_t kManifestMaxBytes = 32ull << 20;
  static constexpr uint64_t kSignatureMaxBytes = 1024;
  static constexpr uint64_t kPackageMaxBytes = 1ull << 30;
  static constexpr double kPackageDeadline = 3600;
  static constexpr double kPackageRetryPause = 1;
  static constexpr double kPackageRetryPauseMax = 60;

  // Content authentication (docs/reliability.md): version.json must carry a valid Ed25519 signature
  // (version.json.sig) by the build's manifestPublicKey, or else by the key that `shoal pack` wrote
  // into the package as content.pub; a signed release older ("seq") than the last one accepted,
  // kept in the preferences, is refused. Without any key, only the development switch
  // allowUnsignedContent lets an unsigned manifest in.
  static constexpr const char* kContentKeyFile = "content.pub";
  static constexpr const char* kContentSeqPreference = "ContentSeq";
  // The key to check with; empty when there is none; with `fault` set when the package's is damaged.
  static std::string ContentKey(std::string* fault);
  static int64_t LastContentSeq();

  // Percent of the bar for verifying, downloading, unpacking and the final step.
  static constexpr float ProgressRatio[4] = {50, 30, 10, 10};

  // Decodes the script archive `name` held in LocalFileData and adds its scripts to LuaFileData:
  // a script already there keeps its first bytes (the second is logged); bytes that do not open as
  // a bundle leave that archive's scripts missing, with an error in the log.
  static void UnpackScripts(const std::string& name);

  // ---- the check ----
  // Stepwise; the caller awaits it and then reads breakInitGame. It runs the steps below in order.
  engine::Task ResourceCheck(engine::Text* text_Debug, engine::Slider* bar);
  engine::Task InstallApk(std::string url);
  void SetDebugText(const std::string& str);
  void SetProgress(float progress);

  // Preparation: keeps the status line and bar, registers the resource manager, sets the endpoints
  // and reads LocalResVer. Returns the content base URL (`path2`).
  std::string PrepareCheck(engine::Text* text_Debug, engine::Slider* bar);
  // currentPath, mABPath and ABPath from the content base URL, ABPath with the build mode's folder.
  void ResetEndpoints(const std::string& path2);
  // Without a LocalResVer, takes the "code" of the packaged datas/version.json (one frame's wait).
  engine::Task ReadPackagedVersion();
  // Requests version.json (and its signature when a key is configured) until one is accepted,
  // counting down 3 seconds between attempts.
  engine::Task FetchManifest(const std::string& path2, std::optional<VersionManifest>& manifest);
  // The manifest text parsed and checked: valid, and every name inside the data directory (symbolic
  // links included). Nothing, with the reason in `fault`, otherwise.
  static std::optional<VersionManifest> AcceptManifest(const std::string& json, std::string* fault);
  // The on-disk part of that check, resumable: checks up to `budget` names from entry `next` on
  // ("file" then "fileserver"). True once all passed; false with `next` = SIZE_MAX and the reason in
  // `fault` when one is refused; false otherwise (more to check).
  static bool CheckManifestPaths(const VersionManifest& manifest, size_t& next, size_t budget,
                                 std::string* fault);
  // Takes apk1, apk2, scode and engine of the manifest and logs them.
  void ReadManifest(const VersionManifest& manifest);
  // A newer "engine" than the installed package, unless the local game server is in use.
  static bool NeedsNewPackage(const VersionManifest& manifest);
  // The on-demand files: a verified local (or, with allResource, packaged) copy, else their size is
  // noted for a later download. All in one go.
  engine::Task ClassifyOnDemand(const VersionManifest& manifest);
  // The "file" entries, one per physics step: a verified disk copy, else a verified packaged copy.
  engine::Task VerifyFiles(const VersionManifest& manifest);
  // The copy of `e` that matches its digest (disk first, then the package), or null bytes.
  engine::Task FindVerifiedCopy(const ManifestEntry& e, engine::Bytes& bytes, std::string& digest);
  // needDownloadSize over the entries without a verified copy; the first status line or the whole
  // download share of the bar.
  void PlanDownloads(const VersionManifest& manifest);
  // Downloads the entries without a verified copy in manifest order, each until it arrives intact;
  // ends when every one is on disk.
  engine::Task DownloadFiles(const VersionManifest& manifest);
  // Unpacks the script archives, one "file" entry per physics step.
  engine::Task UnpackAllScripts(const VersionManifest& manifest);
  // The last share of the bar, the resource version, the resource manager's start.
  void FinishCheck();

  std::string mABPath;
  std::vector<std::string> GameServer;
  std::string vcode = "v";
  std::string serverscode;
  std::string apk1, apk2;
  std::string remoteVersionJSON;
  bool breakInitGame = false;
  bool allResource = false;
  // The download's working state.
  float needDownloadSize = 0;
  float alreadyDownloadSize = 0;

 private:
  class DiskWrites;
  engine::Task DownloadFile(const ManifestEntry& e, DiskWrites& writes);
  void StoreDownload(const std::string& remoteName, const engine::Bytes& bytes, const std::string& digest,
                     DiskWrites& writes);
};

}  // namespace shoal
