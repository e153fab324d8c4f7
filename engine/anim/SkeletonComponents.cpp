/*
 * Plays a skeleton on a scene object: it loads what a document named, advances the animation
 * state, poses the bones and produces triangles. Both components load in Awake and call Advance in
 * Update. SceneSkeleton then builds and submits its mesh in the same call, while UISkeleton only
 * marks its vertices dirty and fills them in OnPopulateMesh. The skeleton and its state are
 * created and cleared together, so a check of one covers the other.
 */
#include "engine/anim/SkeletonComponents.h"

#include <stdexcept>

#include "engine/assets/Texture2D.h"
#include "engine/core/App.h"
#include "engine/render/Graphics.h"
#include "engine/scene/SceneFormatRegistry.h"

namespace engine {

namespace {
// The fields both variants share; clones share the loaded data and atlas instead of loading again.
template <class C>
ComponentType& SkeletonFields(ComponentType& t) {
  return t.Field("skeletonData", &C::skeletonDataAsset)
      .Field("atlas", &C::atlasAsset)
      .Field("animationName", &C::startingAnimation)
      .Field("loop", &C::startingLoop)
      .Field("timeScale", &C::timeScale)
      .Field("flipX", &C::flipX)
      .Field("flipY", &C::flipY)
      .template CopyAlso<C>([](C& dst, const C& src) {
        // The clone gets a new Skeleton and an empty AnimationState over the shared data, so what
        // the source was playing is not carried over.
        if (src.valid()) dst.SetSkeletonData(src.data(), src.atlas());
      });
}
}  // namespace

void RegisterSkeletonComponents(ComponentRegistry& registry) {
  SkeletonFields<SceneSkeleton>(registry.Register<SceneSkeleton>("SceneSkeleton"))
      .Field("pixelsPerUnit", &SceneSkeleton::pixelsPerUnit)
      .Field("sortingOrder", &SceneSkeleton::sortingOrder)
      .Field("color", &SceneSkeleton::color);
  SkeletonFields<UISkeleton>(registry.Register<UISkeleton>("UISkeleton"))
      .Field("color", &UISkeleton::color)
      .Field("raycastTarget", &UISkeleton::raycastTarget);
}

void SkeletonPlayer::LoadDocumentSkeleton(App& app, const char* type) {
  auto report = [&](const std::string& where, const std::string& why) {
    app.log().Error((where.empty() ? std::string(type) : where) + ": " + why);
  };
  // A skeleton that was set before this call is kept, but the starting animation further down
  // still applies to it.
  if (!m_Skeleton && !skeletonDataAsset.empty()) {
    SkeletonCache& cache = app.Get<SkeletonCache>();
    std::string why;
    std::shared_ptr<const SkeletonData> data = cache.Data(skeletonDataAsset, &why);
    if (!data) return report(skeletonDataAsset.where, why);
    SkeletonAssetName atlasName = atlasAsset;
    std::string atlasWhere = atlasAsset.where, prefix;
    // With no atlas named, the skeleton file's own choice is used, and errors then point at the
    // skeletonData field because there is no atlas field to blame.
    if (atlasName.empty()) {
      atlasName = DefaultAtlas(*data, skeletonDataAsset);
      atlasWhere = skeletonDataAsset.where;
      if (atlasName.empty())
        return report(atlasWhere, "the skeleton file names no atlas (skeleton.atlas): name one in \"atlas\"");
      prefix = "its atlas (skeleton.atlas \"" + data->atlas + "\"): ";
    }
    std::shared_ptr<Texture2D> texture = cache.Atlas(atlasName, &why);
    if (!texture) return report(atlasWhere, prefix + why);
    // The regions are checked before anything is stored, so a mismatch leaves the component
    // without a skeleton.
    if (std::string lacks; !CheckAtlasRegions(*data, *texture, &lacks)) return report(atlasWhere, lacks);
    SetSkeletonData(std::move(data), std::move(texture));
  }
  const std::string& name = startingAnimation.value;
  // An entry already playing on track 0 wins over the document's animation.
  if (!m_Skeleton || name.empty() || m_State->GetCurrent(0)) return;
  // SetAnimation throws for an unknown name; asking first turns that into a logged error and keeps
  // the setup pose.
  if (!m_Skeleton->data().FindAnimation(name))
    return report(startingAnimation.where, "the skeleton has no animation \"" + name + "\"");
  m_State->SetAnimation(0, name, startingLoop);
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
  m_Skeleton->flipX = flipX;
  m_Skeleton->flipY = flipY;
  // Apply poses over what is there, so without this reset a value that the current animation does
  // not move would keep last frame's pose. World transforms come last because they derive from the
  // local values set here.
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

void SceneSkeleton::Awake() {
  LoadDocumentSkeleton(app(), "SceneSkeleton");
}

void SceneSkeleton::Update() {
  if (valid()) skeleton().color = color;
  if (!Advance(float(app().time().deltaTime))) return;
  Mesh(m_Vertices, m_Indices);
  if (m_Indices.empty()) return;
  WorldMesh mesh;
  mesh.texture = atlas();
  mesh.sortingOrder = sortingOrder;
  mesh.layer = gameObject()->layer;  // so that cameras' culling masks (a shadow camera's) see it
  mesh.indices = m_Indices;
  mesh.vertices.reserve(m_Vertices.size());
  // At 100 pixels per unit the factor is 0.01, so a vertex at x = 250 lands at 2.5. Zero or a
  // negative setting falls back to the same 0.01 instead of dividing by it.
  float unit = pixelsPerUnit > 0 ? 1.0f / pixelsPerUnit : 0.01f;
  for (const SkeletonVertex& v : m_Vertices)
    mesh.vertices.push_back({Vector3(v.position.x * unit, v.position.y * unit, 0), v.color, v.uv});
  app().Get<Graphics>().DrawMesh(mesh, node()->localToWorldMatrix());
}

void UISkeleton::Awake() {
  Graphic::Awake();
  LoadDocumentSkeleton(app(), "UISkeleton");
}

void UISkeleton::Update() {
  if (Advance(float(app().time().deltaTime))) SetVerticesDirty();
}

void UISkeleton::OnPopulateMesh(VertexHelper& vh) {
  vh.Clear();
  std::vector<SkeletonVertex> vertices;
  std::vector<int> indices;
  Mesh(vertices, indices);
  Color32 tint = Color32::From(color);
  for (const SkeletonVertex& v : vertices) {
    // Each channel is scaled by the tint over 255 in int arithmetic, so the product cannot
    // overflow a byte: 200 tinted by 128 gives 25600 / 255 = 100. A tint of 255 changes nothing.
    Color32 c{uint8_t(v.color.r * tint.r / 255), uint8_t(v.color.g * tint.g / 255),
              uint8_t(v.color.b * tint.b / 255), uint8_t(v.color.a * tint.a / 255)};
    vh.AddVert(UIVertex::At(Vector3(v.position.x, v.position.y, 0), c, v.uv));
  }
  for (size_t i = 0; i + 2 < indices.size(); i += 3)
    vh.AddTriangle(indices[i], indices[i + 1], indices[i + 2]);
}

}  // namespace engine
