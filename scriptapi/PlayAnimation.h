#pragma once
// PlayAnimation: named frame-animation clips of the first child's Animation component, and a
// selection that plays: while not paused `time` advances by the frame time times `speed`, the
// selection's frame is shown on the child, and a selection that does not loop calls its `action`
// once when it ends (then holds its last frame).
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/Animation.h"
#include "engine/scene/Component.h"

namespace engine {
class Sprite;
}

namespace shoal {

class PlayAnimation final : public engine::Component {
 public:
  const char* TypeName() const override { return "PlayAnimation"; }
  void Awake() override;
  void Update() override;

  void SetAnimation(const std::string& name);
  void SetAnimation(const std::string& name, std::function<void()> action);
  void SetPause(bool paused) { pause = paused; }
  int32_t GetAnimationFrameCount(const std::string& name);

  std::vector<std::shared_ptr<engine::Sprite>> sprites;
  float speed = 1;
  std::map<std::string, std::vector<std::shared_ptr<engine::AnimationClip>>> _animations;
  const std::vector<std::shared_ptr<engine::AnimationClip>>* _currentAni = nullptr;
  engine::Ref<engine::Animation> _ani;
  float time = 0;
  bool pause = false;
  std::function<void()> action;

 private:
  bool m_Ended = false;
};

}  // namespace shoal
