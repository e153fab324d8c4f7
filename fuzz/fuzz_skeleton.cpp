// Skeleton files (our JSON format, from bundles): the parse, then posing every animation at a few
// times, running an animation state through its events and building the mesh.
#include <cmath>

#include "engine/anim/Skeleton.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::shared_ptr<engine::SkeletonData> skeleton;
  try {
    skeleton = engine::SkeletonData::Parse(shoal::fuzz::Text(data, size), "fuzz.json");
  } catch (const engine::SkeletonDataError& e) {
    if (!*e.what()) __builtin_trap();
    return 0;
  }
  engine::Skeleton pose(skeleton);
  engine::AnimationState state(skeleton);
  std::vector<engine::SkeletonVertex> vertices;
  std::vector<int> indices;
  for (const engine::AnimationData& a : skeleton->animations) {
    for (float t : {0.0f, 0.5f * a.duration, a.duration, a.duration + 1}) {
      pose.SetToSetupPose();
      engine::ApplyAnimation(a, t, pose);
      pose.UpdateWorldTransform();
      vertices.clear();
      indices.clear();
      pose.BuildMesh(vertices, indices, 64, 64);
      for (int i : indices)
        if (i < 0 || size_t(i) >= vertices.size()) __builtin_trap();
    }
    state.AddAnimation(0, a.name, a.duration > 0, 0);
  }
  for (int frame = 0; frame < 8; ++frame) {
    state.Update(0.37f);
    pose.SetToSetupPose();
    state.Apply(pose);
  }
  return 0;
}
