/*
 * Unloads the named asset on destruction, or does nothing when ResourceManager::mono() is null.
 */
#include "resources/AutoUnloadTask.h"

#include "resources/ResourceManager.h"

namespace shoal {

void AutoUnloadTask::OnDestroy() {
  if (ResourceManager* rm = ResourceManager::mono()) rm->UnloadAsset(assetPath, assetName, LoadSource::Auto);
}

}  // namespace shoal
