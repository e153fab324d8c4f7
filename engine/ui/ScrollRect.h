#pragma once
// A scrolled view: `content` moves inside `viewport` (the scroll rect's own node when unset) by
// dragging or by setting the normalized position (0 = left/bottom edge, 1 = right/top edge).
#include "engine/scene/Component.h"
#include "engine/scene/Node.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Event.h"

namespace engine {

class ScrollRect : public Component, public IBeginDragHandler, public IDragHandler, public IEndDragHandler {
 public:
  const char* TypeName() const override { return "ScrollRect"; }
  bool WantsFrameCalls() const override { return false; }

  Ref<RectNode> content;
  Ref<RectNode> viewport;
  bool horizontal = true;
  bool vertical = true;

  Vector2 normalizedPosition() const;
  void SetNormalizedPosition(Vector2 position);
  float horizontalNormalizedPosition() const { return normalizedPosition().x; }
  float verticalNormalizedPosition() const { return normalizedPosition().y; }
  void SetHorizontalNormalizedPosition(float x) { SetNormalizedPosition({x, normalizedPosition().y}); }
  void SetVerticalNormalizedPosition(float y) { SetNormalizedPosition({normalizedPosition().x, y}); }
  Event<Vector2> onValueChanged;

  void OnBeginDrag(PointerEventData& data) override;
  void OnDrag(PointerEventData& data) override;
  void OnEndDrag(PointerEventData& data) override;
  bool dragging() const { return m_Dragging; }

 private:
  RectNode* View() const;
  // Content's bounds in the viewport's space, and the viewport's own.
  Rect ContentBounds() const;
  bool m_Dragging = false;
};

}  // namespace engine
