// User-interface widgets: graphics (colour), text, image, and the selectable widgets with their
// listener lists (button clicks, toggle, slider and input-field changes); keys, pointers and touches
// (Input), and the virtual joystick with its script switches (TouchInput).
#include <optional>
#include <string>
#include <tuple>

#include "engine/assets/Sprite.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/VirtualJoystick.h"
#include "lua/LuaEnv.h"
#include "lua/StackContainers.h"
#include "lua/StackObjects.h"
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

namespace {

// Looks the control up by name on each call, so TouchInput keeps no pointer that could outlive a
// joystick. The TouchInput functions all pass through here, which makes a misspelt name raise an
// error instead of being ignored.
engine::VirtualJoystick& Control(const std::string& name) {
  engine::VirtualJoystick* j = engine::VirtualJoystick::Find(name);
  if (!j) throw ScriptError("no touch control named \"" + name + "\"");
  return *j;
}

// KeyCode::None doubles as the "not found" answer of KeyCodeFromName. Turning it into an error
// means a misspelt key name shows up at once, where it would otherwise read as a key that is never
// pressed.
engine::KeyCode Key(const std::string& name) {
  engine::KeyCode k = engine::KeyCodeFromName(name);
  if (k == engine::KeyCode::None) throw ScriptError("unknown key \"" + name + "\"");
  return k;
}

void BindInput(LuaEnv& env) {
  using engine::Input;
  using engine::Touch;
  // Scripts can read a touch but not change it. The phase is the enum's own integer value, so the
  // numbers listed in the text hold only as long as the order of the engine's enum stays the same.
  env.Class<Touch>("Touch")
      .Doc("One finger on the screen: phase 0 began, 1 moved, 2 stationary, 3 ended, 4 canceled.")
      .ReadOnlyField("fingerId", &Touch::fingerId)
      .ReadOnlyField("position", &Touch::position, "Screen pixels from the lower-left corner.")
      .ReadOnlyField("deltaPosition", &Touch::deltaPosition)
      .Property("phase", [](const Touch& t) { return static_cast<int>(t.phase); });
  // Input is a table of functions without an instance. Each entry asks for Input::Current() when
  // it is called, so nothing here holds on to an input object. The key functions pass their name
  // through Key first, whereas button and touch indices go to the engine unchanged.
  env.StaticTable("Input")
      .Doc("Keys, the mouse and touches of this frame.")
      .Function(
          "GetTouchCount", [] { return Input::Current().GetTouchCount(); }, "",
          "Fingers on the screen this frame (one that lifted this frame still counts).")
      .Property("touchCount", [] { return Input::Current().touchCount(); })
      .Function(
          "GetTouch", [](int index) { return Input::Current().GetTouch(index); }, "index", "0-based.")
      .Property(
          "multiTouchEnabled", [] { return Input::Current().multiTouchEnabled; },
          [](bool on) { Input::Current().multiTouchEnabled = on; })
      .Property("mousePosition",
                [] {
                  // The engine's position has two components, and the script receives three with z
                  // fixed at 0: a pointer at (640, 360) arrives as (640, 360, 0).
                  engine::Vector2 p = Input::Current().mousePosition();
                  return engine::Vector3(p.x, p.y, 0);
                })
      .Function(
          "GetMouseButton", [](int b) { return Input::Current().GetMouseButton(b); }, "button")
      .Function(
          "GetMouseButtonDown", [](int b) { return Input::Current().GetMouseButtonDown(b); }, "button")
      .Function(
          "GetMouseButtonUp", [](int b) { return Input::Current().GetMouseButtonUp(b); }, "button")
      .Function(
          "GetKey", [](const std::string& k) { return Input::Current().GetKey(Key(k)); }, "name",
          "Key names: \"Escape\", \"A\", \"Alpha1\", \"F1\", \"Mouse0\", ...")
      .Function(
          "GetKeyDown", [](const std::string& k) { return Input::Current().GetKeyDown(Key(k)); }, "name")
      .Function(
          "GetKeyUp", [](const std::string& k) { return Input::Current().GetKeyUp(Key(k)); }, "name")
      .Function(
          "IsPointerOverUI",
          [](std::optional<int> pointer) {
            // Both the app and its event system may be absent. Either case leaves events null, and
            // the && below then answers false: with no interface running, no pointer can belong to
            // it.
            engine::App* app = engine::App::Current();
            auto* events = app ? app->Find<engine::EventSystem>() : nullptr;
            // Leaving out the argument asks about pointer 0.
            return events && events->IsPointerOverUI(pointer.value_or(0));
          },
          "pointerId",
          "Whether the pointer (0, the default: the mouse or first finger; else a Touch.fingerId) belongs "
          "to the user interface this frame: a press that began on an element that takes pointer events "
          "(Graphic.raycastTarget) stays the interface's until it lifts, the frame of the release included; "
          "the mouse, not pressed, while such an element is under it. Code that aims, fires or picks in "
          "the world with the pointer skips it while this is true.")
      .Property("anyKey", [] { return Input::Current().anyKey(); })
      .Property("anyKeyDown", [] { return Input::Current().anyKeyDown(); });

  using engine::VirtualJoystick;
  // Two event classes are needed because the listeners differ in what they receive: a move
  // listener gets the direction as a Vector2, the other kind gets no argument. They are registered
  // before the joystick class, whose properties hand these events out.
  BindEvent<VirtualJoystick, engine::Vector2>(env, "JoystickMoveEvent",
                                              "The move listeners of a joystick (the direction).");
  BindEvent<VirtualJoystick>(env, "JoystickEvent", "Listeners of a joystick event.");
  // activated and visible are written through setters, while radius and deadZone are stored
  // directly. The axis and the touch states have getters only, so a script can read the stick but
  // not move it.
  env.Class<VirtualJoystick>("VirtualJoystick")
      .Base<engine::Component>()
      .Doc("An on-screen joystick; its direction has length 0..1 and is zero inside the dead zone.")
      .Property("activated", &VirtualJoystick::activated, &VirtualJoystick::SetActivated,
                "Takes fingers; switching it off releases a held stick.")
      .Property("visible", &VirtualJoystick::visible, &VirtualJoystick::SetVisible)
      .Field("radius", &VirtualJoystick::radius)
      .Field("deadZone", &VirtualJoystick::deadZone)
      .Property("axis", &VirtualJoystick::axis)
      .Property("isTouched", &VirtualJoystick::isTouched)
      .Property("isMoving", &VirtualJoystick::isMoving)
      .Property("onMove", EventOf(&VirtualJoystick::onMove))
      .Property("onMoveStart", EventOf(&VirtualJoystick::onMoveStart))
      .Property("onMoveEnd", EventOf(&VirtualJoystick::onMoveEnd))
      .Property("onTouchStart", EventOf(&VirtualJoystick::onTouchStart))
      .Property("onTouchUp", EventOf(&VirtualJoystick::onTouchUp));
  // Offers the same switches as the VirtualJoystick class to scripts that know only the name of a
  // control and hold no handle to it.
  env.StaticTable("TouchInput")
      .Doc("Switches of the on-screen touch controls, by the name of the control's object.")
      .Function(
          "SetControlActivated", [](const std::string& n, bool on) { Control(n).SetActivated(on); },
          "name, activated")
      .Function(
          "GetControlActivated", [](const std::string& n) { return Control(n).activated(); }, "name")
      .Function(
          "SetControlVisible", [](const std::string& n, bool on) { Control(n).SetVisible(on); },
          "name, visible")
      .Function(
          "GetControlVisible", [](const std::string& n) { return Control(n).visible(); }, "name")
      .Function(
          "GetJoystickAxis",
          [](const std::string& n) {
            // The axis is read once, so that x and y belong to the same reading. They are returned
            // as a tuple of two floats and not as a vector: a direction of (0.6, 0.8) reaches the
            // script as the numbers 0.6 and 0.8.
            engine::Vector2 a = Control(n).axis();
            return std::tuple<float, float>(a.x, a.y);
          },
          "name", "The direction's x and y.");
}

void BindGraphic(LuaEnv& env) {
  // Text and Image name this class as their base, so colour and raycastTarget are bound once here
  // and not repeated there.
  env.Class<Graphic>("Graphic")
      .Base<engine::Component>()
      .Doc("A drawn user-interface element.")
      .Field("color", &Graphic::color)
      .Field("raycastTarget", &Graphic::raycastTarget, "Whether pointer events hit it.");
}

void BindText(LuaEnv& env) {
  // Only text goes through a setter of the engine, SetText. The setters written out below just
  // store a member, and SetVerticesDirty is exposed as a call of its own. The three enums cross to
  // Lua as integers.
  env.Class<Text>("Text")
      .Base<Graphic>()
      .Doc("A text label.")
      .Property("text", &Text::text, [](Text& t, std::string s) { t.SetText(std::move(s)); })
      .Field("fontSize", &Text::fontSize)
      .Field("richText", &Text::richText)
      .Property(
          "alignment", [](const Text& t) { return static_cast<int>(t.alignment); },
          [](Text& t, int a) {
            // Values from 0 to 8 are let through, so -1 and 9 raise an error. The test must stay
            // ahead of the cast, which checks nothing.
            if (a < 0 || a > 8) throw ScriptError("alignment must be 0 (upper left) to 8 (lower right)");
            t.alignment = static_cast<engine::TextAnchor>(a);
          },
          "0 upper left, 1 upper centre, ... 8 lower right.")
      .Field("font", &Text::font, "A font of the font library by name; empty: the system's Chinese font.")
      .Field("lineSpacing", &Text::lineSpacing)
      .Property(
          "horizontalOverflow", [](const Text& t) { return static_cast<int>(t.horizontalOverflow); },
          [](Text& t, int v) {
            // Any value other than 0 selects Overflow, so there is no range error here as there is
            // for alignment. Writing 2 and reading the property back gives the value of Overflow,
            // not 2.
            t.horizontalOverflow =
                v ? engine::HorizontalWrapMode::Overflow : engine::HorizontalWrapMode::Wrap;
          },
          "0 wrap at the rectangle's width, 1 overflow.")
      .Property(
          "verticalOverflow", [](const Text& t) { return static_cast<int>(t.verticalOverflow); },
          [](Text& t, int v) {
            // Follows the same rule as horizontalOverflow: 0 truncates, and every other number
            // overflows.
            t.verticalOverflow = v ? engine::VerticalWrapMode::Overflow : engine::VerticalWrapMode::Truncate;
          },
          "0 drop lines that do not fit, 1 overflow.")
      .Method("SetVerticesDirty", &Text::SetVerticesDirty);
}

void BindImage(LuaEnv& env) {
  // The sprite is a shared pointer, so the image keeps it alive while it is shown, and nil arrives
  // as an empty pointer. Of the setters written out here, only the one for sprite also marks the
  // vertices dirty.
  env.Class<Image>("Image")
      .Base<Graphic>()
      .Doc("An image (a sprite, or a plain coloured rectangle).")
      .Property(
          "sprite", [](Image& i) { return i.sprite; },
          [](Image& i, std::shared_ptr<engine::Sprite> s) {
            // The new sprite is in place before the vertices are marked dirty, so whatever
            // rebuilds them finds the new picture and not the old one.
            i.sprite = std::move(s);
            i.SetVerticesDirty();
          },
          "nil: a plain coloured rectangle.")
      .Field("fillAmount", &Image::fillAmount)
      .Field("preserveAspect", &Image::preserveAspect)
      .Property(
          "type", [](const Image& i) { return static_cast<int>(i.type); },
          [](Image& i, int t) {
            // Checked before the cast because the number becomes an Image::Type directly: 2 is
            // accepted as filled, 3 raises an error.
            if (t < 0 || t > 2) throw ScriptError("type must be 0 (simple), 1 (sliced) or 2 (filled)");
            i.type = static_cast<Image::Type>(t);
          },
          "0 simple, 1 sliced, 2 filled.")
      .Property(
          "fillMethod", [](const Image& i) { return static_cast<int>(i.fillMethod); },
          [](Image& i, int m) {
            // Treated as a switch and not as a code: 0 is horizontal, any other number vertical,
            // and none is refused.
            i.fillMethod = m ? Image::FillMethod::Vertical : Image::FillMethod::Horizontal;
          },
          "0 horizontal, 1 vertical.")
      .Field("fillOrigin", &Image::fillOrigin, "0 left or bottom, 1 right or top.")
      .Method("SetVerticesDirty", &Image::SetVerticesDirty);
}

void BindSelectables(LuaEnv& env) {
  // Button, Toggle, Slider and InputField derive from this class and share its interactable flag,
  // so it is registered first.
  env.Class<Selectable>("Selectable")
      .Base<engine::Component>()
      .Doc("A widget that takes input.")
      .Field("interactable", &Selectable::interactable)
      .Method("IsInteractable", &Selectable::IsInteractable);
  // EventOf turns the member into a getter for the listener list. The matching event class,
  // ButtonClickedEvent, is registered by BindUi before this function runs.
  env.Class<Button>("Button")
      .Base<Selectable>()
      .Doc("A push button.")
      .Property("onClick", EventOf(&Button::onClick));
  // There are two ways to change the state: isOn goes through SetIsOn and informs the listeners,
  // SetIsOnWithoutNotify does not. The second suits a script that shows a stored setting and does
  // not want its own handler to run.
  env.Class<Toggle>("Toggle")
      .Base<Selectable>()
      .Doc("An on/off switch.")
      .Property("isOn", &Toggle::isOn, &Toggle::SetIsOn, "Setting it runs onValueChanged when it changes.")
      .Method("SetIsOnWithoutNotify", &Toggle::SetIsOnWithoutNotify, "value")
      .Property("onValueChanged", EventOf(&Toggle::onValueChanged));
  // SetRange takes both ends, so each setter passes the other end as it stands. With a range of
  // 0..1, maxValue = 10 calls SetRange(0, 10). To move 0..1 to 5..10, set maxValue first: the step
  // between is then 0..10, where the reverse order would pass 5 and 1.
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
  // onValueChanged and onEndEdit are two lists of the same event type, so the single
  // InputFieldEvent class registered in BindUi serves both.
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

}  // namespace

void BindUi(LuaEnv& env) {
  BindInput(env);
  // The event classes come before BindSelectables, whose properties return them. The type
  // arguments after the widget are what its listeners receive: nothing for a click, a bool for a
  // toggle, a float for a slider. They have to agree with the event members of the engine's
  // widgets.
  BindEvent<Button>(env, "ButtonClickedEvent", "The click listeners of a button.");
  BindEvent<Toggle, bool>(env, "ToggleEvent", "The change listeners of a toggle (the new state).");
  BindEvent<Slider, float>(env, "SliderEvent", "The change listeners of a slider (the new value).");
  // The text is passed by constant reference, which is part of the event's type and so has to be
  // spelled out here too.
  BindEvent<InputField, const std::string&>(
      env, "InputFieldEvent", "The change or end-of-edit listeners of an input field (the text).");

  // Graphic has to precede Text and Image, which name it as their base. Selectable needs no place
  // in this order, since BindSelectables registers it together with the widgets derived from it.
  BindGraphic(env);
  BindText(env);
  BindImage(env);
  BindSelectables(env);
}

}  // namespace shoal::lua
