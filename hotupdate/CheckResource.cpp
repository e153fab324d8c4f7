#include "hotupdate/CheckResource.h"

#include <openssl/evp.h>

#include <cctype>
#include <charconv>
#include <exception>
#include <filesystem>

#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "hotupdate/AppConstants.h"
#include "hotupdate/ManifestSignature.h"
#include "hotupdate/NumberFormat.h"
#include "hotupdate/ScriptArchive.h"
#include "hotupdate/VersionManifest.h"
#include "resources/ResourceManager.h"
#include "scriptapi/LCC.h"
#include "startup/AppFacade.h"

namespace shoal {

namespace {

namespace fs = std::filesystem;

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// One dotted part as a number; a part that is not a number counts as 0 (manifests are checked
// before they get here; an installed version name may carry a suffix such as "1.2.0-beta").
int64_t VersionPart(std::string_view part) {
  int64_t value = 0;
  auto res = std::from_chars(part.data(), part.data() + part.size(), value);
  return res.ec == std::errc() ? value : 0;
}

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

std::string ChannelCode() {
  try {
    return AppConstants::statics().DefaultChannel;  // until the channel call lands
  } catch (const std::exception&) {
    return "";
  }
}

}  // namespace

CheckResource::Statics& CheckResource::statics() { return engine::App::Current()->Get<Statics>(); }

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

std::string CheckResource::MD5(const uint8_t* data, size_t size) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  static const uint8_t kEmpty = 0;
  EVP_Digest(data ? data : &kEmpty, size, digest, &len, EVP_md5(), nullptr);
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(len * 2);
  for (unsigned int i = 0; i < len; ++i) {
    out.push_back(kDigits[digest[i] >> 4]);
    out.push_back(kDigits[digest[i] & 15]);
  }
  return out;
}

std::string CheckResource::MD5(const engine::Bytes& data) {
  if (!data) return MD5(nullptr, 0);
  return MD5(data->data(), data->size());
}

// ---- on-demand operations ----

void CheckResource::AddlocalCache(const std::string& remoteName, const engine::Bytes& downloadBytes) {
  statics().LocalFileData[Lower(remoteName)] = downloadBytes;
}

void CheckResource::GetNeedDownloadSize(const std::string& remoteName) {
  Statics& s = statics();
  if (!s.serverCacheProgress.count(remoteName)) {
    s.serverCacheProgress[remoteName] = 0;
    auto it = s.serverfilesize.find(remoteName);
    if (it != s.serverfilesize.end()) s.needserverfilesize += it->second;
  }
  engine::LogInfo("GetNeedDownloadSize over remoteName:" + remoteName);
}

void CheckResource::SetUpdateText(const std::string& remoteName, float progress) {
  Statics& s = statics();
  std::string name = Lower(remoteName);
  auto it = s.serverCacheProgress.find(name);
  if (it == s.serverCacheProgress.end() || s.needserverfilesize == 0) return;
  auto size = s.serverfilesize.find(name);
  float fileSize = size == s.serverfilesize.end() ? 0.0f : size->second;
  s.alreadyserverfilesize += (progress - it->second) * fileSize;
  constexpr float k = 0.0009765625f;
  float fraction = (s.alreadyserverfilesize * k * k) / (s.needserverfilesize * k * k);
  (void)fraction;
  it->second = progress;
}

void CheckResource::StepDownloadComp() {
  Statics& s = statics();
  s.needserverfilesize = 0;
  s.alreadyserverfilesize = 0;
}

// ---- configuration helpers ----

void CheckResource::ReSetABPath() { statics().ABPath = mABPath + AppConstants::GetAndroidHotResPlusPath(); }

std::string CheckResource::GetGameServer() {
  if (GameServer.empty()) GameServer = {AppConstants::DefaultPublicServer(), AppConstants::DefaultPublicServer()};
  // A list shorter than the mode needs falls back to its last entry (manifests with fewer than two
  // are refused, so this only guards lists set by hand).
  size_t index = AppConstants::IsDebugBuildMode() ? 0 : 1;
  return GameServer[std::min(index, GameServer.size() - 1)];
}

bool CheckResource::IsPreviewMode() {
  const std::string& server = AppConstants::DefaultPublicServer();
  return server.size() >= 5 && server.compare(server.size() - 5, 5, "11118") == 0;
}

std::string CheckResource::GetQDCodeBySource() {
  std::string code = ChannelCode();
  int value = 0;
  auto res = std::from_chars(code.data(), code.data() + code.size(), value);
  if (res.ec != std::errc() || res.ptr != code.data() + code.size()) return "0";
  return value >= 1 && value <= 100 ? "1" : "0";
}

// ---- the check ----
// The loading screen's widgets, the downloads and the package files arrive with the platform layer;
// until then the check only takes the widgets and ends at once.

void CheckResource::SetDebugText(const std::string&) {}

void CheckResource::SetProgress(float) {}

void CheckResource::UnpackScripts(const std::string&) {}

engine::Task CheckResource::ResourceCheck(engine::Text*, engine::Slider*) {
  engine::LogError("ln_update the resource check is not built into this shell yet");
  co_return;
}

engine::Task CheckResource::InstallApk(std::string url) {
  engine::LogError("ln_update the package update is not built into this shell yet: " + url);
  co_return;
}

}  // namespace shoal
