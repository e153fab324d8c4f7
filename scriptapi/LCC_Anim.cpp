/*
 * Reads animation curves and drives skeletons for the scripts. The curve operations share one
 * checked component lookup, while the skeleton operations quietly do nothing when the node carries
 * no suitable skeleton.
 */
#include <stdexcept>

#include "core/FunctionWrapper.h"
#include "engine/anim/SkeletonComponents.h"
#include "engine/core/App.h"
#include "engine/scene/Node.h"
#include "engine/scene/SceneObject.h"
#include "scriptapi/AnimationCurveUtil.h"
#include "scriptapi/LCC.h"

namespace shoal {

namespace {
// Returns a reference that is good only while the component lives; `op` puts the calling
// operation's name into the error.
AnimationCurveUtil& CurveOf(engine::SceneObject* curObj, const char* op) {
  if (!curObj) throw std::runtime_error(std::string(op) + ": curObj is nil");
  auto* util = curObj->GetComponent<AnimationCurveUtil>();
  if (!util)
    throw std::runtime_error(std::string(op) + ": \"" + curObj->name() + "\" has no AnimationCurveUtil");
  return *util;
}
}  // namespace

float LCC::GetAnimationCurve(engine::SceneObject* curObj, float precent) {
  return CurveOf(curObj, "GetAnimationCurve").mCurve.Evaluate(precent);
}

void LCC::GetAnimationKeyValue(engine::SceneObject* curObj, int32_t index, float& time, float& value) {
  const auto& keys = CurveOf(curObj, "GetAnimationKeyValue").mCurve.keys();
  // With 3 keys, indices 0 to 2 pass, while 3 and -1 throw before either output is written.
  if (index < 0 || size_t(index) >= keys.size())
    throw std::out_of_range("GetAnimationKeyValue: key index " + std::to_string(index) + " out of range (" +
                            std::to_string(keys.size()) + " keys)");
  time = keys[size_t(index)].time;
  value = keys[size_t(index)].value;
}

void LCC::PlayTarvoAnimation(engine::Node* tran, const std::string& ani, bool loop, float timeScale,
                             std::shared_ptr<ScriptFunction> function) {
  if (!tran) throw std::runtime_error("PlayTarvoAnimation: tran is nil");
  // The user-interface skeleton wins when a node has both kinds.
  engine::SkeletonPlayer* player = tran->GetComponent<engine::UISkeleton>();
  if (!player) player = tran->GetComponent<engine::SceneSkeleton>();
  if (!player) return;
  player->timeScale = timeScale;
  engine::AnimationState& state = player->state();
  if (function) {
    // The completion runs after this call has returned, so it shares ownership of the function and
    // keeps the app, not the node, for logging. A script error is logged here and does not reach
    // the animation code.
    engine::App* app = &tran->app();
    state.oneShotComplete = [function, app] {
      try {
        function->Call({});
      } catch (const std::exception& e) {
        app->log().Error(std::string("PlayTarvoAnimation completion: ") + e.what());
      }
    };
  }
  state.SetAnimation(0, ani, loop);
}

void LCC::AddTarvoAnimation(engine::Node* tran, const std::string& ani, bool loop, float delay) {
  if (!tran) throw std::runtime_error("AddTarvoAnimation: tran is nil");
  auto* graphic = tran->GetComponent<engine::UISkeleton>();
  if (!graphic) return;
  graphic->state().AddAnimation(0, ani, loop, delay);
}

}  // namespace shoal
