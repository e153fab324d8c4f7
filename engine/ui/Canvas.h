#pragma once
// Root of a user-interface tree. A root canvas covers the screen: its rect node is the screen's
// rectangle in pixels (origin at the lower left), and its rect children lay out inside it.
#include "engine/scene/Component.h"

namespace engine {

class Canvas : public Component {
 public:
  const char* TypeName() const override { return "Canvas"; }
  bool WantsFrameCalls() const override { return false; }
  // Fits the screen and makes sure the app has an event system.
  void Awake() override;

  // Canvases with a higher order are drawn, and hit, above lower ones.
  int sortingOrder = 0;
  bool isRootCanvas() const;
  // Sizes a root canvas to the screen and lays its rect descendants out again when that changed.
  void FitToScreen();
};

}  // namespace engine
