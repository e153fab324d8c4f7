#pragma once
// Registers every editor component for scene documents and templates.
namespace engine {
class ComponentRegistry;
}

namespace shoal {

void RegisterEditorComponents(engine::ComponentRegistry& registry);

}  // namespace shoal
