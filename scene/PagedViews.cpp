/*
 * Three screen controllers turn swipes and button clicks into movement or visibility. The page
 * view keeps a list of normalised scroll positions, one per page; a released swipe picks the
 * nearest and Update eases towards it, while page calls run a tween instead. The item row moves
 * its target by fixed steps behind a cool-down counted in Update. The tab bar maps the selected
 * button's name to an index and shows or hides its parallel lists by it.
 */
#include "scene/PagedViews.h"

#include <algorithm>
#include <cmath>

#include "engine/core/App.h"
#include "engine/scene/SceneObject.h"
#include "engine/tween/Tween.h"
#include "scene/VelaUtils.h"

namespace shoal {

// ---- PageView ----

void PageView::Awake() {
  rect = GetComponent<engine::ScrollRect>();
}

void PageView::Start() {
  ComputePositions();
}

// The list is emptied first because ComputePositions only appends.
void PageView::RefreshStart() {
  posList.clear();
  ComputePositions();
}

// Page i starts i viewport widths into a scrollable length of W - w. With W = 3000, w = 1000 and
// three children the list is 0, 0.5, 1. The two ends are added unconditionally, so the list has at
// least two entries afterwards.
void PageView::ComputePositions() {
  if (!rect) rect = GetComponent<engine::ScrollRect>();
  engine::ScrollRect* scroll = rect.get();
  engine::RectNode* content = scroll ? scroll->content.get() : nullptr;
  float W = content ? content->rect().width : 0;
  float w = rectNode() ? rectNode()->rect().width : 0;
  int children = content ? content->childCount() : 0;
  posList.push_back(0);
  for (int i = 1; i < children - 1; ++i) posList.push_back(w * static_cast<float>(i) / (W - w));
  posList.push_back(1);
}

float PageView::Horizontal() const {
  return rect ? rect->horizontalNormalizedPosition() : 0.0f;
}

void PageView::OnBeginDrag(engine::PointerEventData&) {
  isDrag = true;
  startDragHorizontal = Horizontal();
}

// A swipe from 0.2 to 0.4 with sensitivity 0.5 is projected to 0.5 before the nearest page is
// sought; with sensitivity 0 the release point itself decides. The page callbacks run here, before
// the view has moved to its page.
void PageView::OnEndDrag(engine::PointerEventData&) {
  if (posList.empty()) ComputePositions();
  float p = Horizontal();
  float t = std::clamp(p + (p - startDragHorizontal) * sensitivity, 0.0f, 1.0f);
  size_t index = 0;
  float best = std::abs(posList[0] - t);
  for (size_t i = 1; i < posList.size(); ++i) {
    float d = std::abs(posList[i] - t);
    if (d < best) {  // a tie keeps the lower page
      best = d;
      index = i;
    }
  }
  SetPageIndex(static_cast<int32_t>(index));
  isDrag = false;
  startTime = 0;
  stopMove = false;
  targethorizontal = posList[index];
}

void PageView::Update() {
  if (isDrag || stopMove || !rect) return;
  startTime += static_cast<float>(app().time().deltaTime);
  float factor = startTime * smooting;
  float from = Horizontal();
  float k = std::min(1.0f, factor);
  rect->SetHorizontalNormalizedPosition(from + (targethorizontal - from) * k);
  if (factor >= 1) stopMove = true;
}

// The current index changes only when the tween completes, so until then upPage and downPage still
// count from the old page.
void PageView::pageTo(int32_t index, float speed) {
  if (speed == 0) speed = clickSpeed;
  if (index < 0 || index >= static_cast<int32_t>(posList.size())) {
    app().log().Warning("页码不存在  " + std::to_string(index));
    return;
  }
  if (!rect) return;
  // The component may be destroyed while the tween runs, so the completion checks the reference
  // before using it.
  engine::Ref<PageView> self(this);
  engine::tween::DOHorizontalNormalizedPos(rect.get(), posList[static_cast<size_t>(index)], speed)
      ->OnComplete([self, index] {
        if (PageView* s = self.get()) s->SetPageIndex(index);
      });
}

// From the initial index of -1 this goes to page 0. The callback gets the destination as the move
// starts, not when it ends.
void PageView::upPage() {
  int32_t i = currentPageIndex + 1;
  if (i < 0 || i >= static_cast<int32_t>(posList.size())) return;
  pageTo(i, 0);
  CallLogged(*this, "UpPageIndexLua", UpPageIndexLua, std::to_string(i));
}

void PageView::downPage() {
  int32_t i = currentPageIndex - 1;
  if (i < 0 || i >= static_cast<int32_t>(posList.size())) return;
  pageTo(i, 0);
  CallLogged(*this, "DownPageIndexLua", DownPageIndexLua, std::to_string(i));
}

// Setting the same index again calls nothing. The field is updated before the callbacks, so they
// can already read the new page from it.
void PageView::SetPageIndex(int32_t index) {
  if (index == currentPageIndex) return;
  currentPageIndex = index;
  std::string text = std::to_string(index);
  CallLogged(*this, "OnPageChanged", OnPageChanged, text);
  CallLogged(*this, "SetPageIndexLua", SetPageIndexLua, text);
}

// ---- UItestVW ----

void UItestVW::Awake() {
  // The left arrow brings the previous item into view by moving the row right.
  // The buttons may outlive this component: their listeners hold it weakly.
  engine::Ref<UItestVW> self(this);
  if (engine::Button* b = left_btn.get())
    b->onClick.AddListener([self] {
      if (UItestVW* s = self.get()) s->moveItemRight();
    });
  if (engine::Button* b = right_btn.get())
    b->onClick.AddListener([self] {
      if (UItestVW* s = self.get()) s->moveItemLeft();
    });
}

// Time is counted only during a cool-down, which lasts just over the half second that a slide
// takes.
void UItestVW::Update() {
  if (ready) return;
  timer += static_cast<float>(app().time().deltaTime);
  if (timer > 0.5f) {
    ready = true;
    timer = 0;
  }
}

// The first step from the start uses dis and later ones dis02. With 600 and 800 the row goes from
// 0 to -600, then to -1400; below -3500 it goes no further.
void UItestVW::moveItemLeft() {
  if (!ready) return;
  ready = false;  // the cool-down starts even when no move follows
  engine::Node* t = target.get();
  if (!t) return;
  float x = t->localPosition().x;
  if (x < -3500) return;
  MoveBy(-(x > -251 ? dis : dis02));
}

// The limits mirror moveItemLeft so that steps are undone in reverse: -1400 returns by dis02 to
// -600, then by dis to 0.
void UItestVW::moveItemRight() {
  if (!ready) return;
  ready = false;
  engine::Node* t = target.get();
  if (!t) return;
  float x = t->localPosition().x;
  if (x > -200) return;
  MoveBy(x < -900 ? dis02 : dis);
}

// Callers must have checked that target is present.
void UItestVW::MoveBy(const engine::Vector3& delta) {
  engine::Node* t = target.get();
  engine::tween::DOLocalMove(t, t->localPosition() + delta, 0.5f);
}

// ---- UIbottomMove ----

void UIbottomMove::Awake() {
  state = 3;
  engine::Ref<UIbottomMove> self(this);
  // The buttons share one handler; Move tells them apart by the selected object's name.
  for (auto& b : buttons)
    if (engine::Node* n = b.get())
      if (auto* button = n->gameObject()->GetComponent<engine::Button>())
        button->onClick.AddListener([self] {
          if (UIbottomMove* s = self.get()) s->Move();
        });
}

// The indices must match the order of images and buttons: bag_btn gives 1, which shows images[1]
// and hides buttons[1]. An unlisted name keeps the current tab.
void UIbottomMove::Move() {
  static const std::pair<const char*, int32_t> kTabs[] = {
      {"shop_btn", 0}, {"bag_btn", 1}, {"fuben_btn", 2}, {"exchange_btn", 3}, {"activity_btn", 4}};
  std::string selected = VelaUtils::currentSelectedGameObject();
  for (auto& [name, index] : kTabs)
    if (selected == name) state = index;
  OnShow();
}

void UIbottomMove::OnShow() {
  for (size_t i = 0; i < images.size(); ++i) {
    bool current = static_cast<int32_t>(i) == state;
    if (engine::SceneObject* image = images[i].get()) image->SetActive(current);
    if (i < buttons.size())
      if (engine::Node* b = buttons[i].get()) b->gameObject()->SetActive(!current);
  }
}

}  // namespace shoal
