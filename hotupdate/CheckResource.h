#pragma once
// The hot update: the version manifest, the in-memory file tables, the resource check that runs on
// every start, and the application package update.
//
// The product keeps the file tables and endpoints in statics. Here they live in one
// CheckResource::Statics per App; the static accessors reach the app current on the calling thread.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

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

// Lower-case manifest file name -> verified bytes; a null value is an on-demand file not yet on the device.
using FileTable = std::unordered_map<std::string, engine::Bytes>;

class CheckResource : public engine::Component {
 public:
  const char* TypeName() const override { return "CheckResource"; }

  struct Statics {
    // Endpoints.
    std::string currentPath;
    std::string ABPath;
    // File tables.
    FileTable LocalFileData;
    std::unordered_map<std::string, std::string> LocalFileMD5;   // name as in the manifest -> digest
    std::unordered_map<std::string, engine::Bytes> LuaFileData;  // "module.name.lua" -> script bytes
    std::unordered_map<std::string, float> serverfilesize;       // lower-case name -> bytes
    std::unordered_map<std::string, float> serverCacheProgress;  // lower-case name -> 0..1
    float needserverfilesize = 0;
    float alreadyserverfilesize = 0;
    std::vector<std::string> localCache;
    std::string rcode, LocalResVer, EngineVersion, assetFolder;
    // The loading screen's status line and bar, handed over by the start-up component.
    engine::Ref<engine::Text> text_Debug;
    engine::Ref<engine::Slider> bar;
    // The opened script archives stay loaded: LuaFileData shares their bytes.
    std::vector<std::shared_ptr<engine::AssetBundle>> scriptBundles;
  };
  static Statics& statics();

  static FileTable& LocalFileData() { return statics().LocalFileData; }
  static std::unordered_map<std::string, engine::Bytes>& LuaFileData() { return statics().LuaFileData; }

  // ---- manifest helpers ----
  static int CompareVersions(const std::string& version1, const std::string& version2);
  static std::string MD5(const uint8_t* data, size_t size);
  static std::string MD5(const engine::Bytes& data);

  // ---- on-demand operations ----
  static void AddlocalCache(const std::string& remoteName, const engine::Bytes& downloadBytes);
  static void GetNeedDownloadSize(const std::string& remoteName);
  static void SetUpdateText(const std::string& remoteName, float progress);
  static void StepDownloadComp();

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
