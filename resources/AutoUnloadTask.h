#pragma once
// Ties an asset's lifetime to a scene object: when the object is destroyed, the asset is unloaded.
#include <string>

#include "engine/scene/Component.h"

namespace shoal {

class AutoUnloadTask : public engine::Component {
 public:
  const char* TypeName() const override { return "AutoUnloadTask"; }
  bool WantsFrameCalls() const override { return false; }
  void OnDestroy() override;

  std::string assetPath;
  std::string assetName;
};

}  // namespace shoal
