#pragma once
// Interactive widgets: Button, Toggle, Slider, InputField. Each reacts only while interactable and
// active and enabled.
#include <string>
#include <string_view>

#include "engine/scene/Component.h"
#include "engine/scene/Node.h"
#include "engine/ui/Event.h"
#include "engine/ui/EventSystem.h"

namespace engine {

class Graphic;
class Text;

class Selectable : public Component {
 public:
  const char* TypeName() const override { return "Selectable"; }
  bool WantsFrameCalls() const override { return false; }
  bool interactable = true;
  Ref<Graphic> targetGraphic;
  bool IsInteractable() const { return interactable && isActiveAndEnabled(); }
};

class Button : public Selectable, public IPointerClickHandler {
 public:
  const char* TypeName() const override { return "Button"; }
  Event<> onClick;
  void OnPointerClick(PointerEventData& data) override;
};

class Toggle : public Selectable, public IPointerClickHandler {
 public:
  const char* TypeName() const override { return "Toggle"; }
  bool isOn() const { return m_IsOn; }
  // Calls onValueChanged when the state changes.
  void SetIsOn(bool on);
  void SetIsOnWithoutNotify(bool on) { m_IsOn = on; }
  Event<bool> onValueChanged;
  void OnPointerClick(PointerEventData& data) override;

 private:
  bool m_IsOn = true;
};

// Horizontal, left to right: a press or drag sets the value from the pointer's place on the slider.
class Slider : public Selectable, public IPointerDownHandler, public IDragHandler {
 public:
  const char* TypeName() const override { return "Slider"; }
  float minValue() const { return m_Min; }
  float maxValue() const { return m_Max; }
  // Bounds; a reversed pair is put in order. The value is clamped into them.
  void SetRange(float minValue, float maxValue);
  float value() const { return m_Value; }
  // Clamped into the range; onValueChanged runs when the value changes.
  void SetValue(float value);
  void SetValueWithoutNotify(float value);
  float normalizedValue() const;
  void SetNormalizedValue(float t);
  bool wholeNumbers = false;
  Event<float> onValueChanged;
  void OnPointerDown(PointerEventData& data) override;
  void OnDrag(PointerEventData& data) override;
  // The bar that shows the value: stretched from the slider's left edge to the value's share of its
  // width (its anchors follow the value).
  Ref<RectNode> fillRect;
  void Awake() override { UpdateVisuals(); }
  void UpdateVisuals();

 private:
  float Clamp(float v) const;
  void SetFromPointer(const PointerEventData& data);
  float m_Min = 0, m_Max = 1, m_Value = 0;
};

class InputField : public Selectable, public IPointerClickHandler {
 public:
  const char* TypeName() const override { return "InputField"; }
  const std::string& text() const { return m_Text; }
  // Cut to characterLimit (in UTF-8 characters) when one is set; onValueChanged runs on a change.
  void SetText(std::string text);
  // Ends editing: onEndEdit runs with the text.
  void EndEdit();
  int characterLimit = 0;
  bool isFocused() const { return m_Focused; }
  Event<const std::string&> onValueChanged;
  Event<const std::string&> onEndEdit;
  void OnPointerClick(PointerEventData& data) override;

  // Typing into the focused field: text added at the end (cut to the limit), the last character
  // taken away, and the input method's composition (shown after the text until it is committed).
  void InsertText(std::string_view typed);
  void DeleteBackward();
  const std::string& compositionString() const { return m_Composition; }
  void SetComposition(std::string composition);
  // Shows the text (and the composition) when set.
  Ref<Text> textComponent;
  // The focused field of the app (the last one focused), or null.
  static InputField* Focused(App& app);

 private:
  void ShowText();
  std::string m_Text;
  std::string m_Composition;
  bool m_Focused = false;
  uint64_t m_FocusOrder = 0;
};

}  // namespace engine
