/*
 * Looks up the package files afresh on every call and forwards to them, so a change of activity is
 * picked up by the next call.
 */
#include "hotupdate/AndroidAssets.h"

#include "engine/platform/AndroidHost.h"
#include "engine/platform/PackageFiles.h"

namespace shoal {

namespace {

// The asset manager of the current activity; null without one.
engine::PackageFiles* Assets() {
  // Covers just the lookup: a host that cannot be obtained counts as having no activity.
  try {
    engine::AndroidHost& host = engine::AndroidHost::Current();
    if (!host.currentActivity()) return nullptr;
    return &host.assets();
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace

bool AndroidAssets::FileExists(std::string_view path) {
  engine::PackageFiles* assets = Assets();
  return assets && assets->Exists(path);
}

int64_t AndroidAssets::GetFileSize(std::string_view path) {
  engine::PackageFiles* assets = Assets();
  // 0 also stands for an empty file; FileExists tells the two apart.
  return assets ? assets->Size(path) : 0;
}

engine::Bytes AndroidAssets::ReadAllBytes(std::string_view path) {
  engine::PackageFiles* assets = Assets();
  return assets ? assets->ReadAll(path) : nullptr;
}

}  // namespace shoal
