// User-interface widgets: graphics (colour), text, image, and the selectable widgets with their
// listener lists (button clicks, toggle, slider and input-field changes).
#include <string>

#include "engine/core/Log.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "lua/LuaEnv.h"
#include "lua/bindings/EngineBindings.h"
#include "lua/bindings/EventBinding.h"

namespace shoal::lua {

using engine::Button;
using engine::Graphic;
using engine::Image;
using engine::InputField;
using engine::Selectable;
using engine::Slider;
using engine::Text;
using engine::Toggle;

void BindUi(LuaEnv& env) {
  BindEvent<Button>(env, "ButtonClickedEvent", "The click listeners of a button.");
  BindEvent<Toggle, bool>(env, "ToggleEvent", "The change listeners of a toggle (the new state).");
  BindEvent<Slider, float>(env, "SliderEvent", "The change listeners of a slider (the new value).");
  BindEvent<InputField, const std::string&>(
      env, "InputFieldEvent", "The change or end-of-edit listeners of an input field (the text).");

  env.Class<Graphic>("Graphic")
      .Base<engine::Component>()
      .Doc("A drawn user-interface element.")
      .Field("color", &Graphic::color)
      .Field("raycastTarget", &Graphic::raycastTarget, "Whether pointer events hit it.");
  env.Class<Text>("Text")
      .Base<Graphic>()
      .Doc("A text label.")
      .Property("text", &Text::text, [](Text& t, std::string s) { t.SetText(std::move(s)); })
      .Field("fontSize", &Text::fontSize)
      .Field("richText", &Text::richText);
  env.Class<Image>("Image")
      .Base<Graphic>()
      .Doc("An image (a sprite, or a plain coloured rectangle).")
      .Field("fillAmount", &Image::fillAmount)
      .Field("preserveAspect", &Image::preserveAspect);

  env.Class<Selectable>("Selectable")
      .Base<engine::Component>()
      .Doc("A widget that takes input.")
      .Field("interactable", &Selectable::interactable)
      .Method("IsInteractable", &Selectable::IsInteractable);
  env.Class<Button>("Button")
      .Base<Selectable>()
      .Doc("A push button.")
      .Property("onClick", EventOf(&Button::onClick));
  env.Class<Toggle>("Toggle")
      .Base<Selectable>()
      .Doc("An on/off switch.")
      .Property("isOn", &Toggle::isOn, &Toggle::SetIsOn, "Setting it runs onValueChanged when it changes.")
      .Method("SetIsOnWithoutNotify", &Toggle::SetIsOnWithoutNotify, "value")
      .Property("onValueChanged", EventOf(&Toggle::onValueChanged));
  env.Class<Slider>("Slider")
      .Base<Selectable>()
      .Doc("A horizontal slider.")
      .Property("value", &Slider::value, &Slider::SetValue,
                "Clamped into the range; runs onValueChanged on a change.")
      .Property("minValue", &Slider::minValue, [](Slider& s, float v) { s.SetRange(v, s.maxValue()); })
      .Property("maxValue", &Slider::maxValue, [](Slider& s, float v) { s.SetRange(s.minValue(), v); })
      .Property("normalizedValue", &Slider::normalizedValue, &Slider::SetNormalizedValue)
      .Field("wholeNumbers", &Slider::wholeNumbers)
      .Method("SetValueWithoutNotify", &Slider::SetValueWithoutNotify, "value")
      .Property("onValueChanged", EventOf(&Slider::onValueChanged));
  env.Class<InputField>("InputField")
      .Base<Selectable>()
      .Doc("A text input.")
      .Property("text", &InputField::text, [](InputField& f, std::string s) { f.SetText(std::move(s)); })
      .Field("characterLimit", &InputField::characterLimit)
      .Property("isFocused", &InputField::isFocused)
      .Method("EndEdit", &InputField::EndEdit)
      .Property("onValueChanged", EventOf(&InputField::onValueChanged))
      .Property("onEndEdit", EventOf(&InputField::onEndEdit));
}

}  // namespace shoal::lua
