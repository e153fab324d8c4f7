#pragma once
// The resource manager component: registered as "ResourceManager", it drives the download queue,
// the bundle manager and the asset manager every frame (in that order) and is the facade through
// which the script API, the sound manager and the hot update load resources. It also hosts the
// delayed completion calls of the callback wrappers (`mono`).
#include <functional>
#include <string>

#include "engine/scene/Component.h"
#include "resources/LoadTypes.h"

namespace shoal {

class ResourceManager : public engine::Component {
 public:
  const char* TypeName() const override { return "ResourceManager"; }

  // Per-app state: the live component, if any.
  struct Statics {
    engine::Ref<ResourceManager> instance;
    double lastCacheSweep = 0;
  };

  // The live resource manager of the current app (null when none exists).
  static ResourceManager* mono();

  // Loads the bundle manifest from `manifestName`; calls `initOK` once it is loaded.
  void Initialize(const std::string& manifestName, std::function<void()> initOK);
  void Initialize(const std::string& manifestName);

  // "datas" and names ending in ".ab" unchanged (and everything while loading from the editor),
  // else the name with ".ab" appended.
  static std::string GetRealPath(const std::string& abName);

  void Awake() override;
  void Update() override;
  void OnDestroy() override;
};

}  // namespace shoal
