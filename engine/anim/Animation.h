#pragma once
// Frame animation: clips of sprites at a frame rate, and the Animation component that holds named
// states (one clip each, in order) and shows a clip's frame on its object's Image or SpriteRenderer.
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/Component.h"

namespace engine {

class Sprite;
class ComponentRegistry;

struct AnimationClip {
  std::string name;
  std::vector<std::shared_ptr<Sprite>> frames;
  float frameRate = 12;
  bool loop = true;
  float length() const { return frameRate > 0 ? float(frames.size()) / frameRate : 0; }
  // The frame index shown at `time` (wrapped when looping, else held on the last frame); -1 when
  // the clip has no frames.
  int FrameIndex(float time) const;
};

class Animation final : public Component {
 public:
  const char* TypeName() const override { return "Animation"; }
  bool WantsFrameCalls() const override { return false; }

  struct State {
    std::string name;
    std::shared_ptr<AnimationClip> clip;
  };
  // In order; names are distinct (AddClip replaces the clip of an existing name).
  std::vector<State> states;
  void AddClip(std::shared_ptr<AnimationClip> clip, const std::string& name);
  const State* Find(const std::string& name) const;

  // Shows the frame of `clip` at `time` on this object's Image, else its SpriteRenderer.
  void Sample(const AnimationClip& clip, float time);
};

// Documents declare states by name with their rate and looping; frames are set by code.
void RegisterAnimationComponents(ComponentRegistry& registry);

}  // namespace engine
