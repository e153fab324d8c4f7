#pragma once
// The content store: what the hot update found and verified, for everything that runs after it.
// The hot update writes it (file tables, script texts, versions, endpoints); the loaders, the
// script loader and the script API read it. Scripts and callers keep seeing it under the names of
// CheckResource (CheckResource.LocalFileData, LuaFileData, ...), which forward here.
//
// One store per App; Current() reaches the app current on the calling thread.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/Object.h"
#include "engine/io/Bytes.h"

namespace engine {
class Text;
class Slider;
class AssetBundle;
}  // namespace engine

namespace shoal {

// Lower-case manifest file name -> verified bytes; a null value is an on-demand file not yet on the device.
using FileTable = std::unordered_map<std::string, engine::Bytes>;

struct ContentStore {
  static ContentStore& Current();

  // Endpoints.
  std::string currentPath;  // content server folder of the channel
  std::string ABPath;       // currentPath and the build mode's platform folder
  // File tables.
  FileTable LocalFileData;
  std::unordered_map<std::string, std::string> LocalFileMD5;   // name as in the manifest -> digest
  std::unordered_map<std::string, engine::Bytes> LuaFileData;  // "module.name.lua" -> script bytes
  std::unordered_map<std::string, float> serverfilesize;       // lower-case name -> bytes
  std::unordered_map<std::string, float> serverCacheProgress;  // lower-case name -> 0..1
  // Every on-demand file of the manifest, whether on the device or not: its listed size and digest,
  // which a download of it must match before it is stored.
  struct OnDemandFile {
    uint64_t size = 0;
    std::string md5;
  };
  std::unordered_map<std::string, OnDemandFile> onDemandFiles;  // lower-case name
  float needserverfilesize = 0;
  float alreadyserverfilesize = 0;
  std::vector<std::string> localCache;
  std::string rcode, LocalResVer, EngineVersion, assetFolder;
  // A development run's game server (`shoal run --game-server`): given to the scripts in place of
  // the manifest's list when not empty.
  std::string gameServerOverride;
  // The loading screen's status line and bar, handed over by the start-up component.
  engine::Ref<engine::Text> text_Debug;
  engine::Ref<engine::Slider> bar;
  // The opened script archives stay loaded: LuaFileData shares their bytes.
  std::vector<std::shared_ptr<engine::AssetBundle>> scriptBundles;

  // ---- on-demand files ----
  // Writes a downloaded on-demand file into the data directory and keeps it in LocalFileData (the
  // written file mapped when the write succeeds, else the download itself). Bytes that do not match
  // the manifest's digest of the file are refused: nothing is written or kept, false with the reason.
  bool AddlocalCache(const std::string& remoteName, const engine::Bytes& downloadBytes,
                     std::string* error = nullptr);
  // The listed size of an on-demand file (0 when the manifest does not list it).
  uint64_t OnDemandSize(const std::string& remoteName) const;
  // Counts the file into the current batch of on-demand downloads, once.
  void GetNeedDownloadSize(const std::string& remoteName);
  // Progress of one file of the batch: the loading screen's text and bar follow the whole batch.
  void SetUpdateText(const std::string& remoteName, float progress);
  // Closes the batch.
  void StepDownloadComp();
};

}  // namespace shoal
