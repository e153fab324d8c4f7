// Widgets, the event system and input injection.
#include <gtest/gtest.h>

#include "engine/input/Input.h"
#include "engine/input/Screen.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneFormat.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Selectable.h"
#include "tests/support/AppFixture.h"

using namespace engine;

namespace {

// Records the pointer events it gets, like a script listener on a widget.
struct Listener : Component,
                  IPointerDownHandler,
                  IPointerUpHandler,
                  IPointerClickHandler,
                  IPointerEnterHandler,
                  IPointerExitHandler,
                  IBeginDragHandler,
                  IDragHandler,
                  IEndDragHandler {
  // Callbacks append in the order they arrive, and the drag test compares the whole list, so an
  // additional, missing or reordered event fails it.
  std::vector<std::string> events;
  void OnPointerDown(PointerEventData&) override { events.push_back("down"); }
  void OnPointerUp(PointerEventData&) override { events.push_back("up"); }
  void OnPointerClick(PointerEventData&) override { events.push_back("click"); }
  void OnPointerEnter(PointerEventData&) override { events.push_back("enter"); }
  void OnPointerExit(PointerEventData&) override { events.push_back("exit"); }
  void OnBeginDrag(PointerEventData&) override { events.push_back("begin"); }
  // The entry holds the horizontal delta cut to a whole number, so tests that compare it should
  // move the pointer by whole units.
  void OnDrag(PointerEventData& d) override { events.push_back("drag " + std::to_string(int(d.delta.x))); }
  void OnEndDrag(PointerEventData&) override { events.push_back("end"); }
};

// The sibling order and the flags matter here: cover shares OK's position and comes after it, so
// only its raycastTarget decides which of the two is hit. okBtn is inactive through its parent
// view, and btn has no size through its parent's zero scale; neither button is switched off
// itself.
constexpr const char* kUi = R"({"objects": [
  {"name": "Canvas", "rect": true, "components": [{"type": "Canvas"}], "children": [
    {"name": "Xieyi", "rect": true, "anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0], "children": [
      {"name": "OK", "rect": true, "size": [200, 80], "anchoredPosition": [-300, 0],
       "components": [{"type": "Image"}, {"type": "Button"}]},
      {"name": "Cancel", "rect": true, "size": [200, 80], "anchoredPosition": [300, 0],
       "components": [{"type": "Image"}, {"type": "Button", "fields": {"interactable": false}}]},
      {"name": "view", "rect": true, "active": false, "children": [
        {"name": "okBtn", "rect": true, "components": [{"type": "Image"}, {"type": "Button"}]}]},
      {"name": "hidden", "rect": true, "scale": [0, 0, 0], "children": [
        {"name": "btn", "rect": true, "components": [{"type": "Image"}, {"type": "Button"}]}]},
      {"name": "cover", "rect": true, "size": [100, 100], "anchoredPosition": [-300, 0],
       "components": [{"type": "Image", "fields": {"raycastTarget": false}}]}
    ]}]}]})";

// Loads the widget tree afresh for each test and puts a listener on each of its four buttons,
// including those that should not react. A wrong click therefore shows up as a path in clicks
// instead of passing unnoticed.
class UiTest : public shoal::test::AppTest {
 protected:
  // The base SetUp has to run first, since loading the scene needs app. The lookups then rely on
  // Find reaching objects under an inactive parent, as okBtn is. Each listener copies the path
  // pointer, which stays valid because it points at a string literal.
  void SetUp() override {
    AppTest::SetUp();
    SceneFormat::LoadScene(*app, kUi, "ui.json");
    for (const char* path :
         {"Canvas/Xieyi/OK", "Canvas/Xieyi/Cancel", "Canvas/Xieyi/view/okBtn", "Canvas/Xieyi/hidden/btn"})
      app->scene().Find(path)->GetComponent<Button>()->onClick.AddListener(
          [this, path] { clicks.push_back(path); });
  }
  // Takes the centre from the laid-out world rectangle and hands it on as a pointer position, so
  // the tests need no hard-coded coordinates for the widgets.
  Vector2 Centre(const char* path) { return app->scene().Find(path)->rectNode()->worldRect().center(); }
  std::vector<std::string> clicks;
};

TEST_F(UiTest, PressingAtAPathGoesThroughTheEventSystem) {
  EventSystem& es = app->Get<EventSystem>();
  // The result and the click are checked separately because Pressed does not promise a reaction:
  // Cancel is reached and reported as Pressed, yet its onClick stays silent.
  struct Case {
    const char* path;
    PressResult result;
    bool clicked;
  } cases[] = {
      {"Canvas/Xieyi/OK", PressResult::Pressed, true},
      {"Canvas/Xieyi/Cancel", PressResult::Pressed, false},  // not interactable
      {"Canvas/Xieyi/view/okBtn", PressResult::Inactive, false},
      {"Canvas/Xieyi/hidden/btn", PressResult::Hidden, false},  // scaled to nothing
      {"Canvas/Xieyi/none", PressResult::NotFound, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Emptied for each case so that the size check counts this press alone.
    clicks.clear();
    EXPECT_EQ(es.Press(c.path), c.result);
    EXPECT_EQ(clicks.size(), c.clicked ? 1u : 0u);
  }
  // Activated, the panel's button reacts; deferred presses act at the next frame's input.
  clicks.clear();
  app->scene().Find("Canvas/Xieyi/view")->SetActive(true);
  es.QueuePress("Canvas/Xieyi/view/okBtn");
  // A queued press has no caller left to return a result to, so a path that does not exist shows
  // up in the log.
  es.QueuePress("Canvas/Xieyi/view/gone");
  EXPECT_TRUE(clicks.empty());
  app->Step();
  EXPECT_EQ(clicks, std::vector<std::string>{"Canvas/Xieyi/view/okBtn"});
  EXPECT_TRUE(log->Contains("press Canvas/Xieyi/view/gone ignored: no such object"));
}

TEST_F(UiTest, PointerClicksHitTheTopmostGraphic) {
  Input& input = app->Get<Input>();
  EventSystem& es = app->Get<EventSystem>();
  // The cover over OK takes no raycasts, so OK is hit.
  EXPECT_EQ(es.Raycast(Centre("Canvas/Xieyi/OK")), app->scene().Find("Canvas/Xieyi/OK"));
  // Down and up are queued together and handled in order within one Step, which is enough for a
  // click. The second pair uses pointer 1, so the two presses are tracked apart.
  input.QueuePointerDown(Centre("Canvas/Xieyi/OK"));
  input.QueuePointerUp(Centre("Canvas/Xieyi/OK"));
  input.QueuePointerDown(Centre("Canvas/Xieyi/Cancel"), 1);
  input.QueuePointerUp(Centre("Canvas/Xieyi/Cancel"), 1);
  app->Step();
  EXPECT_EQ(clicks, std::vector<std::string>{"Canvas/Xieyi/OK"});
  // Once it takes raycasts, the cover (later sibling, drawn on top) swallows the press.
  app->scene().Find("Canvas/Xieyi/cover")->GetComponent<Image>()->raycastTarget = true;
  clicks.clear();
  input.QueuePointerDown(Centre("Canvas/Xieyi/OK"));
  input.QueuePointerUp(Centre("Canvas/Xieyi/OK"));
  app->Step();
  EXPECT_TRUE(clicks.empty());
  // Released elsewhere: no click.
  app->scene().Find("Canvas/Xieyi/cover")->SetActive(false);
  input.QueuePointerDown(Centre("Canvas/Xieyi/OK"));
  // A click needs press and release on the same widget; this release is near the screen's corner,
  // away from OK.
  input.QueuePointerUp(Vector2(5, 5));
  app->Step();
  EXPECT_TRUE(clicks.empty());
}

TEST_F(UiTest, DragAndHoverEventsReachHandlers) {
  SceneObject* ok = app->scene().Find("Canvas/Xieyi/OK");
  auto* l = ok->AddComponent<Listener>();
  Input& input = app->Get<Input>();
  Vector2 c = Centre("Canvas/Xieyi/OK");
  // Hovering gets a frame of its own, so enter is recorded before the press.
  input.QueuePointerMove(c);
  app->Step();
  input.QueuePointerDown(c);
  input.QueuePointerMove(c + Vector2(4, 0));  // under the drag threshold
  app->Step();
  input.QueuePointerMove(c + Vector2(30, 0));
  app->Step();
  input.QueuePointerMove(c + Vector2(40, 0));
  input.QueuePointerUp(c + Vector2(40, 0));
  app->Step();
  input.QueuePointerMove(Vector2(1, 1));
  app->Step();
  // The 4 unit move stays silent. The move to 30 passes the threshold and gives begin, then a drag
  // whose delta counts from the previous move, not from the press: 30 - 4 = 26. The next gives 40
  // - 30 = 10. On release, up comes before end, and exit follows only when the pointer leaves the
  // button.
  EXPECT_EQ(l->events,
            (std::vector<std::string>{"enter", "down", "begin", "drag 26", "drag 10", "up", "end", "exit"}));
  EXPECT_TRUE(clicks.empty());  // a drag is no click
}

TEST_F(UiTest, WidgetValues) {
  auto* slider = app->scene().CreateObject("s", nullptr, true)->AddComponent<Slider>();
  std::vector<float> seen;
  slider->onValueChanged.AddListener([&](float v) { seen.push_back(v); });
  // 2 is clamped to 1 and -1 to 0, each a change that is reported. -3 is clamped to 0 as well,
  // which the slider already holds, so four calls give three events.
  for (float v : {0.5f, 2.0f, -1.0f, -3.0f}) slider->SetValue(v);
  EXPECT_EQ(seen, (std::vector<float>{0.5f, 1.0f, 0.0f}));  // clamped; unchanged values stay quiet
  auto* toggle = app->scene().CreateObject("t", nullptr, true)->AddComponent<Toggle>();
  EXPECT_TRUE(toggle->isOn());
  EXPECT_EQ(app->Get<EventSystem>().Press(toggle->gameObject()), PressResult::Pressed);
  EXPECT_FALSE(toggle->isOn());
  auto* field = app->scene().CreateObject("f", nullptr, true)->AddComponent<InputField>();
  // The limit counts characters, not bytes: each of these takes three bytes in UTF-8, and the
  // first two are kept whole.
  field->characterLimit = 2;
  field->SetText("中文字");
  EXPECT_EQ(field->text(), "中文");
}

TEST_F(UiTest, ScrollRectNormalizedPosition) {
  SceneObject* view = app->scene().CreateObject("view", app->scene().Find("Canvas")->node(), true);
  view->rectNode()->sizeDelta = {100, 100};
  SceneObject* content = app->scene().CreateObject("content", view->node(), true);
  // Content 500 high in a view 100 high leaves 400 units to scroll; without such an excess a
  // normalized position would have no range to map to.
  content->rectNode()->sizeDelta = {100, 500};
  auto* sr = view->AddComponent<ScrollRect>();
  sr->content = content->rectNode();
  sr->SetNormalizedPosition({0, 1});
  EXPECT_FLOAT_EQ(sr->verticalNormalizedPosition(), 1.0f);
  // The content's top edge in the view's space must equal the view's own top, half of its height
  // of 100 above the centre.
  EXPECT_FLOAT_EQ(content->rectNode()->rect().max().y + content->node()->localPosition().y,
                  50);  // tops aligned
  sr->SetVerticalNormalizedPosition(0.25f);
  EXPECT_NEAR(sr->verticalNormalizedPosition(), 0.25f, 1e-5);
  // Values beyond 1 are clamped, so 7 lands at the top again.
  sr->SetVerticalNormalizedPosition(7);
  EXPECT_FLOAT_EQ(sr->verticalNormalizedPosition(), 1.0f);
}

class InputTest : public shoal::test::AppTest {};

TEST_F(InputTest, InjectedKeysApplyAtTheNextFrame) {
  Input& input = app->Get<Input>();
  // The back key as a press: down for one frame, up the next.
  input.QueueKeyPress(KeyCode::Escape);
  // Queuing alone changes nothing; the key state moves only when a frame takes in the queue.
  EXPECT_FALSE(input.GetKeyDown(KeyCode::Escape));
  app->Step();
  EXPECT_TRUE(input.GetKeyDown(KeyCode::Escape));
  EXPECT_TRUE(input.GetKey(KeyCode::Escape));
  app->Step();
  EXPECT_FALSE(input.GetKeyDown(KeyCode::Escape));
  EXPECT_TRUE(input.GetKeyUp(KeyCode::Escape));
  EXPECT_FALSE(input.GetKey(KeyCode::Escape));
  app->Step();
  EXPECT_FALSE(input.GetKeyUp(KeyCode::Escape));
  // Held keys stay down until released.
  input.QueueKeyDown(KeyCode::A);
  // Three frames are run because GetKeyDown holds only in the first of them, while GetKey lasts
  // until the release.
  app->RunFrames(3);
  EXPECT_TRUE(input.GetKey(KeyCode::A));
  EXPECT_FALSE(input.GetKeyDown(KeyCode::A));
  input.QueueKeyUp(KeyCode::A);
  app->Step();
  EXPECT_TRUE(input.GetKeyUp(KeyCode::A));
  EXPECT_EQ(KeyCodeFromName("Escape"), KeyCode::Escape);
  EXPECT_EQ(KeyCodeFromName("F12"), KeyCode::F12);
  EXPECT_EQ(KeyCodeFromName("Alpha3"), KeyCode::Alpha3);
  // Names are matched with their case, and an unknown one gives None instead of an error.
  EXPECT_EQ(KeyCodeFromName("escape"), KeyCode::None);
}

TEST_F(InputTest, BackKeySeenByAComponentsUpdate) {
  struct BackWatcher : Component {
    std::vector<double> pressedAt;
    void Update() override {
      // GetKeyDown is true for a single frame, so one press adds one entry however many frames
      // follow.
      if (app().Get<Input>().GetKeyDown(KeyCode::Escape)) pressedAt.push_back(app().time().time);
    }
  };
  auto* w = app->scene().CreateObject("w")->AddComponent<BackWatcher>();
  app->RunFrames(5);
  app->Get<Input>().QueueKeyPress(KeyCode::Escape);
  app->RunFrames(5);
  ASSERT_EQ(w->pressedAt.size(), 1u);
  // The first frame runs at time 0, so the five frames before the press cover 0 to 4/60 and the
  // sixth, which sees the key, is at 5/60.
  EXPECT_NEAR(w->pressedAt[0], 5.0 / 60, 1e-9);
}

TEST_F(InputTest, TouchesAndMultiTouch) {
  Input& input = app->Get<Input>();
  input.QueuePointerDown({10, 10}, 0);
  input.QueuePointerDown({50, 50}, 1);
  app->Step();
  ASSERT_EQ(input.touchCount(), 2);
  EXPECT_EQ(input.GetTouch(1).phase, TouchPhase::Began);
  EXPECT_TRUE(input.GetMouseButtonDown(0));
  // Buttons the input has no key for are simply up, whatever the index (no overflow).
  for (int button : {3, -1, 2147483647, -2147483647 - 1})
    EXPECT_FALSE(input.GetMouseButton(button) || input.GetMouseButtonDown(button) ||
                 input.GetMouseButtonUp(button));
  // Only pointer 1 moves, so touch 0 must turn Stationary while touch 1 reports 60 - 50 = 10
  // across.
  input.QueuePointerMove({60, 50}, 1);
  app->Step();
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Stationary);
  EXPECT_EQ(input.GetTouch(1).phase, TouchPhase::Moved);
  EXPECT_EQ(input.GetTouch(1).deltaPosition, Vector2(10, 0));
  input.QueuePointerUp({60, 50}, 1);
  // A lifted touch stays in the list for one frame with phase Ended, so scripts can see it, and is
  // gone after the next Step.
  app->Step();
  EXPECT_EQ(input.GetTouch(1).phase, TouchPhase::Ended);
  app->Step();
  EXPECT_EQ(input.touchCount(), 1);
  EXPECT_THROW(input.GetTouch(3), std::out_of_range);
  // With multi-touch off, a new pointer is not added while pointer 0 is still held, so the count
  // stays at 1.
  input.multiTouchEnabled = false;
  input.QueuePointerDown({70, 70}, 2);
  app->Step();
  EXPECT_EQ(input.touchCount(), 1);
}

TEST_F(InputTest, ScreenSettings) {
  Screen& s = app->Get<Screen>();
  s.SetOrientation(ScreenOrientation::Portrait);
  EXPECT_LT(s.width(), s.height());
  // The rate set on the screen is passed on to the app's time, which is where it is checked.
  s.SetTargetFrameRate(30);
  EXPECT_EQ(app->time().targetFrameRate, 30);
  EXPECT_EQ(s.safeArea().height, float(s.height()));
  EXPECT_THROW(s.SetResolution(0, 10), std::invalid_argument);
}

}  // namespace
