#pragma once
// The hot update: the version manifest, the in-memory file tables, the resource check that runs on
// every start, and the application package update.
//
// The product keeps the file tables and endpoints in statics of this class. Here they live in the
// content store of the App (core/ContentStore.h); the static accessors reach it.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/ContentStore.h"
#include "core/Digest.h"
#include "engine/core/Object.h"
#include "engine/io/Bytes.h"
#include "engine/scene/Component.h"
#include "engine/tasks/Task.h"

namespace engine {
class Text;
class Slider;
class AssetBundle;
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
  static void AddlocalCache(const std::string& remoteName, const engine::Bytes& downloadBytes) {
    statics().AddlocalCache(remoteName, downloadBytes);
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

  // Percent of the bar for verifying, downloading, unpacking and the final step.
  static constexpr float ProgressRatio[4] = {50, 30, 10, 10};

  // Decodes the script archive `name` held in LocalFileData and adds its scripts to LuaFileData:
  // a script already there keeps its first bytes (the second is logged); bytes that do not open as
  // a bundle leave that archive's scripts missing, with an error in the log.
  static void UnpackScripts(const std::string& name);

  // ---- the check ----
  // Stepwise; the caller awaits it and then reads breakInitGame.
  engine::Task ResourceCheck(engine::Text* text_Debug, engine::Slider* bar);
  engine::Task InstallApk(std::string url);
  void SetDebugText(const std::string& str);
  void SetProgress(float progress);

  std::string mABPath;
  std::vector<std::string> GameServer;
  std::string vcode = "v";
  std::string serverscode;
  std::string apk1, apk2;
  std::string remoteVersionJSON;
  bool breakInitGame = false;
  bool allResource = false;
};

}  // namespace shoal
