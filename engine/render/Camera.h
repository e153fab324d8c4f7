#pragma once
// A camera: an orthographic or perspective view along its node's forward (+z) axis, drawn into a
// part of the screen (`rect`, viewport units). Conversions between world, viewport (0..1 across the
// camera's rectangle, z = distance in front of the camera along its forward axis) and screen pixels
// (lower-left origin, the size of this app's Screen) follow from its node's position and rotation;
// the node's scale plays no part.
//
// The main camera is the first enabled camera, on an active object tagged "MainCamera", in the order
// the cameras were enabled.
//
// A camera with a `targetTexture` draws into that texture instead of the screen: its rectangle,
// pixel sizes and aspect are then those of the texture, and the conversions to "screen" points give
// the texture's pixels (lower-left origin).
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

// What a camera does to its target before drawing: fill it with the background colour (a texture
// keeps the colour's alpha, so a shadow's surroundings stay transparent), or keep what is there.
enum class CameraClearFlags {
  Skybox = 1,  // no sky here: the background colour, as SolidColor
  SolidColor = 2,
  Depth = 3,  // no depth buffer here: the picture is kept, as Nothing
  Nothing = 4,
};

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
  CameraClearFlags clearFlags = CameraClearFlags::Skybox;
  // A texture the camera renders into instead of the screen (a shadow's picture); null for the screen.
  std::shared_ptr<Texture2D> targetTexture;

  // The pixels the camera draws to (of the screen, or of its target texture), and their aspect
  // ratio (width / height).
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
  // True when the camera fills its target before drawing (SolidColor and Skybox).
  bool ClearsTarget() const {
    return clearFlags == CameraClearFlags::Skybox || clearFlags == CameraClearFlags::SolidColor;
  }
  // True when `layer` (0..31) is in the culling mask.
  bool Sees(int layer) const { return MaskHas(cullingMask, layer); }
  static bool MaskHas(int32_t mask, int layer) {
    return layer >= 0 && layer < 32 && ((uint32_t(mask) >> layer) & 1u) != 0;
  }
};

}  // namespace engine
