#pragma once
// Paged and tabbed screens: PageView snaps a horizontal scroll view to pages after a swipe and turns
// pages on calls; UItestVW slides a row of items with two arrow buttons; UIbottomMove is a bottom
// tab bar.
#include <string>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Node.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Selectable.h"
#include "scene/SceneCallbacks.h"

namespace shoal {

class PageView final : public engine::Component,
                       public engine::IBeginDragHandler,
                       public engine::IEndDragHandler {
 public:
  const char* TypeName() const override { return "PageView"; }

  // Snap speed: a snap after a swipe completes after 1 / smooting seconds.
  float smooting = 4;
  // How far the swipe's own motion is projected before the page is chosen.
  float sensitivity = 0;
  // Duration of a page change asked for by a call (seconds).
  float clickSpeed = 0.5f;
  // Each gets the page index in decimal.
  SceneCallback<const std::string&> SetPageIndexLua, UpPageIndexLua, DownPageIndexLua, OnPageChanged;
  // Assignable by scripts; nothing calls them.
  SceneCallback<const std::string&> BeginDragLua, EndDragLua;

  engine::Ref<engine::ScrollRect> rect;
  float targethorizontal = 0;
  bool isDrag = false;
  std::vector<float> posList;
  int32_t currentPageIndex = -1;
  bool stopMove = true;
  float startTime = 0;
  float startDragHorizontal = 0;

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnBeginDrag(engine::PointerEventData& data) override;
  void OnEndDrag(engine::PointerEventData& data) override;

  // Tweens to page `index` over `speed` seconds (0: clickSpeed), then SetPageIndex. An index with
  // no page logs "页码不存在  " and the index.
  void pageTo(int32_t index, float speed);
  void upPage();
  void downPage();
  void SetPageIndex(int32_t index);
  // Computes the page positions again from the content's current width and children.
  void RefreshStart();

 private:
  void ComputePositions();
  float Horizontal() const;
};

// Slides `target` by `dis` / `dis02` with the two arrow buttons; at most one move per half second.
class UItestVW final : public engine::Component {
 public:
  const char* TypeName() const override { return "UItestVW"; }
  engine::Ref<engine::Node> target;
  engine::Ref<engine::Button> left_btn, right_btn;
  engine::Vector3 dis{600, 0, 0};
  engine::Vector3 dis02{600, 0, 0};
  float timer = 0;
  bool ready = true;

  void Awake() override;
  void Update() override;
  void moveItemLeft();
  void moveItemRight();

 private:
  void MoveBy(const engine::Vector3& delta);
};

// A bottom tab bar: a tab's click shows its highlighted image and hides its button.
class UIbottomMove final : public engine::Component {
 public:
  const char* TypeName() const override { return "UIbottomMove"; }
  bool WantsFrameCalls() const override { return false; }
  std::vector<engine::Ref<engine::Node>> buttons;
  std::vector<engine::Ref<engine::SceneObject>> images;
  int32_t state = 3;

  void Awake() override;
  void Move();
  void OnShow();
};

}  // namespace shoal
