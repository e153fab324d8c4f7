/*
 * Evaluates a curve through keys held in time order. The constructor and AddKey keep that order,
 * and Evaluate's binary search depends on it.
 */
#include "engine/anim/AnimationCurve.h"

#include <algorithm>
#include <cmath>

namespace engine {

// The stable sort keeps keys of equal time in the order given, and AddKey likewise inserts after
// its equals.
AnimationCurve::AnimationCurve(std::vector<Keyframe> keys) : m_Keys(std::move(keys)) {
  std::stable_sort(m_Keys.begin(), m_Keys.end(),
                   [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
}

AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
  // From (1, 10) to (3, 20) the slope is 5. Equal times give 0 instead of a division by zero.
  float slope = t1 != t0 ? (v1 - v0) / (t1 - t0) : 0;
  return AnimationCurve({{t0, v0, 0, slope}, {t1, v1, slope, 0}});
}

void AnimationCurve::AddKey(const Keyframe& key) {
  auto at = std::upper_bound(m_Keys.begin(), m_Keys.end(), key.time,
                             [](float t, const Keyframe& k) { return t < k.time; });
  m_Keys.insert(at, key);
}

float AnimationCurve::Evaluate(float time) const {
  if (m_Keys.empty()) return 0;
  // NaN fails both range checks below, and the search would then return end().
  if (std::isnan(time)) return m_Keys.front().value;
  if (time <= m_Keys.front().time) return m_Keys.front().value;
  if (time >= m_Keys.back().time) return m_Keys.back().value;
  auto next = std::upper_bound(m_Keys.begin(), m_Keys.end(), time,
                               [](float t, const Keyframe& k) { return t < k.time; });
  const Keyframe& b = *next;
  const Keyframe& a = *(next - 1);
  float dt = b.time - a.time;
  if (dt <= 0) return b.value;
  // An infinite tangent is a step: the value holds until the next key.
  if (std::isinf(a.outTangent) || std::isinf(b.inTangent)) return a.value;
  float t = (time - a.time) / dt;
  float t2 = t * t, t3 = t2 * t;
  // Hermite weights; the tangents are per unit of time, hence the factor dt. Values 0 and 10 with
  // dt 2, outTangent 4 and inTangent 0 give 0.125 * 2 * 4 + 0.5 * 10 = 6 at t = 0.5.
  float h00 = 2 * t3 - 3 * t2 + 1, h10 = t3 - 2 * t2 + t, h01 = -2 * t3 + 3 * t2, h11 = t3 - t2;
  return h00 * a.value + h10 * dt * a.outTangent + h01 * b.value + h11 * dt * b.inTangent;
}

}  // namespace engine
