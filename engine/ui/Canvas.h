#pragma once
// Root of a user-interface tree. A root canvas covers the screen: its rect node is the screen's
// rectangle (origin at the lower left), in pixels, or in units of `scaleFactor()` pixels when a
// CanvasScaler sits beside it; its rect children lay out inside it.
#include "engine/core/Object.h"
#include "engine/scene/Component.h"

namespace engine {

class Camera;  // engine/render: a floor above; only its users dereference it

class Canvas : public Component {
 public:
  const char* TypeName() const override { return "Canvas"; }
  bool WantsFrameCalls() const override { return false; }
  // Fits the screen and makes sure the app has an event system.
  void Awake() override;

  // Canvases with a higher order are drawn, and hit, above lower ones.
  int sortingOrder = 0;
  // The camera a canvas placed in the world is seen through (none: the canvas covers the screen);
  // scripts project world points to the screen with it.
  Ref<Camera> worldCamera;
  bool isRootCanvas() const;
  // Sizes a root canvas to the screen and lays its rect descendants out again when that changed.
  void FitToScreen();
  // Pixels per canvas unit: the CanvasScaler's for the current screen, else 1 (always 1 nested).
  float scaleFactor() const;
};

}  // namespace engine
