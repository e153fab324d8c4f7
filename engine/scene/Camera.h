#pragma once
// A camera: an orthographic or perspective view along its node's forward (+z) axis, drawn into a
// part of the screen (`rect`, viewport units). Conversions between world, viewport (0..1 across the
// camera's rectangle, z = distance in front of the camera along its forward axis) and screen pixels
// (lower-left origin, the size of this app's Screen) follow from its node's position and rotation;
// the node's scale plays no part.
//
// The main camera is the first enabled camera, on an active object tagged "MainCamera", in the order
// the cameras were enabled.
#include <cstdint>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Color.h"
#include "engine/physics/Ray.h"
#include "engine/scene/Component.h"
#include "engine/scene/Node.h"

namespace engine {

class Texture2D;

class Camera final : public Component {
 public:
  const char* TypeName() const override { return "Camera"; }
  bool WantsFrameCalls() const override { return false; }
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  bool orthographic = false;
  float orthographicSize = 5;  // half the view's height, world units
  float fieldOfView = 60;      // vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000;
  Rect rect{0, 0, 1, 1};  // viewport rectangle on the screen
  float depth = 0;        // drawing order: lower first
  int32_t cullingMask = -1;
  Color backgroundColor{0.19215687f, 0.3019608f, 0.4745098f, 0};
  // A texture the camera renders into instead of the screen (a shadow's picture); null for the screen.
  std::shared_ptr<Texture2D> targetTexture;

  // The screen pixels the camera draws to, and their aspect ratio (width / height).
  Rect pixelRect() const;
  int pixelWidth() const { return static_cast<int>(pixelRect().width); }
  int pixelHeight() const { return static_cast<int>(pixelRect().height); }
  float aspect() const;

  // World to camera space (x right, y up, z forward) and camera space to clip space (x, y, z in
  // -1..1 inside the view, w = depth for a perspective camera).
  glm::mat4 worldToCameraMatrix() const;
  glm::mat4 projectionMatrix() const;

  Vector3 WorldToViewportPoint(const Vector3& world) const;
  Vector3 ViewportToWorldPoint(const Vector3& viewport) const;
  Vector3 WorldToScreenPoint(const Vector3& world) const;
  Vector3 ScreenToWorldPoint(const Vector3& screen) const;
  Vector3 ViewportToScreenPoint(const Vector3& viewport) const;
  Vector3 ScreenToViewportPoint(const Vector3& screen) const;
  // The ray from the near plane through the point (z is ignored), away from the camera.
  Ray ViewportPointToRay(const Vector3& viewport) const;
  Ray ScreenPointToRay(const Vector3& screen) const;

  // The current app's main camera, or null.
  static Camera* main();
  // Every enabled camera of the current app on an active object, in enabling order.
  static std::vector<Camera*> allCameras();
};

}  // namespace engine
