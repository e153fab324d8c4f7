/*
 * Fills the in-memory bundle table from local copies. The manager is registered first, then the
 * manifest bundle goes into the table and Initialize reads the manifest; only then is the list of
 * bundles known and copied in. Each early return hands back the report as filled up to that step.
 */
#include "resources/LocalStart.h"

#include <fmt/format.h>

#include <exception>
#include <string>

#include "core/AppFacade.h"
#include "core/ContentStore.h"
#include "engine/bundle/AssetBundleManifest.h"
#include "engine/core/App.h"
#include "engine/core/Strings.h"
#include "resources/BundleManager.h"
#include "resources/LoadManager.h"
#include "resources/ResourceManager.h"

namespace shoal {

LocalStartReport StartResourcesLocally() {
  LocalStartReport report;
  try {
    report.manager = AppFacade::Instance().AddManager<ResourceManager>("ResourceManager");
  } catch (const std::exception& e) {
    engine::LogError(std::string("cannot register the resource manager: ") + e.what());
    return report;
  }
  auto& table = ContentStore::Current().LocalFileData;
  const std::string manifestName = LoadManager::DATA;
  engine::Bytes manifestBytes = LoadManager::LoadData(manifestName, LoadSource::Auto);
  if (!manifestBytes) {
    engine::LogWarning(
        "no \"datas\" manifest bundle in the data directory or the package: the resource manager runs "
        "without a manifest, and no bundle is loadable");
    return report;
  }
  table[manifestName] = manifestBytes;
  report.manager->Initialize(manifestName);
  const auto& manifest = BundleManager::statics().manifest;
  if (!manifest) return report;  // the manager has logged why
  report.manifest = true;
  for (const std::string& name : manifest->GetAllAssetBundles()) {
    std::string key = engine::AsciiLower(name);
    // The count test comes first because table[key] alone would add an empty entry. An entry that
    // exists but holds no bytes is filled below.
    if (table.count(key) && table[key]) continue;
    // Finding the place before reading lets the report count the data directory and the package
    // apart.
    LoadSource source = LoadManager::LocateOrLast(name);
    engine::Bytes bytes = LoadManager::LoadData(name, source);
    if (!bytes) {
      // A missing bundle is counted and skipped, so the rest of the list still gets loaded.
      ++report.missing;
      engine::LogWarning(fmt::format("bundle {0} is in neither the data directory nor the package", name));
      continue;
    }
    table[key] = bytes;
    ++(source == LoadSource::Data ? report.fromData : report.fromPackage);
  }
  engine::LogInfo(fmt::format(
      "resources without the check: {0} bundles from the data directory, {1} from the package, {2} missing",
      report.fromData, report.fromPackage, report.missing));
  return report;
}

}  // namespace shoal
