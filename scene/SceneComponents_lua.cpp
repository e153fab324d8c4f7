// The scene components as scripts see them: their fields, their operations and their callbacks
// (script functions assigned like fields: `view.OnPageChanged = function(index) ... end`).
#include <string>

#include "lua/LuaEnv.h"
#include "lua/StackContainers.h"
#include "lua/StackObjects.h"
#include "lua/bindings/EventBinding.h"
#include "scene/PagedViews.h"
#include "scene/SceneBehaviours.h"
#include "scene/Scene_lua.h"
#include "scene/TouchControls.h"

namespace shoal {

namespace {

using TextFn = lua::LuaFunction<void(const std::string&)>;

// A read-write callback field of C holding a function of one text.
template <class C>
auto TextCallbackGet(SceneCallback<const std::string&> C::*m) {
  // The member pointer is captured by value, so one template serves every text callback and reads
  // the field of whichever component the script passes.
  return [m](C& c) { return FromCallback(c.*m); };
}
template <class C>
auto TextCallbackSet(SceneCallback<const std::string&> C::*m) {
  // Assignment replaces the previous function, as the field holds a single callback and not a list
  // of listeners.
  return [m](C& c, TextFn fn) { c.*m = ToCallback(std::move(fn)); };
}

void BindTouchComponents(lua::LuaEnv& env) {
  // Binds the event type for the listener class before the class itself, whose onClick,
  // onDoubleClick and onPress properties expose such events.
  lua::BindEvent<ButtonTriggerListener>(
      env, "ButtonTriggerEvent", "Click, double-click or long-press listeners of a ButtonTriggerListener.");
  env.Class<ButtonTriggerListener>("ButtonTriggerListener")
      .Base<engine::Component>()
      .Doc("Click, double click (clicks within doubleClickIntervalTime) and long press of an element.")
      .Field("pressDurationTime", &ButtonTriggerListener::pressDurationTime,
             "Seconds of hold before a long press.")
      .Field("responseOnceByPress", &ButtonTriggerListener::responseOnceByPress,
             "true: one long press per hold; false: every frame after the threshold.")
      .Field("doubleClickIntervalTime", &ButtonTriggerListener::doubleClickIntervalTime)
      .Property("onClick", lua::EventOf(&ButtonTriggerListener::onClick))
      .Property("onDoubleClick", lua::EventOf(&ButtonTriggerListener::onDoubleClick))
      .Property("onPress", lua::EventOf(&ButtonTriggerListener::onPress));
  // ShowArea has a getter and no setter, so scripts can reach the hint area but not swap it, while
  // DirRect can be reassigned. GetTouchCount is static and needs no component.
  env.Class<JoyMonoBehavior>("JoyMonoBehavior")
      .Base<engine::Component>()
      .Doc(
          "The joystick's direction arrow and idle hint. The stick starts deactivated: switch it with "
          "TouchInput.SetControlActivated.")
      .Field("DirRect", &JoyMonoBehavior::DirRect, "The direction arrow.")
      .Property(
          "ShowArea", [](JoyMonoBehavior& j) { return j.ShowArea.get(); }, "The hint area.")
      .Static("GetTouchCount", &JoyMonoBehavior::GetTouchCount, "", "Fingers on the screen now.");
  env.Class<UIBtnScaleEffect>("UIBtnScaleEffect")
      .Base<engine::Component>()
      .Doc("Shrinks the button to _downScale while it is held.")
      .Field("_downScale", &UIBtnScaleEffect::_downScale);
}

void BindPagedViews(lua::LuaEnv& env) {
  using P = PageView;
  // The callbacks go through getter and setter pairs because a script function has to be converted
  // to and from std::function. They receive the page index as text, so page 2 arrives as "2",
  // which in Lua is not equal to the number 2. The fields currentPageIndex and posList have
  // getters only: pages are changed through the methods, and posList is returned as a copy, so
  // editing it moves no page. Before a page has been set, currentPageIndex is -1.
  env.Class<PageView>("PageView")
      .Base<engine::Component>()
      .Doc("Pages of a horizontal scroll view: snaps after a swipe, turns on calls, reports the page index.")
      .Field("smooting", &P::smooting, "Snap speed: a snap takes 1 / smooting seconds.")
      .Field("sensitivity", &P::sensitivity,
             "How far a swipe's motion is projected before the page is chosen.")
      .Field("clickSpeed", &P::clickSpeed, "Seconds of a page change asked for by a call.")
      .Property("SetPageIndexLua", TextCallbackGet(&P::SetPageIndexLua), TextCallbackSet(&P::SetPageIndexLua))
      .Property("UpPageIndexLua", TextCallbackGet(&P::UpPageIndexLua), TextCallbackSet(&P::UpPageIndexLua))
      .Property("DownPageIndexLua", TextCallbackGet(&P::DownPageIndexLua),
                TextCallbackSet(&P::DownPageIndexLua))
      .Property("OnPageChanged", TextCallbackGet(&P::OnPageChanged), TextCallbackSet(&P::OnPageChanged))
      .Property("BeginDragLua", TextCallbackGet(&P::BeginDragLua), TextCallbackSet(&P::BeginDragLua))
      .Property("EndDragLua", TextCallbackGet(&P::EndDragLua), TextCallbackSet(&P::EndDragLua))
      .Property("currentPageIndex", [](P& p) { return p.currentPageIndex; })
      .Property(
          "posList", [](P& p) { return p.posList; }, "Normalised position of each page.")
      .Method("pageTo", &P::pageTo, "index, speed", "Turns to the page over speed seconds (0: clickSpeed).")
      .Method("upPage", &P::upPage)
      .Method("downPage", &P::downPage)
      .Method("SetPageIndex", &P::SetPageIndex, "index")
      .Method("RefreshStart", &P::RefreshStart, "", "Computes the page positions again.");
  // Scripts can change the two distances and start a move; the target and the arrow buttons are
  // not exposed here and come from the scene document.
  env.Class<UItestVW>("UItestVW")
      .Base<engine::Component>()
      .Doc("Slides a row of items with two arrow buttons, at most once per half second.")
      .Field("dis", &UItestVW::dis)
      .Field("dis02", &UItestVW::dis02)
      .Method("moveItemLeft", &UItestVW::moveItemLeft)
      .Method("moveItemRight", &UItestVW::moveItemRight);
  // The buttons and images lists stay with the scene document; scripts get the state number, which
  // starts at 3, and the two operations.
  env.Class<UIbottomMove>("UIbottomMove")
      .Base<engine::Component>()
      .Doc("A bottom tab bar: the selected tab shows its image instead of its button.")
      .Field("state", &UIbottomMove::state)
      .Method("Move", &UIbottomMove::Move)
      .Method("OnShow", &UIbottomMove::OnShow);
}

// Covers just the behaviours that scripts steer or read; spriteshadow, spriteshadowEnemy,
// BackgroundScroller and Rotate are registered for scenes but get no script class here.
void BindBehaviours(lua::LuaEnv& env) {
  // Once follower no longer refers to a node, the next Update parks the object at y 9999, or hands
  // it to the pool if its name contains "Cloud".
  env.Class<follow>("follow")
      .Base<engine::Component>()
      .Doc("Keeps this object just below its follower.")
      .Field("follower", &follow::follower);
  // The offset is not exposed and is measured only in Start, so a Target assigned later is
  // followed at the old offset: with Y 3, a new target at y 10 puts the camera at y 7.
  env.Class<GameCameraCtrl>("GameCameraCtrl")
      .Base<engine::Component>()
      .Doc("Follows Target at the offset of the first frame.")
      .Field("frozeX", &GameCameraCtrl::frozeX)
      .Field("Target", &GameCameraCtrl::Target);
  // Read-only, since the display rewrites the text about once a second; it is empty until the
  // first refresh, after more than one second of game time.
  env.Class<FPSDisplay>("FPSDisplay")
      .Base<engine::Component>()
      .Doc("Shows the smoothed frame time and rate.")
      .Property("text", [](FPSDisplay& f) { return f.text; });
  // A new value shows at the bar's next Update. It is not clamped: 0.25 of a 200-unit fill gives
  // 50, and 1.5 would give 300.
  env.Class<ProgressBar>("ProgressBar")
      .Base<engine::Component>()
      .Doc("Sizes its fill element to value (0..1) of the full width.")
      .Field("value", &ProgressBar::value)
      .Field("loading", &ProgressBar::loading);
  // Both functions are static and act on the current app's gesture settings, so a script needs no
  // component instance and the switch applies to the whole app.
  env.Class<UICompatibility>("UICompatibility")
      .Base<engine::Component>()
      .Doc("The gesture layer's user-interface compatibility switch.")
      .Static("SetCompatibility", &UICompatibility::SetCompatibility, "value")
      .Static("GetCompatibility", &UICompatibility::GetCompatibility);
}

}  // namespace

void BindSceneComponentsForScripts(lua::LuaEnv& env) {
  BindTouchComponents(env);
  BindPagedViews(env);
  BindBehaviours(env);
}

// The single entry point for the scene subsystem: it adds the Vela utilities and the bullet
// control, which have their own binding functions, to the components bound above.
void BindSceneForScripts(lua::LuaEnv& env) {
  BindVelaUtilsForScripts(env);
  BindSceneComponentsForScripts(env);
  BindBulletControlForScripts(env);
}

}  // namespace shoal
