#pragma once
// The scene subsystem's components in the scene format's registry.
namespace engine {
class ComponentRegistry;
}

namespace shoal {

// VelaUtilBehaviour, the touch controls, the paged views and the scene behaviours, with their fields.
void RegisterSceneComponents(engine::ComponentRegistry& registry);

}  // namespace shoal
