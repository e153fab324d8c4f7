/*
 * Keeps the current app's table of downloaded files and the progress of a batch of on-demand
 * downloads. For a batch, GetNeedDownloadSize first adds a file's size to the total, SetUpdateText
 * then turns its progress into the overall fraction shown on the loading screen, and
 * StepDownloadComp finally resets the totals. AddlocalCache checks a download, writes it to disk
 * and puts its bytes in LocalFileData.
 */
#include "core/ContentStore.h"

#include "core/Digest.h"
#include "core/NumberFormat.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/core/Strings.h"
#include "engine/io/File.h"
#include "engine/platform/Paths.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"

namespace shoal {

ContentStore& ContentStore::Current() {
  return engine::CurrentState<ContentStore>("ContentStore::Current");
}

uint64_t ContentStore::OnDemandSize(const std::string& remoteName) const {
  auto it = onDemandFiles.find(engine::AsciiLower(remoteName));
  return it == onDemandFiles.end() ? 0 : it->second.size;
}

bool ContentStore::AddlocalCache(const std::string& remoteName, const engine::Bytes& downloadBytes,
                                 std::string* fault) {
  auto listed = onDemandFiles.find(engine::AsciiLower(remoteName));
  if (listed != onDemandFiles.end()) {
    std::string digest = MD5Hex(downloadBytes);
    if (digest != listed->second.md5) {
      std::string why = "the download of " + remoteName + " does not match its digest (" + digest +
                        ", the manifest lists " + listed->second.md5 + ")";
      engine::LogError("ln_update AddlocalCache refused: " + why);
      if (fault) *fault = why;
      return false;
    }
  }
  // A refused name or a failed write is logged but does not fail the call: the bytes stay usable
  // from memory and the result is true, with fault left unset.
  std::string error;
  engine::Bytes kept = downloadBytes;
  if (auto path = engine::ResolveInside(engine::Paths::Current().persistentDataPath(), remoteName, &error)) {
    if (!engine::WriteFileAtomic(*path, downloadBytes, &error)) {
      engine::LogError("ln_update AddlocalCache cannot write " + remoteName + ": " + error);
    } else if (engine::Bytes mapped = engine::MapFile(*path);
               mapped && downloadBytes && mapped->size() == downloadBytes->size()) {
      kept = mapped;  // the written file, mapped: the download's buffer can go
    }
  } else {
    engine::LogError("ln_update AddlocalCache refused the name " + remoteName + ": " + error);
  }
  LocalFileData[engine::AsciiLower(remoteName)] = kept;
  return true;
}

void ContentStore::GetNeedDownloadSize(const std::string& remoteName) {
  // A name already in the table is not added again, so repeated calls leave the total unchanged.
  if (!serverCacheProgress.count(remoteName)) {
    serverCacheProgress[remoteName] = 0;
    auto it = serverfilesize.find(remoteName);
    if (it != serverfilesize.end()) needserverfilesize += it->second;
  }
  engine::LogInfo("GetNeedDownloadSize over remoteName:" + remoteName);
}

void ContentStore::SetUpdateText(const std::string& remoteName, float progress) {
  std::string name = engine::AsciiLower(remoteName);
  auto it = serverCacheProgress.find(name);
  // The zero check also protects the division below.
  if (it == serverCacheProgress.end() || needserverfilesize == 0) return;
  auto size = serverfilesize.find(name);
  float fileSize = size == serverfilesize.end() ? 0.0f : size->second;
  // Adds just the change since the last report. In a 2000-byte batch, a 1000-byte file going from
  // 0.25 to 0.75 adds 500; with its earlier 250 that makes 750, a fraction of 0.375.
  alreadyserverfilesize += (progress - it->second) * fileSize;
  constexpr float k = 0.0009765625f;
  // The factor k * k is on both sides of the division and cancels out.
  float fraction = (alreadyserverfilesize * k * k) / (needserverfilesize * k * k);
  if (engine::Text* text = text_Debug.get())
    text->SetText("更新数据: " + FormatShortest(fraction * 100.0, 1) + "%");
  if (engine::Slider* b = bar.get()) b->SetValue(fraction);
  it->second = progress;
}

void ContentStore::StepDownloadComp() {
  needserverfilesize = 0;
  alreadyserverfilesize = 0;
  if (engine::Text* text = text_Debug.get()) text->SetText("加载文件");
  if (engine::Slider* b = bar.get()) b->SetValue(1);
}

}  // namespace shoal
