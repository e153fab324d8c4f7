/*
 * Builds cameras as a pair of matrices and maps world points to pixels with them. The factories
 * fill in worldToCamera and projection and raise the size to at least 1x1, so the aspect division
 * is defined; ToScreen then applies both matrices, divides by w and flips y.
 */
#include "engine/render/WorldView.h"

#include <cmath>

namespace engine {

Vector3 WorldView::ToScreen(const Vector3& world) const {
  glm::vec4 cam = worldToCamera * glm::vec4(world, 1.0f);
  glm::vec4 clip = projection * cam;
  float w = clip.w != 0 ? clip.w : 1.0f;
  float nx = clip.x / w, ny = clip.y / w;
  if (viewport.width > 0 && viewport.height > 0)
    return {viewport.x + (nx + 1.0f) * 0.5f * viewport.width,
            viewport.y + (1.0f - ny) * 0.5f * viewport.height, cam.z};
  return {(nx + 1.0f) * 0.5f * float(width), (1.0f - ny) * 0.5f * float(height), cam.z};
}

// Sends two camera-space points one unit apart in y, both at distance 1, out to the world and back
// through ToScreen. With orthographic size 5 and height 720 they land at 360 and 288, giving 72;
// in perspective the result holds for distance 1.
float WorldView::PixelsPerUnit() const {
  Vector3 a = ToScreen(Vector3(glm::inverse(worldToCamera) * glm::vec4(0, 0, 1, 1)));
  Vector3 b = ToScreen(Vector3(glm::inverse(worldToCamera) * glm::vec4(0, 1, 1, 1)));
  return std::abs(b.y - a.y);
}

WorldView WorldView::Orthographic(const Vector3& position, float size, int width, int height) {
  glm::mat4 m(1.0f);
  m[3] = glm::vec4(position, 1.0f);
  return Orthographic(m, size, width, height);
}

WorldView WorldView::Orthographic(const glm::mat4& cameraToWorld, float size, int width, int height) {
  WorldView v;
  v.width = std::max(1, width);
  v.height = std::max(1, height);
  v.worldToCamera = glm::inverse(cameraToWorld);
  float aspect = float(v.width) / float(v.height);
  if (size <= 0) size = 5;
  // Camera space keeps z as distance; only x and y are scaled into clip space.
  v.projection = glm::mat4(1.0f);
  v.projection[0][0] = 1.0f / (size * aspect);
  v.projection[1][1] = 1.0f / size;
  // Flattens clip z, which ToScreen does not read; it reports the camera-space z instead. w stays
  // 1 from the identity.
  v.projection[2][2] = 0.0f;
  return v;
}

WorldView WorldView::Perspective(const glm::mat4& cameraToWorld, float fov, float nearPlane, float farPlane,
                                 int width, int height) {
  WorldView v;
  v.width = std::max(1, width);
  v.height = std::max(1, height);
  v.worldToCamera = glm::inverse(cameraToWorld);
  float aspect = float(v.width) / float(v.height);
  float f = 1.0f / std::tan(glm::radians(fov) * 0.5f);
  v.projection = glm::mat4(0.0f);
  v.projection[0][0] = f / aspect;
  v.projection[1][1] = f;
  v.projection[2][2] = (farPlane + nearPlane) / (farPlane - nearPlane);
  v.projection[2][3] = 1.0f;  // w = z: left-handed, the camera looks along +z
  v.projection[3][2] = -2.0f * farPlane * nearPlane / (farPlane - nearPlane);
  return v;
}

}  // namespace engine
