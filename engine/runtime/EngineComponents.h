#pragma once
// What an app is made with: the engine's own components in its scene documents, the render textures
// documents declare and the packaged files they are read from. Called once by every new App.
namespace engine {

class App;
class ComponentRegistry;

// Registers the engine's own components (Canvas, Text, Image, Button, ..., colliders) on `registry`.
void RegisterEngineComponents(ComponentRegistry& registry);

// Gives `app` its component registry (with the engine's components and document render textures)
// and the package reader of its scene documents.
void InstallEngineModules(App& app);

}  // namespace engine
