#pragma once
// AnimationCurveUtil: holds a designer's curve for the scripts (LCC.GetAnimationCurve,
// LCC.GetAnimationKeyValue) and two authoring values.
//
// Scene document: {"type": "AnimationCurveUtil", "fields": {"mCurve": [[0, 0, 0, 1], [1, 1, 1, 0]],
// "maxRidus": 5, "loopCount": 0}}: keys of [time, value, inTangent, outTangent].
#include <cstdint>

#include "engine/anim/AnimationCurve.h"
#include "engine/scene/Component.h"

namespace shoal {

class AnimationCurveUtil final : public engine::Component {
 public:
  const char* TypeName() const override { return "AnimationCurveUtil"; }
  bool WantsFrameCalls() const override { return false; }

  engine::AnimationCurve mCurve;
  float maxRidus = 5;
  int32_t loopCount = 0;
};

}  // namespace shoal
