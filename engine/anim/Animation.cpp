/*
 * Picks the sprite for a moment in a clip and puts it on the object's Image or SpriteRenderer. The
 * component keeps no clock: callers find a state, advance the time themselves and pass both to
 * Sample.
 */
#include "engine/anim/Animation.h"

#include <cmath>

#include "engine/render/SpriteRenderer.h"
#include "engine/scene/SceneFormatRegistry.h"
#include "engine/ui/Graphic.h"

namespace engine {

// With 8 frames at 12 per second, time 1.0 gives 12: a looping clip shows 12 % 8 = 4, another
// holds 7. The negated comparisons also send a NaN time or rate to frame 0.
int AnimationClip::FrameIndex(float time) const {
  int n = int(frames.size());
  if (n == 0) return -1;
  if (!(frameRate > 0) || !(time > 0)) return 0;
  int64_t i = int64_t(std::floor(double(time) * frameRate));
  if (loop) return int(i % n);
  return int(std::min<int64_t>(i, n - 1));
}

void Animation::AddClip(std::shared_ptr<AnimationClip> clip, const std::string& name) {
  for (State& s : states)
    if (s.name == name) {
      s.clip = std::move(clip);
      return;
    }
  states.push_back({name, std::move(clip)});
}

// The pointer leads into states, so an AddClip that appends may invalidate it.
const Animation::State* Animation::Find(const std::string& name) const {
  for (const State& s : states)
    if (s.name == name) return &s;
  return nullptr;
}

void Animation::Sample(const AnimationClip& clip, float time) {
  int i = clip.FrameIndex(time);
  // A clip without frames leaves the current sprite showing.
  if (i < 0) return;
  const std::shared_ptr<Sprite>& frame = clip.frames[size_t(i)];
  if (auto* image = GetComponent<Image>()) {
    image->sprite = frame;
  } else if (auto* sr = GetComponent<SpriteRenderer>()) {
    sr->sprite = frame;
  }
}

namespace {
struct StateSpec {
  std::string name;
  float frameRate = 12;
  bool loop = true;
};
}  // namespace

void RegisterAnimationComponents(ComponentRegistry& registry) {
  registry.Register<Animation>("Animation")
      .Property<Animation, std::vector<std::string>>(
          "states",
          [](const Animation& a) {
            std::vector<std::string> names;
            for (const auto& s : a.states) names.push_back(s.name);
            return names;
          },
          [](Animation& a, std::vector<std::string> names) {
            // Names already present keep their clips, and states absent from the list stay. New
            // ones get an empty clip, which Sample ignores until code fills in frames.
            for (const std::string& n : names)
              if (!a.Find(n)) a.AddClip(std::make_shared<AnimationClip>(AnimationClip{n, {}, 12, true}), n);
          })
      .CopyAlso<Animation>([](Animation& dst, const Animation& src) { dst.states = src.states; });
}

}  // namespace engine
