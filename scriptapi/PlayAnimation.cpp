/*
 * Groups the child's animation states by name in Awake, then plays one group at a time.
 * SetAnimation points _currentAni at a group and rewinds; Update advances time, maps it to one
 * clip of the group, samples that clip and fires the end callback.
 */
#include "scriptapi/PlayAnimation.h"

#include <cmath>

#include "engine/core/App.h"
#include "engine/scene/Node.h"

namespace shoal {

void PlayAnimation::Awake() {
  engine::Node* child = node()->childCount() > 0 ? node()->GetChild(0) : nullptr;
  engine::Animation* ani = child ? child->GetComponent<engine::Animation>() : nullptr;
  _ani = engine::Ref<engine::Animation>(ani);
  if (!ani) return;
  // States sharing a name are appended in order and form one sequence.
  for (const engine::Animation::State& s : ani->states) _animations[s.name].push_back(s.clip);
}

void PlayAnimation::SetAnimation(const std::string& name) {
  auto it = _animations.find(name);
  if (it == _animations.end()) {
    app().log().Error("动画不存在 " + name);
    return;
  }
  // Stays valid while other names are added, because std::map does not move its elements.
  _currentAni = &it->second;
  time = 0;
  m_Ended = false;
}

void PlayAnimation::SetAnimation(const std::string& name, std::function<void()> act) {
  // Checked first so that an unknown name leaves the pending action untouched.
  if (!_animations.count(name)) {
    app().log().Error("动画不存在 " + name);
    return;
  }
  SetAnimation(name);
  action = std::move(act);
}

int32_t PlayAnimation::GetAnimationFrameCount(const std::string& name) {
  auto it = _animations.find(name);
  if (it == _animations.end()) {
    app().log().Error("动画不存在 " + name);
    return 0;
  }
  return int32_t(it->second.size());
}

void PlayAnimation::Update() {
  if (!_currentAni || pause || _currentAni->empty()) return;
  time += float(app().time().deltaTime) * speed;
  // The clips of a selection play one after the other; the last one's looping decides the whole.
  float total = 0;
  for (const auto& clip : *_currentAni)
    if (clip) total += clip->length();
  const auto& last = _currentAni->back();
  bool loop = last && last->loop;
  float t = time;
  if (loop && total > 0) t = std::fmod(time, total);
  engine::Animation* ani = _ani.get();
  for (const auto& clip : *_currentAni) {
    if (!clip) continue;
    // With clips of 0.5 s and 0.3 s, time 0.7 samples the second at 0.2; if looping, time 1.0
    // wraps to 0.2 in the first. The last clip also takes any overshoot, clamped to its length.
    if (t < clip->length() || &clip == &_currentAni->back()) {
      if (ani) ani->Sample(*clip, std::min(t, clip->length()));
      break;
    }
    t -= clip->length();
  }
  if (!loop && !m_Ended && time >= total) {
    m_Ended = true;
    // Moved out before the call, so the callback can select a new animation with its own action
    // without losing it.
    if (auto done = std::move(action)) {
      action = nullptr;
      done();
    }
  }
}

}  // namespace shoal
