#include "scriptapi/ServiceComponents.h"

#include "engine/scene/SceneFormatRegistry.h"
#include "scriptapi/PoolCache.h"
#include "scriptapi/SoundManager.h"

namespace shoal {

void RegisterServiceComponents(engine::ComponentRegistry& registry) {
  registry.Register<PoolCache>("PoolCache");
  registry.Register<SoundManager>("SoundManager");
  registry.Register<VibrateManager>("VibrateManager")
      .Field("isAllowVibrate", &VibrateManager::isAllowVibrate);
}

}  // namespace shoal
