#pragma once
// The shell's components in the scene format's registry, and the start-up scene of the package.
#include <string>
#include <vector>

namespace engine {
class App;
class ComponentRegistry;
class SceneObject;
}  // namespace engine

namespace shoal {

// The start-up scene's file inside the application package.
inline constexpr const char* kStartupSceneFile = "startup.scene.json";

// Main, CheckResource, ResourceManager, VelaBridge, LuaEntity, LuaUIEventListener, with their fields.
void RegisterShellComponents(engine::ComponentRegistry& registry);

// Registers the shell's components on the app's registry and builds the scene file `file` of the
// packaged files (folder or archive). Throws std::runtime_error naming the package and the fault.
std::vector<engine::SceneObject*> LoadStartupScene(engine::App& app,
                                                   const std::string& file = kStartupSceneFile);

}  // namespace shoal
