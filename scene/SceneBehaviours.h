#pragma once
// Small components of the game's scenes and templates: a follower, the camera that follows a
// target, a turning object, the frame-rate display, a progress bar, the gesture compatibility switch,
// and two empty components that scenes still name.
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Node.h"

namespace engine {
class Camera;
class SpriteRenderer;
class Texture2D;
struct Material;
}  // namespace engine

namespace shoal {

// Keeps this object just below `follower`; parks it far away while the follower is inactive, and
// when the follower is gone returns a cloud to its pool (other objects are parked).
class follow final : public engine::Component {
 public:
  const char* TypeName() const override { return "follow"; }
  engine::Ref<engine::Node> follower;
  void Update() override;
};

// Shows the render texture `t` on this object's renderer.
class spriteshadow final : public engine::Component {
 public:
  const char* TypeName() const override { return "spriteshadow"; }
  std::shared_ptr<engine::Texture2D> t;
  void Update() override;
};

// An enemy's shadow: picks, from `showTex`, the texture named like the enemy (the second
// "/"-separated part of its grandparent's name, before any "("), makes it the render target of the
// camera `ca`, shows it on this object's renderer, and holds `g1` at the fixed world rotation `q`.
// The pick is made on the first frame, so textures and camera set by code after creation count.
class spriteshadowEnemy final : public engine::Component {
 public:
  const char* TypeName() const override { return "spriteshadowEnemy"; }
  std::vector<std::shared_ptr<engine::Texture2D>> showTex;
  engine::Ref<engine::Camera> ca;
  std::shared_ptr<engine::Texture2D> tt;
  engine::Quaternion q{1, 0, 0, 0};
  std::vector<std::string> nameSplit, name;
  engine::Ref<engine::Node> g1;
  void Start() override;
  void Update() override;
};

// Scrolls the main texture of its renderer's material by `scrollVelocity` texture units a second.
class BackgroundScroller final : public engine::Component {
 public:
  const char* TypeName() const override { return "BackgroundScroller"; }
  engine::Vector2 scrollVelocity{0, 0};
  // The material scrolled: the one of this object's sprite renderer (null without one).
  engine::Material* material() const;
  void Awake() override;
  void Update() override;

 private:
  engine::Ref<engine::SpriteRenderer> m_Renderer;
};

// Follows `Target` at the offset it had on the first frame; `frozeX` keeps the camera's own x.
class GameCameraCtrl final : public engine::Component {
 public:
  const char* TypeName() const override { return "GameCameraCtrl"; }
  float X = 0, Y = 0, Z = 0;
  bool frozeX = true;
  engine::Ref<engine::Node> Target;
  void Start() override;
  void Update() override;
};

// Turns 100 degrees a second about the vertical axis.
class Rotate final : public engine::Component {
 public:
  const char* TypeName() const override { return "Rotate"; }
  engine::Vector3 angle{0, 0, 0};
  void Start() override;
  void Update() override;
};

// The smoothed frame time and rate in a box at the top left, refreshed once a second.
class FPSDisplay final : public engine::Component {
 public:
  const char* TypeName() const override { return "FPSDisplay"; }
  float deltaTime = 0;
  float lastTime = 0;
  std::string text;
  void Update() override;
  void OnGUI() override;
  // "{0:0.0} ms ({1:0.} fps)" of a frame time in seconds.
  static std::string Format(float deltaTime);
};

// Sizes the fill element `loading` to `value` of its full width.
class ProgressBar final : public engine::Component {
 public:
  const char* TypeName() const override { return "ProgressBar"; }
  float value = 0;
  engine::Ref<engine::RectNode> loading;
  float height = 0, all = 0;
  void Awake() override;
  void Update() override;

 private:
  bool m_Measured = false;
};

// The gesture layer's user-interface compatibility mode: while on, a finger that comes down on a
// user-interface element drawn over a virtual joystick belongs to that element, not to the stick.
class UICompatibility final : public engine::Component {
 public:
  const char* TypeName() const override { return "UICompatibility"; }
  bool WantsFrameCalls() const override { return false; }
  static void SetCompatibility(bool value);
  static bool GetCompatibility();
};

// Scenes name these; they do nothing.
class Ball final : public engine::Component {
 public:
  const char* TypeName() const override { return "Ball"; }
  bool WantsFrameCalls() const override { return false; }
};
// Known to scenes as "test"; the C++ name differs because shoal::test is the tests' namespace.
class TestBehaviour final : public engine::Component {
 public:
  const char* TypeName() const override { return "test"; }
  bool WantsFrameCalls() const override { return false; }
};

}  // namespace shoal
