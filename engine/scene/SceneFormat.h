#pragma once
// Scene documents and template objects (JSON, docs/scene-format.md), built into an app's scene
// through its ComponentRegistry. A document is built completely (objects inactive, then fields,
// then activated) or not at all: on any error nothing of it stays in the scene.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/io/Bytes.h"
#include "engine/scene/SceneFormatRegistry.h"

namespace engine {

class App;
class Node;
class SceneObject;

// Where LoadScenePackaged reads: the application's packaged files, which the platform floor keeps
// (the app installs its reader, engine/runtime/EngineComponents.cpp).
struct ScenePackage {
  std::function<Bytes(std::string_view relativePath, std::string* why, size_t maxBytes)> read;
};

enum class LoadSceneMode {
  Additive,  // the document's objects join the scene
  Single,    // a scene change first: objects not marked to survive are destroyed
};

class SceneFormat {
 public:
  // Builds a scene document; `source` names it in error messages. Returns the root objects.
  static std::vector<SceneObject*> LoadScene(App& app, std::string_view json,
                                             std::string_view source = "scene",
                                             LoadSceneMode mode = LoadSceneMode::Additive);
  static std::vector<SceneObject*> LoadSceneFile(App& app, const std::filesystem::path& file,
                                                 LoadSceneMode mode = LoadSceneMode::Additive);
  // A scene document from the application's packaged files ("scenes/Start.json").
  static std::vector<SceneObject*> LoadScenePackaged(App& app, std::string_view relativePath,
                                                     LoadSceneMode mode = LoadSceneMode::Single);
  // Builds a template document (exactly one root object) under `parent` (a root when null).
  static SceneObject* Instantiate(App& app, std::string_view json, Node* parent = nullptr,
                                  std::string_view source = "template");
  // A copy of a live object with its children and registered components (Instantiate of an object).
  // References inside the copied tree point at the copies; others stay as they are.
  static SceneObject* Clone(SceneObject* original, Node* parent = nullptr, bool worldPositionStays = false);
};

}  // namespace engine
