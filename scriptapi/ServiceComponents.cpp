/*
 * Tells the component registry which service components a scene document can name and which of
 * their fields it can set. The FieldCodec specialization supplies the one field format defined
 * here, animation curves, and must come before the registration of mCurve, which relies on it.
 */
#include "scriptapi/ServiceComponents.h"

#include "engine/scene/SceneFormatRegistry.h"
#include "scriptapi/AnimationCurveUtil.h"
#include "scriptapi/EntityAI.h"
#include "scriptapi/PathSeeker.h"
#include "scriptapi/PlayAnimation.h"
#include "scriptapi/PoolCache.h"
#include "scriptapi/SoundManager.h"
#include "scriptapi/WebView.h"

// A curve in a document: a list of keys, each [time, value] or [time, value, inTangent, outTangent].
template <>
struct engine::FieldCodec<engine::AnimationCurve> {
  static void Read(const FieldReader& r, AnimationCurve& out) {
    std::vector<Keyframe> keys;
    for (size_t i = 0; i < r.Size(); ++i) {
      FieldReader k = r.At(i);
      size_t n = k.Size();
      // Checked per key, so one curve can mix both forms. Three numbers are rejected, because a
      // lone tangent would be ambiguous.
      if (n != 2 && n != 4) k.Fail("a key is [time, value] or [time, value, inTangent, outTangent]");
      Keyframe key;
      key.time = k.At(0).Float();
      key.value = k.At(1).Float();
      // A two-number key such as [0, 1] sets time 0 and value 1 and leaves the tangents at
      // Keyframe's defaults.
      if (n == 4) {
        key.inTangent = k.At(2).Float();
        key.outTangent = k.At(3).Float();
      }
      keys.push_back(key);
    }
    // Replaces the whole curve; an empty list gives a curve built from no keys.
    out = AnimationCurve(std::move(keys));
  }
  // A curve holds only numbers, so there are no object references to remap.
  static void Remap(AnimationCurve&, const ReferenceResolver&) {}
};

namespace shoal {

// The strings are the names used in documents, so renaming one breaks existing scenes. Members not
// listed, such as PlayAnimation's time and pause, keep their C++ defaults on loading.
void RegisterServiceComponents(engine::ComponentRegistry& registry) {
  registry.Register<PoolCache>("PoolCache");
  registry.Register<SoundManager>("SoundManager");
  registry.Register<VibrateManager>("VibrateManager")
      .Field("isAllowVibrate", &VibrateManager::isAllowVibrate);
  registry.Register<EntityAI>("EntityAI")
      .Field("maxSpeed", &EntityAI::maxSpeed)
      .Field("rotationSpeed", &EntityAI::rotationSpeed)
      .Field("endReachedDistance", &EntityAI::endReachedDistance)
      .Field("repathRate", &EntityAI::repathRate)
      .Field("canMove", &EntityAI::canMove)
      .Field("enableRotation", &EntityAI::enableRotation);
  registry.Register<WebView>("WebView").Field("web", &WebView::web);
  registry.Register<AnimationCurveUtil>("AnimationCurveUtil")
      .Field("mCurve", &AnimationCurveUtil::mCurve)
      .Field("maxRidus", &AnimationCurveUtil::maxRidus)
      .Field("loopCount", &AnimationCurveUtil::loopCount);
  registry.Register<PlayAnimation>("PlayAnimation").Field("speed", &PlayAnimation::speed);
  registry.Register<PathSeeker>("PathSeeker").Field("graphMask", &PathSeeker::graphMask);
}

}  // namespace shoal
