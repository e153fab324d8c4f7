// SDL's fingers and typed text reaching Input and the focused InputField.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>

#include "engine/input/Input.h"
#include "engine/input/Screen.h"
#include "engine/platform/sdl/SdlEvents.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneFormat.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "tests/support/AppFixture.h"

using namespace engine;

namespace {

// Pushes made-up SDL events into SDL's queue, runs frames and reads the outcome from Input and
// from an InputField. SdlEvents carries the events over while a frame runs, so a push shows no
// effect until the next RunFrames. Fingers give fractions of the window and the mouse gives
// pixels, both counted from the top, while Input reports pixels counted from the bottom. The text
// test first needs a press through the EventSystem, since typed text goes to the focused field.
class SdlInputTest : public shoal::test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // This size makes the conversions easy to follow: a finger at x 0.25 is at pixel 0.25 * 400 =
    // 100.
    app->Get<Screen>().SetResolution(400, 300);
    events = std::make_unique<SdlEvents>(*app);
  }
  // SdlEvents was built on the app, so it has to go before the base class takes the app down.
  void TearDown() override {
    events.reset();
    AppTest::TearDown();
  }
  // SDL copies the event into its queue, so callers may change and push the same struct again.
  // SDL_PushEvent returns 1 only when the event was queued. A failed ASSERT leaves just this
  // function, not the test.
  static void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
  static SDL_Event Finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
  }
  std::unique_ptr<SdlEvents> events;
};

TEST_F(SdlInputTest, FingersBecomePointersForMultiTouch) {
  Push(Finger(SDL_FINGERDOWN, 77, 0.25f, 0.5f));
  // Lands at x 0.75 * 400 = 300 and y 300 - 0.25 * 300 = 225. SDL's ids 77 and 91 become 0 and 1
  // in order of arrival.
  Push(Finger(SDL_FINGERDOWN, 91, 0.75f, 0.25f));
  app->RunFrames(1);
  Input& input = Input::Current();
  ASSERT_EQ(input.touchCount(), 2);
  EXPECT_EQ(input.GetTouch(0).fingerId, 0);
  EXPECT_EQ(input.GetTouch(1).fingerId, 1);
  EXPECT_EQ(input.GetTouch(1).position, Vector2(300, 225));  // y up from the bottom
  Push(Finger(SDL_FINGERUP, 77, 0.25f, 0.5f));
  Push(Finger(SDL_FINGERMOTION, 91, 0.5f, 0.25f));
  // Two frames, because a lifted touch is still listed as ended in the first one.
  app->RunFrames(2);
  ASSERT_EQ(input.touchCount(), 1);
  // The remaining finger moves to index 0 but keeps its id 1, so the index must not be used to
  // follow a finger.
  EXPECT_EQ(input.GetTouch(0).fingerId, 1);
  EXPECT_EQ(input.GetTouch(0).position, Vector2(200, 225));
  Push(Finger(SDL_FINGERDOWN, 5, 0.1f, 0.1f));  // a new finger takes the free id
  app->RunFrames(1);
  EXPECT_EQ(input.GetTouch(input.touchCount() - 1).fingerId, 0);
}

TEST_F(SdlInputTest, TheMouseAndTheFirstFingerDoNotTakeEachOthersPointer) {
  // SDL_Event is a union, so only the member that belongs to the type may be filled: motion for a
  // move, button for a press or release.
  auto mouse = [](Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.x = x;
      e.motion.y = y;
    } else {
      e.button.button = SDL_BUTTON_LEFT;
      e.button.x = x;
      e.button.y = y;
    }
    return e;
  };
  Input& input = Input::Current();
  // A finger holds pointer 0: the mouse moving, pressing, lifting or leaving the window leaves it be.
  Push(Finger(SDL_FINGERDOWN, 12, 0.25f, 0.5f));
  app->RunFrames(1);
  SDL_Event leave{};
  leave.type = SDL_WINDOWEVENT;
  leave.window.event = SDL_WINDOWEVENT_LEAVE;
  Push(mouse(SDL_MOUSEMOTION, 390, 10));
  Push(mouse(SDL_MOUSEBUTTONDOWN, 390, 10));
  Push(mouse(SDL_MOUSEBUTTONUP, 390, 10));
  Push(leave);
  app->RunFrames(1);
  ASSERT_EQ(input.touchCount(), 1);
  EXPECT_EQ(input.GetTouch(0).position, Vector2(100, 150));
  // A mouse event that reached pointer 0 would show here as a moved or ended touch.
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Stationary);
  Push(Finger(SDL_FINGERUP, 12, 0.25f, 0.5f));
  app->RunFrames(2);
  EXPECT_EQ(input.touchCount(), 0);

  // The held mouse has pointer 0: a finger takes pointer 1.
  Push(mouse(SDL_MOUSEBUTTONDOWN, 40, 100));
  // Pushed after the mouse press and handled in the same frame, so the order in the queue decides
  // who gets pointer 0.
  Push(Finger(SDL_FINGERDOWN, 13, 0.75f, 0.5f));
  app->RunFrames(1);
  ASSERT_EQ(input.touchCount(), 2);
  EXPECT_EQ(input.GetTouch(0).position, Vector2(40, 200));
  EXPECT_EQ(input.GetTouch(1).fingerId, 1);
  Push(Finger(SDL_FINGERUP, 13, 0.75f, 0.5f));
  Push(mouse(SDL_MOUSEMOTION, 60, 100));
  // Only pointer 0 is checked after this frame, as the lifted finger may still be listed.
  app->RunFrames(1);
  EXPECT_EQ(input.GetTouch(0).position, Vector2(60, 200));
  EXPECT_TRUE(input.GetMouseButton(0));
}

TEST_F(SdlInputTest, TypedTextAndTheCompositionGoToTheFocusedField) {
  // The field allows 4 characters and shows its content in a child Text. The other image lies
  // clear of it, so a press there cannot hit the field.
  SceneFormat::LoadScene(*app,
                         R"({"objects": [{"name": "Canvas", "rect": true, "components": [{"type": "Canvas"}],
    "children": [{"name": "field", "rect": true, "size": [200, 40], "components": [{"type": "Image"},
      {"type": "InputField", "fields": {"textComponent": {"ref": "Canvas/field/text"}, "characterLimit": 4}}],
      "children": [{"name": "text", "rect": true, "components": [{"type": "Text"}]}]},
      {"name": "elsewhere", "rect": true, "size": [50, 50], "anchoredPosition": [150, 100],
       "components": [{"type": "Image"}]}]}]})",
                         "field.json");
  auto* field = app->scene().Find("Canvas/field")->GetComponent<InputField>();
  auto* shown = app->scene().Find("Canvas/field/text")->GetComponent<Text>();
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  std::strcpy(text.text.text, "ab");
  Push(text);  // nothing is focused: dropped
  app->RunFrames(1);
  EXPECT_EQ(field->text(), "");

  // Besides reporting the press, this gives the field the focus that the following events rely on.
  EXPECT_EQ(EventSystem::Current().Press("Canvas/field"), PressResult::Pressed);
  ASSERT_EQ(InputField::Focused(*app), field);
  SDL_Event edit{};
  edit.type = SDL_TEXTEDITING;
  std::strcpy(edit.edit.text, "zhong");
  Push(edit);
  app->RunFrames(1);
  EXPECT_EQ(field->text(), "");
  EXPECT_EQ(shown->text(), "zhong");  // the composition shows, not yet typed
  std::strcpy(text.text.text, "中文");
  Push(text);
  app->RunFrames(1);
  // The committed text takes the place of the composition, so nothing of "zhong" is left.
  EXPECT_EQ(field->text(), "中文");
  EXPECT_EQ(shown->text(), "中文");
  // Two characters are present and the limit is 4, so "a" and "b" fit and "c" is dropped. Bytes do
  // not count, as the two present already take six in UTF-8.
  std::strcpy(text.text.text, "abc");
  Push(text);
  app->RunFrames(1);
  EXPECT_EQ(field->text(), "中文ab");  // the character limit
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.sym = SDLK_BACKSPACE;
  Push(key);
  Push(key);
  app->RunFrames(1);
  EXPECT_EQ(field->text(), "中文");
  std::string ended;
  field->onEndEdit.AddListener([&](const std::string& s) { ended = s; });
  // Both keys are handled in one frame and in order: the backspace removes one whole character,
  // then return ends the edit with what is left.
  key.key.keysym.sym = SDLK_BACKSPACE;
  Push(key);
  key.key.keysym.sym = SDLK_RETURN;
  Push(key);
  app->RunFrames(1);
  EXPECT_EQ(ended, "中");
  EXPECT_FALSE(field->isFocused());

  // A press elsewhere ends the edit too.
  ASSERT_EQ(EventSystem::Current().Press("Canvas/field"), PressResult::Pressed);
  ASSERT_TRUE(field->isFocused());
  // The second edit ends with the same text as the first, so without clearing, the last check
  // could pass on the old value.
  ended.clear();
  EXPECT_EQ(EventSystem::Current().Press("Canvas/elsewhere"), PressResult::Pressed);
  EXPECT_FALSE(field->isFocused());
  EXPECT_EQ(ended, "中");
  EXPECT_EQ(InputField::Focused(*app), nullptr);
}

}  // namespace
