#pragma once
// The skeleton on a scene object: SceneSkeleton in the world (a skeleton unit is 1/pixelsPerUnit
// world units, drawn with the sprites) and UISkeleton in the user interface (a skeleton unit is
// one canvas unit, drawn as the widget's mesh). Both advance their animation state every frame by the
// frame time times `timeScale`, pose the skeleton and draw its region attachments from the atlas.
#include <memory>

#include "engine/anim/Skeleton.h"
#include "engine/anim/SkeletonAssets.h"
#include "engine/scene/Component.h"
#include "engine/ui/Graphic.h"

namespace engine {

class App;
class Texture2D;
class ComponentRegistry;

// What both variants share: the data, the atlas, the posed skeleton and its state.
class SkeletonPlayer {
 public:
  // Replaces the skeleton (the state starts empty). Null data clears it.
  void SetSkeletonData(std::shared_ptr<const SkeletonData> data, std::shared_ptr<Texture2D> atlas);
  bool valid() const { return m_Skeleton != nullptr; }
  // Throw std::logic_error without skeleton data.
  Skeleton& skeleton();
  AnimationState& state();
  const std::shared_ptr<Texture2D>& atlas() const { return m_Atlas; }
  std::shared_ptr<const SkeletonData> data() const { return m_Skeleton ? m_Skeleton->dataPtr() : nullptr; }

  float timeScale = 1;
  bool flipX = false, flipY = false;

  // What a document names (docs/scene-format.md): the skeleton file and its atlas (default: the atlas
  // the file names, from the same bundle), loaded when the component wakes unless a skeleton is set
  // already, and the animation started then on track 0.
  SkeletonAssetName skeletonDataAsset, atlasAsset;
  DocumentText startingAnimation;
  bool startingLoop = false;

 protected:
  // Loads what the document named and starts its animation. Errors are logged naming the document
  // and the field; the skeleton then stays empty (an unknown animation leaves the setup pose).
  void LoadDocumentSkeleton(App& app, const char* type);
  // Advances and poses; false without a skeleton.
  bool Advance(float deltaSeconds);
  void Mesh(std::vector<SkeletonVertex>& vertices, std::vector<int>& indices) const;

 private:
  std::shared_ptr<Texture2D> m_Atlas;
  std::unique_ptr<Skeleton> m_Skeleton;
  std::unique_ptr<AnimationState> m_State;
};

class SceneSkeleton final : public Component, public SkeletonPlayer {
 public:
  const char* TypeName() const override { return "SceneSkeleton"; }
  void Awake() override;
  void Update() override;

  float pixelsPerUnit = 100;
  int sortingOrder = 0;
  Color color = Color::white();  // tints the whole skeleton

 private:
  std::vector<SkeletonVertex> m_Vertices;
  std::vector<int> m_Indices;
};

class UISkeleton final : public Graphic, public SkeletonPlayer {
 public:
  const char* TypeName() const override { return "UISkeleton"; }
  bool WantsFrameCalls() const override { return true; }
  void Awake() override;
  void Update() override;
  std::shared_ptr<Texture2D> mainTexture() const override { return atlas(); }

 protected:
  void OnPopulateMesh(VertexHelper& vh) override;
};

void RegisterSkeletonComponents(ComponentRegistry& registry);

}  // namespace engine
