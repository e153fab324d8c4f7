#include "editors/EditorComponents.h"

#include "editors/PathEditor.h"

namespace shoal {

void RegisterEditorComponents(engine::ComponentRegistry& registry) {
  RegisterPathEditorComponents(registry);
}

}  // namespace shoal
