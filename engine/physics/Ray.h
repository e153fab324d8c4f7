#pragma once
// A ray: an origin and a unit direction.
#include <cmath>

#include "engine/scene/Node.h"

namespace engine {

struct Ray {
  Vector3 origin{0, 0, 0};
  Vector3 direction{0, 0, 1};  // normalised on construction; (0, 0, 1) for a zero direction
  Ray() = default;
  Ray(Vector3 o, Vector3 d) : origin(o) {
    float l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (l > 1e-6f) direction = d / l;
  }
  Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

}  // namespace engine
