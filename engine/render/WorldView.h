#pragma once
// How world space reaches the screen: a view (world to camera space: x right, y up, z forward, so z
// is the distance in front of the camera) and a projection to the screen in pixels (top-left origin).
#include <glm/glm.hpp>

#include "engine/scene/Node.h"

namespace engine {

struct WorldView {
  glm::mat4 worldToCamera{1.0f};
  // Camera space to clip space (-1..1 across the screen, y up).
  glm::mat4 projection{1.0f};
  int width = 1;
  int height = 1;
  // The part of the screen drawn to, pixels from the top-left; empty means the whole screen.
  Rect viewport{0, 0, 0, 0};

  // Screen pixels (x, y from the top-left) and the distance in front of the camera (z).
  Vector3 ToScreen(const Vector3& world) const;
  // Pixels per world unit at the screen centre (for line widths and circle segments).
  float PixelsPerUnit() const;

  // An orthographic camera at `position` looking along +z, `orthographicSize` world units from the
  // screen's centre to its top edge.
  static WorldView Orthographic(const Vector3& position, float orthographicSize, int width, int height);
  // The same for any camera node (its rotation taken into account).
  static WorldView Orthographic(const glm::mat4& cameraToWorld, float orthographicSize, int width,
                                int height);
  // A perspective camera: vertical field of view in degrees, near and far planes.
  static WorldView Perspective(const glm::mat4& cameraToWorld, float fieldOfView, float nearPlane,
                               float farPlane, int width, int height);
};

}  // namespace engine
