#pragma once
// Clipping of a user-interface subtree to an element's rectangle: everything drawn below the object
// is cut to its screen rectangle (nested masks cut to their overlap). RectMask2D draws its own graphic
// as it is; Mask hides its own graphic unless showMaskGraphic. Rotated masks clip to their bounding box.
#include "engine/scene/Component.h"

namespace engine {

class RectMask2D : public Component {
 public:
  const char* TypeName() const override { return "RectMask2D"; }
  bool WantsFrameCalls() const override { return false; }
};

class Mask : public Component {
 public:
  const char* TypeName() const override { return "Mask"; }
  bool WantsFrameCalls() const override { return false; }
  bool showMaskGraphic = true;
};

}  // namespace engine
