#pragma once
// A designer's curve: keys of time, value and tangents, cubic Hermite between neighbouring keys,
// clamped to the first and last key's values outside them.
#include <vector>

namespace engine {

struct Keyframe {
  float time = 0;
  float value = 0;
  float inTangent = 0;   // slope arriving at the key
  float outTangent = 0;  // slope leaving the key
};

class AnimationCurve {
 public:
  AnimationCurve() = default;
  // Keys are kept sorted by time.
  explicit AnimationCurve(std::vector<Keyframe> keys);
  // A straight line from (t0, v0) to (t1, v1).
  static AnimationCurve Linear(float t0, float v0, float t1, float v1);

  float Evaluate(float time) const;  // 0 for a curve without keys
  const std::vector<Keyframe>& keys() const { return m_Keys; }
  int length() const { return int(m_Keys.size()); }
  void AddKey(const Keyframe& key);

 private:
  std::vector<Keyframe> m_Keys;
};

}  // namespace engine
