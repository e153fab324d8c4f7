/*
 * Keeps a list, per app, of the enabled cameras and converts points between world, viewport and
 * pixel space. OnEnable appends to the list, OnDisable and OnDestroy take the camera out, and
 * main() and allCameras() walk it. World and screen points are converted by way of viewport space.
 * pixelRect() supplies the drawing area for the pixel steps and, through aspect(), the width of
 * the view.
 */
#include "engine/render/Camera.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/assets/Texture2D.h"
#include "engine/core/App.h"
#include "engine/input/Screen.h"
#include "engine/scene/SceneObject.h"

namespace engine {

namespace {

// The enabled cameras of one app, in enabling order.
struct CameraList {
  std::vector<Ref<Camera>> cameras;
  void Remove(Camera* c) {
    // Entries whose reference no longer yields a camera are swept out in the same pass.
    std::erase_if(cameras, [c](const Ref<Camera>& r) { return !r.get() || r.get() == c; });
  }
};

float TanHalfFov(const Camera& c) {
  return std::tan(glm::radians(c.fieldOfView) * 0.5f);
}

glm::mat4 CameraToWorld(const Camera& c) {
  Node* n = c.node();
  glm::mat4 m = glm::translate(glm::mat4(1.0f), n->position());
  return m * glm::mat4_cast(n->rotation());
}

}  // namespace

void Camera::OnEnable() {
  auto& list = app().Get<CameraList>();
  // Removing first keeps a camera in the list once; one that is enabled again goes to the end,
  // which can change which camera main() finds first.
  list.Remove(this);
  list.cameras.emplace_back(this);
}

void Camera::OnDisable() {
  app().Get<CameraList>().Remove(this);
}

void Camera::OnDestroy() {
  app().Get<CameraList>().Remove(this);
}

Rect Camera::pixelRect() const {
  float w, h;
  if (targetTexture && !targetTexture->IsDestroyed()) {
    w = float(targetTexture->width());
    h = float(targetTexture->height());
  } else {
    const Screen& s = app().Get<Screen>();
    w = float(s.width());
    h = float(s.height());
  }
  float x0 = std::clamp(rect.x, 0.0f, 1.0f), y0 = std::clamp(rect.y, 0.0f, 1.0f);
  // The edges are clamped, not the size, so a rectangle partly outside loses only its outer part:
  // x = -0.5 with width 1 gives x0 = 0 and x1 = 0.5, half the target's width.
  float x1 = std::clamp(rect.x + rect.width, 0.0f, 1.0f), y1 = std::clamp(rect.y + rect.height, 0.0f, 1.0f);
  return {x0 * w, y0 * h, std::max(0.0f, x1 - x0) * w, std::max(0.0f, y1 - y0) * h};
}

float Camera::aspect() const {
  Rect r = pixelRect();
  // An empty rectangle counts as square, which avoids a division by zero here.
  return r.height > 0 ? r.width / r.height : 1.0f;
}

glm::mat4 Camera::worldToCameraMatrix() const {
  return glm::inverse(CameraToWorld(*this));
}

glm::mat4 Camera::projectionMatrix() const {
  float a = aspect();
  if (orthographic)
    return glm::orthoLH_NO(-orthographicSize * a, orthographicSize * a, -orthographicSize, orthographicSize,
                           nearClipPlane, farClipPlane);
  return glm::perspectiveLH_NO(glm::radians(fieldOfView), a, nearClipPlane, farClipPlane);
}

Vector3 Camera::WorldToViewportPoint(const Vector3& world) const {
  Vector3 c = Vector3(worldToCameraMatrix() * glm::vec4(world, 1.0f));
  float a = aspect();
  if (orthographic) {
    return {0.5f + 0.5f * c.x / (orthographicSize * a), 0.5f + 0.5f * c.y / orthographicSize, c.z};
  }
  float t = TanHalfFov(*this);
  // At depth c.z the view is c.z * t high from its axis to its top. With a 90 degree field of view
  // t is 1, so a point 2 up at depth 4 gets y = 0.5 + 0.5 * 2 / 4 = 0.75.
  return {0.5f + 0.5f * c.x / (c.z * t * a), 0.5f + 0.5f * c.y / (c.z * t), c.z};
}

Vector3 Camera::ViewportToWorldPoint(const Vector3& v) const {
  float a = aspect();
  Vector3 c;
  if (orthographic) {
    c = {(v.x - 0.5f) * 2 * orthographicSize * a, (v.y - 0.5f) * 2 * orthographicSize, v.z};
  } else {
    float t = TanHalfFov(*this);
    // Undoes the perspective division, so v.z must be the depth wanted: y = 0.75 at depth 4 with t
    // = 1 gives back 2. At depth 0 every viewport point falls on the camera's position.
    c = {(v.x - 0.5f) * 2 * t * a * v.z, (v.y - 0.5f) * 2 * t * v.z, v.z};
  }
  return Vector3(CameraToWorld(*this) * glm::vec4(c, 1.0f));
}

Vector3 Camera::ViewportToScreenPoint(const Vector3& v) const {
  Rect r = pixelRect();
  return {r.x + v.x * r.width, r.y + v.y * r.height, v.z};
}

Vector3 Camera::ScreenToViewportPoint(const Vector3& s) const {
  Rect r = pixelRect();
  return {r.width > 0 ? (s.x - r.x) / r.width : 0.0f, r.height > 0 ? (s.y - r.y) / r.height : 0.0f, s.z};
}

Vector3 Camera::WorldToScreenPoint(const Vector3& world) const {
  return ViewportToScreenPoint(WorldToViewportPoint(world));
}

Vector3 Camera::ScreenToWorldPoint(const Vector3& screen) const {
  return ViewportToWorldPoint(ScreenToViewportPoint(screen));
}

Ray Camera::ViewportPointToRay(const Vector3& v) const {
  Vector3 origin = ViewportToWorldPoint({v.x, v.y, nearClipPlane});
  if (orthographic) return Ray(origin, node()->forward());
  // Perspective rays fan out from the camera's position, whereas orthographic ones all run
  // parallel to forward.
  return Ray(origin, origin - node()->position());
}

Ray Camera::ScreenPointToRay(const Vector3& screen) const {
  return ViewportPointToRay(ScreenToViewportPoint(screen));
}

Camera* Camera::main() {
  App* app = App::Current();
  if (!app) return nullptr;
  auto* list = app->Find<CameraList>();
  if (!list) return nullptr;
  for (auto& r : list->cameras)
    if (Camera* c = r.get())
      if (c->isActiveAndEnabled() && c->gameObject()->tag == "MainCamera") return c;
  return nullptr;
}

// Returns a copy of the list, so enabling or disabling cameras while walking the result does not
// disturb the walk. The pointers do not keep the cameras alive.
std::vector<Camera*> Camera::allCameras() {
  std::vector<Camera*> out;
  App* app = App::Current();
  if (!app) return out;
  if (auto* list = app->Find<CameraList>())
    for (auto& r : list->cameras)
      if (Camera* c = r.get())
        if (c->isActiveAndEnabled()) out.push_back(c);
  return out;
}

}  // namespace engine
