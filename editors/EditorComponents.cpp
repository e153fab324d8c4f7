#include "editors/EditorComponents.h"

#include "editors/LevelData.h"
#include "editors/PathEditor.h"

namespace shoal {

void RegisterEditorComponents(engine::ComponentRegistry& registry) {
  RegisterPathEditorComponents(registry);
  RegisterLevelDataComponents(registry);
}

}  // namespace shoal
