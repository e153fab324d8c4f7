#pragma once
// Development start without the resource check (`shoal run --scripts`). The check normally registers
// the resource manager, fills the memory table with verified copies of the bundles and initialises the
// manager with the "datas" manifest bundle; without it, scripts could load nothing. This does the same
// from the local copies: each bundle the manifest lists is taken from the data directory when it is
// there, else from the package (folder or archive), unverified.
#include <cstddef>

namespace shoal {

class ResourceManager;

struct LocalStartReport {
  ResourceManager* manager = nullptr;  // null when it could not be registered (logged)
  bool manifest = false;               // whether a "datas" manifest bundle was found and read
  size_t fromData = 0;                 // bundles put in the memory table from the data directory
  size_t fromPackage = 0;              // ... from the package
  size_t missing = 0;                  // listed by the manifest, found in neither
};

// Registers "ResourceManager" on "GameManager" and initialises it with the local "datas" manifest
// bundle; without one the manager runs without a manifest, which is logged.
LocalStartReport StartResourcesLocally();

}  // namespace shoal
