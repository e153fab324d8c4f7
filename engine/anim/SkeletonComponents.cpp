#include "engine/anim/SkeletonComponents.h"

#include <stdexcept>

#include "engine/assets/Texture2D.h"
#include "engine/core/App.h"
#include "engine/render/Graphics.h"
#include "engine/scene/SceneFormatRegistry.h"

namespace engine {

void RegisterSkeletonComponents(ComponentRegistry& registry) {
  registry.Register<SkeletonAnimation>("SkeletonAnimation")
      .Field("timeScale", &SkeletonAnimation::timeScale)
      .Field("pixelsPerUnit", &SkeletonAnimation::pixelsPerUnit)
      .Field("sortingOrder", &SkeletonAnimation::sortingOrder);
  registry.Register<SkeletonGraphic>("SkeletonGraphic")
      .Field("timeScale", &SkeletonGraphic::timeScale)
      .Field("color", &SkeletonGraphic::color)
      .Field("raycastTarget", &SkeletonGraphic::raycastTarget);
}

void SkeletonPlayer::SetSkeletonData(std::shared_ptr<const SkeletonData> data,
                                     std::shared_ptr<Texture2D> atlas) {
  m_Atlas = std::move(atlas);
  if (!data) {
    m_Skeleton.reset();
    m_State.reset();
    return;
  }
  m_Skeleton = std::make_unique<Skeleton>(data);
  m_State = std::make_unique<AnimationState>(data);
}

Skeleton& SkeletonPlayer::skeleton() {
  if (!m_Skeleton) throw std::logic_error("the skeleton component has no skeleton data");
  return *m_Skeleton;
}

AnimationState& SkeletonPlayer::state() {
  if (!m_State) throw std::logic_error("the skeleton component has no skeleton data");
  return *m_State;
}

bool SkeletonPlayer::Advance(float deltaSeconds) {
  if (!m_Skeleton) return false;
  m_State->Update(deltaSeconds * timeScale);
  if (!m_Skeleton) return false;  // a listener cleared the skeleton
  m_Skeleton->SetToSetupPose();
  m_State->Apply(*m_Skeleton);
  m_Skeleton->UpdateWorldTransform();
  return true;
}

void SkeletonPlayer::Mesh(std::vector<SkeletonVertex>& vertices, std::vector<int>& indices) const {
  vertices.clear();
  indices.clear();
  if (!m_Skeleton) return;
  int w = m_Atlas ? m_Atlas->width() : 1, h = m_Atlas ? m_Atlas->height() : 1;
  m_Skeleton->BuildMesh(vertices, indices, w, h);
}

void SkeletonAnimation::Update() {
  if (!Advance(float(app().time().deltaTime))) return;
  Mesh(m_Vertices, m_Indices);
  if (m_Indices.empty()) return;
  WorldMesh mesh;
  mesh.texture = atlas();
  mesh.sortingOrder = sortingOrder;
  mesh.indices = m_Indices;
  mesh.vertices.reserve(m_Vertices.size());
  float unit = pixelsPerUnit > 0 ? 1.0f / pixelsPerUnit : 0.01f;
  for (const SkeletonVertex& v : m_Vertices)
    mesh.vertices.push_back({Vector3(v.position.x * unit, v.position.y * unit, 0), v.color, v.uv});
  app().Get<Graphics>().DrawMesh(mesh, node()->localToWorldMatrix());
}

void SkeletonGraphic::Update() {
  if (Advance(float(app().time().deltaTime))) SetVerticesDirty();
}

void SkeletonGraphic::OnPopulateMesh(VertexHelper& vh) {
  vh.Clear();
  std::vector<SkeletonVertex> vertices;
  std::vector<int> indices;
  Mesh(vertices, indices);
  Color32 tint = Color32::From(color);
  for (const SkeletonVertex& v : vertices) {
    Color32 c{uint8_t(v.color.r * tint.r / 255), uint8_t(v.color.g * tint.g / 255),
              uint8_t(v.color.b * tint.b / 255), uint8_t(v.color.a * tint.a / 255)};
    vh.AddVert(UIVertex::At(Vector3(v.position.x, v.position.y, 0), c, v.uv));
  }
  for (size_t i = 0; i + 2 < indices.size(); i += 3)
    vh.AddTriangle(indices[i], indices[i + 1], indices[i + 2]);
}

}  // namespace engine
