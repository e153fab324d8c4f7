/*
 * Fits the root canvas to the screen and turns pointer and typing input into widget state. Toggle,
 * slider and text field store a new value before they run their change event, and run none when
 * the value stays the same, so a listener reads the new state and can set it again without
 * looping. The field being typed into is not stored in one place: it is found from each field's
 * focus flag and an app-wide counter. The scroll view keeps no position of its own but works it
 * out from the content and view rectangles.
 */
#include <algorithm>
#include <cmath>

#include "engine/core/App.h"
#include "engine/input/Screen.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Selectable.h"

namespace engine {

Canvas* Graphic::canvas() const {
  // The search starts at this element's own node, so a canvas on the same object is found first,
  // then the nearest one above.
  for (Node* n = node(); n; n = n->parent())
    if (auto* c = n->gameObject()->GetComponent<Canvas>()) return c;
  return nullptr;
}

// ---- Canvas ----

void Canvas::Awake() {
  app().Get<EventSystem>();
  FitToScreen();
}

bool Canvas::isRootCanvas() const {
  // Starts at the parent, since this canvas would otherwise find itself.
  for (Node* n = node() ? node()->parent() : nullptr; n; n = n->parent())
    if (n->gameObject()->GetComponent<Canvas>()) return false;
  return true;
}

namespace {
void RelayoutBelow(Node* n) {
  for (Node* child : n->children()) {
    if (auto* r = dynamic_cast<RectNode*>(child)) r->Relayout();
    // Goes down through plain nodes too, so that a RectNode below one is still reached; each
    // parent is laid out before its children.
    RelayoutBelow(child);
  }
}
}  // namespace

void Canvas::FitToScreen() {
  RectNode* r = rectNode();
  if (!r || r->parent() || !isRootCanvas()) return;
  Screen& screen = app().Get<Screen>();
  Vector2 pixels(float(screen.width()), float(screen.height()));
  float s = scaleFactor();
  // Size in canvas units: a 1920x1080 screen at scale 2 gives 960x540, and the node's scale of 2
  // brings that back to the full screen.
  Vector2 size = pixels / s;
  Vector3 centre(pixels.x * r->pivot.x, pixels.y * r->pivot.y, 0);
  Vector3 scale(s, s, 1);
  // With nothing changed, the walk over the whole tree below is skipped.
  if (r->sizeDelta == size && r->anchorMin == r->anchorMax && r->localPosition() == centre &&
      r->localScale() == scale)
    return;
  r->anchorMin = r->anchorMax = Vector2(0.5f, 0.5f);
  r->sizeDelta = size;
  r->SetLocalScale(scale);
  r->SetLocalPosition(centre);
  RelayoutBelow(r);
}

float Canvas::scaleFactor() const {
  if (!isRootCanvas()) return 1;
  auto* scaler = GetComponent<CanvasScaler>();
  if (!scaler || !scaler->enabled() || scaler->IsDestroyed()) return 1;
  Screen& screen = app().Get<Screen>();
  float s = scaler->ScaleFor(Vector2(float(screen.width()), float(screen.height())));
  // FitToScreen divides by this factor, so a zero, negative or non-finite one becomes 1.
  return std::isfinite(s) && s > 0 ? s : 1;
}

// ---- Button, Toggle ----

void Button::OnPointerClick(PointerEventData&) {
  if (IsInteractable()) onClick.Invoke();
}

void Toggle::SetIsOn(bool on) {
  if (m_IsOn == on) return;
  m_IsOn = on;
  onValueChanged.Invoke(on);
}

void Toggle::OnPointerClick(PointerEventData&) {
  if (IsInteractable()) SetIsOn(!m_IsOn);
}

// ---- Slider ----

void Slider::SetRange(float minValue, float maxValue) {
  if (minValue > maxValue) std::swap(minValue, maxValue);
  m_Min = minValue;
  m_Max = maxValue;
  SetValue(m_Value);
}

float Slider::Clamp(float v) const {
  // std::clamp lets NaN through, because comparisons with it are false, so it is replaced by the
  // minimum first.
  if (std::isnan(v)) v = m_Min;
  v = std::clamp(v, m_Min, m_Max);
  return wholeNumbers ? std::round(v) : v;
}

void Slider::SetValue(float value) {
  float v = Clamp(value);
  if (v == m_Value) return;
  m_Value = v;
  UpdateVisuals();
  onValueChanged.Invoke(v);
}

void Slider::SetValueWithoutNotify(float value) {
  m_Value = Clamp(value);
  UpdateVisuals();
}

void Slider::UpdateVisuals() {
  RectNode* fill = fillRect.get();
  if (!fill) return;
  fill->anchorMin = Vector2(0, 0);
  // With no size of its own, the fill covers just the area between its anchors: value 3 in the
  // range 2 to 6 gives 0.25, a quarter of the width.
  fill->anchorMax = Vector2(normalizedValue(), 1);
  fill->sizeDelta = Vector2(0, 0);
  fill->SetAnchoredPosition(Vector2(0, 0));
  fill->Relayout();
}

float Slider::normalizedValue() const {
  // A range with equal ends would divide by zero, so it reads as 0.
  return m_Max > m_Min ? (m_Value - m_Min) / (m_Max - m_Min) : 0.0f;
}
void Slider::SetNormalizedValue(float t) {
  SetValue(m_Min + (m_Max - m_Min) * t);
}

void Slider::SetFromPointer(const PointerEventData& data) {
  RectNode* r = rectNode();
  if (!r) return;
  Rect w = r->worldRect();
  if (w.width <= 0) return;
  // A slider starting at x 100 and 200 wide, pressed at x 150, gives 0.25. A drag past either end
  // stays at 0 or 1.
  SetNormalizedValue(std::clamp((data.position.x - w.x) / w.width, 0.0f, 1.0f));
}

void Slider::OnPointerDown(PointerEventData& data) {
  if (IsInteractable()) SetFromPointer(data);
}
void Slider::OnDrag(PointerEventData& data) {
  if (IsInteractable()) SetFromPointer(data);
}

// ---- InputField ----

void InputField::SetText(std::string text) {
  if (characterLimit > 0) {
    // Cut at a character boundary, counting UTF-8 lead bytes.
    int chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      // Continuation bytes (10xxxxxx) are not counted. With a limit of 2, "aéb" takes four bytes;
      // the third character starts at index 3, so the text is cut to the three bytes of "aé".
      if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && ++chars > characterLimit) {
        text.resize(i);
        break;
      }
    }
  }
  if (text == m_Text) return;
  m_Text = std::move(text);
  ShowText();
  onValueChanged.Invoke(m_Text);
}

void InputField::EndEdit() {
  // Cleared before onEndEdit runs, so a listener that asks for the focused field does not get this
  // one.
  m_Focused = false;
  m_Composition.clear();
  ShowText();
  onEndEdit.Invoke(m_Text);
}

namespace {
// Focus order across the fields of one app: the field focused last is the one typed into.
struct FocusCounter {
  uint64_t next = 0;
};
}  // namespace

void InputField::OnPointerClick(PointerEventData&) {
  if (!IsInteractable()) return;
  // One field at a time: the one focused before ends its edit.
  if (InputField* before = Focused(app()); before && before != this) before->EndEdit();
  m_Focused = true;
  // The highest number wins in Focused(), so a click on a field makes it the latest even if others
  // still carry the flag.
  m_FocusOrder = ++app().Get<FocusCounter>().next;
}

void InputField::InsertText(std::string_view typed) {
  m_Composition.clear();
  SetText(m_Text + std::string(typed));
  // SetText returns early when the text stays the same, for instance at the character limit;
  // without this call the cleared composition would remain on screen.
  ShowText();
}

void InputField::DeleteBackward() {
  if (m_Text.empty()) return;
  size_t i = m_Text.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(m_Text[i]) & 0xC0) == 0x80) --i;  // back to a lead byte
  SetText(m_Text.substr(0, i));
}

void InputField::SetComposition(std::string composition) {
  if (composition == m_Composition) return;
  m_Composition = std::move(composition);
  ShowText();
}

void InputField::ShowText() {
  if (Text* t = textComponent.get()) t->SetText(m_Text + m_Composition);
}

InputField* InputField::Focused(App& app) {
  InputField* best = nullptr;
  for (SceneObject* o : app.scene().objects()) {
    auto* f = o->GetComponent<InputField>();
    // A focused field that is disabled or inactive is passed over but keeps its flag, so it can be
    // found again once it is usable.
    if (f && f->m_Focused && f->IsInteractable() && o->activeInHierarchy() &&
        (!best || f->m_FocusOrder > best->m_FocusOrder))
      best = f;
  }
  return best;
}

// ---- ScrollRect ----

RectNode* ScrollRect::View() const {
  if (RectNode* v = viewport.get()) return v;
  return rectNode();
}

Rect ScrollRect::ContentBounds() const {
  // The content is not checked for null here; callers do that first.
  RectNode* c = content.get();
  Rect r = c->rect();
  Vector3 p = c->localPosition();
  return Rect{p.x + r.x, p.y + r.y, r.width, r.height};
}

Vector2 ScrollRect::normalizedPosition() const {
  RectNode* view = View();
  if (!content || !view) return {0, 0};
  Rect v = view->rect(), c = ContentBounds();
  // The part of the content that does not fit. Content 300 high in a view of 100 hides 200: the
  // position is 0 when the minimum edges meet and 1 when the maximum edges meet. An axis that
  // hides nothing reads 0.
  Vector2 hidden = c.size() - v.size();
  Vector2 out{0, 0};
  for (int i = 0; i < 2; ++i)
    if (hidden[i] > 0) out[i] = std::clamp((v.min()[i] - c.min()[i]) / hidden[i], 0.0f, 1.0f);
  return out;
}

void ScrollRect::SetNormalizedPosition(Vector2 position) {
  RectNode* view = View();
  RectNode* c = content.get();
  if (!c || !view) return;
  Vector2 before = normalizedPosition();
  Rect v = view->rect(), b = ContentBounds();
  Vector2 hidden = b.size() - v.size();
  Vector3 p = c->localPosition();
  bool axis[2] = {horizontal, vertical};
  for (int i = 0; i < 2; ++i) {
    if (!axis[i] || hidden[i] <= 0) continue;
    float t = std::clamp(position[i], 0.0f, 1.0f);
    // The inverse of normalizedPosition: with the view's minimum at 0 and 200 hidden, 0.25 puts
    // the content's minimum at -50.
    float wantMin = v.min()[i] - t * hidden[i];
    p[i] += wantMin - b.min()[i];
  }
  c->SetLocalPosition(p);
  if (normalizedPosition() != before) onValueChanged.Invoke(normalizedPosition());
}

void ScrollRect::OnBeginDrag(PointerEventData&) {
  // Decided once at the start: a drag begun while the component is disabled moves nothing, even if
  // it is enabled midway.
  m_Dragging = isActiveAndEnabled();
}

void ScrollRect::OnDrag(PointerEventData& data) {
  RectNode* view = View();
  RectNode* c = content.get();
  if (!m_Dragging || !c || !view) return;
  Vector2 before = normalizedPosition();
  Rect v = view->rect(), b = ContentBounds();
  Vector3 p = c->localPosition();
  // The pointer moved in screen pixels; the content moves in its parent's units (a scaled canvas).
  Vector2 delta = data.delta;
  if (Node* parent = c->parent()) {
    // The fourth component is 0, so the parent's scale and rotation apply to the movement but its
    // position does not. A parent scaled to zero has no usable inverse; the pixel delta is then
    // kept.
    Vector4 local = parent->worldToLocalMatrix() * Vector4(data.delta, 0, 0);
    if (std::isfinite(local.x) && std::isfinite(local.y)) delta = Vector2(local.x, local.y);
  }
  bool axis[2] = {horizontal, vertical};
  for (int i = 0; i < 2; ++i) {
    if (!axis[i]) continue;
    float moved = p[i] + delta[i];
    // Content stays covering the view (clamped movement, no elastic overshoot headless).
    float lo = p[i] + (v.max()[i] - b.max()[i]), hi = p[i] + (v.min()[i] - b.min()[i]);
    // For a view from 0 to 100, content from 0 to 300 may shift by -200 to 0. Content from 0 to 60
    // gives the limits 40 and 0, which are swapped, so it can move about inside the view.
    if (lo > hi) std::swap(lo, hi);
    p[i] = std::clamp(moved, lo, hi);
  }
  c->SetLocalPosition(p);
  if (normalizedPosition() != before) onValueChanged.Invoke(normalizedPosition());
}

void ScrollRect::OnEndDrag(PointerEventData&) {
  m_Dragging = false;
}

}  // namespace engine
