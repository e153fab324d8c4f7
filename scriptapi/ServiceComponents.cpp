#include "scriptapi/ServiceComponents.h"

#include "engine/scene/SceneFormatRegistry.h"
#include "scriptapi/PoolCache.h"

namespace shoal {

void RegisterServiceComponents(engine::ComponentRegistry& registry) {
  registry.Register<PoolCache>("PoolCache");
}

}  // namespace shoal
