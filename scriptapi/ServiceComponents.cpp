#include "scriptapi/ServiceComponents.h"

#include "engine/scene/SceneFormatRegistry.h"
#include "scriptapi/EntityAI.h"
#include "scriptapi/PathSeeker.h"
#include "scriptapi/PoolCache.h"
#include "scriptapi/SoundManager.h"
#include "scriptapi/WebView.h"

namespace shoal {

void RegisterServiceComponents(engine::ComponentRegistry& registry) {
  registry.Register<PoolCache>("PoolCache");
  registry.Register<SoundManager>("SoundManager");
  registry.Register<VibrateManager>("VibrateManager")
      .Field("isAllowVibrate", &VibrateManager::isAllowVibrate);
  registry.Register<EntityAI>("EntityAI")
      .Field("maxSpeed", &EntityAI::maxSpeed)
      .Field("rotationSpeed", &EntityAI::rotationSpeed)
      .Field("endReachedDistance", &EntityAI::endReachedDistance)
      .Field("repathRate", &EntityAI::repathRate)
      .Field("canMove", &EntityAI::canMove)
      .Field("enableRotation", &EntityAI::enableRotation);
  registry.Register<WebView>("WebView").Field("web", &WebView::web);
  registry.Register<PathSeeker>("PathSeeker").Field("graphMask", &PathSeeker::graphMask);
}

}  // namespace shoal
