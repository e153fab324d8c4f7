/*
 * Turns SDL's queued events into engine input once a frame. The FrameStart hook calls Pump, which
 * drains the queue through Handle and then brings SDL's text input in line with the focused field.
 * Pointers and keys are queued on Input, while typed text, compositions, Backspace and Return act
 * on the focused InputField directly. m_MouseDown and m_Fingers together decide who holds pointer
 * 0. Mouse positions pass through ToScreen, which uses the public scale; finger positions are
 * relative to the window and bypass it.
 */
#include "engine/platform/sdl/SdlEvents.h"

#include <SDL.h>

#include <stdexcept>
#include <string>

#include "engine/input/Input.h"
#include "engine/input/Screen.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Selectable.h"

namespace engine {

SdlEvents::SdlEvents(App& app) : m_App(app) {
  // Fingers arrive as fingers; no mouse events made up from them.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  // The other direction: a mouse press must not arrive a second time as a finger, which would take
  // a pointer of its own.
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  // The hook is added only after this succeeds: when a constructor throws its destructor does not
  // run, so nothing would remove the hook.
  if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0)
    throw std::runtime_error(std::string("SDL events cannot start: ") + SDL_GetError());
  m_Hook = app.AddHook(FramePhase::FrameStart, [this] { Pump(); });
}

SdlEvents::~SdlEvents() {
  // The hook captures this, so it must be gone before the object is.
  m_App.RemoveHook(m_Hook);
  if (m_TextInput) SDL_StopTextInput();
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

// Scales first, then flips y. With a screen 1280 high and a scale of 2, a window y of 100 becomes
// 1280 - 200 = 1080.
Vector2 SdlEvents::ToScreen(float x, float y) const {
  float h = float(m_App.Get<Screen>().height());
  return {x * scale.x, h - y * scale.y};  // the screen counts from the bottom
}

bool SdlEvents::FingerOnPointer0() const {
  for (auto& [f, p] : m_Fingers)
    if (p == 0) return true;
  return false;
}

// Returns the pointer a finger already holds, or -1 for an unknown finger unless add is set. A
// finger keeps its id until its up event erases it, even when lower ids become free.
int SdlEvents::PointerForFinger(int64_t finger, bool add) {
  auto it = m_Fingers.find(finger);
  if (it != m_Fingers.end()) return it->second;
  if (!add) return -1;
  int id = m_MouseDown ? 1 : 0;  // the lowest id not in use (0 is the held mouse's)
  // Tries ids upwards until no finger holds the candidate. With fingers on 0 and 2 a new one gets
  // 1; with the mouse held and no fingers down, the search starts at 1 and ends there.
  for (bool used = true; used; ++id) {
    used = false;
    for (auto& [f, p] : m_Fingers) used = used || p == id;
    if (!used) break;
  }
  m_Fingers[finger] = id;
  return id;
}

namespace {
KeyCode MapKey(SDL_Keycode k) {
  // The three ranges map by offset, which needs the KeyCode values to run consecutively in the
  // same order as SDL's.
  if (k >= SDLK_a && k <= SDLK_z) return static_cast<KeyCode>(int(KeyCode::A) + (k - SDLK_a));
  if (k >= SDLK_0 && k <= SDLK_9) return static_cast<KeyCode>(int(KeyCode::Alpha0) + (k - SDLK_0));
  if (k >= SDLK_F1 && k <= SDLK_F12) return static_cast<KeyCode>(int(KeyCode::F1) + (k - SDLK_F1));
  switch (k) {
    case SDLK_ESCAPE:
    case SDLK_AC_BACK:
      return KeyCode::Escape;
    case SDLK_BACKSPACE:
      return KeyCode::Backspace;
    case SDLK_TAB:
      return KeyCode::Tab;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return KeyCode::Return;
    case SDLK_SPACE:
      return KeyCode::Space;
    case SDLK_DELETE:
      return KeyCode::Delete;
    case SDLK_UP:
      return KeyCode::UpArrow;
    case SDLK_DOWN:
      return KeyCode::DownArrow;
    case SDLK_LEFT:
      return KeyCode::LeftArrow;
    case SDLK_RIGHT:
      return KeyCode::RightArrow;
    case SDLK_MENU:
    case SDLK_APPLICATION:
      return KeyCode::Menu;
    case SDLK_LSHIFT:
      return KeyCode::LeftShift;
    case SDLK_RSHIFT:
      return KeyCode::RightShift;
    case SDLK_LCTRL:
      return KeyCode::LeftControl;
    case SDLK_RCTRL:
      return KeyCode::RightControl;
    case SDLK_LALT:
      return KeyCode::LeftAlt;
    case SDLK_RALT:
      return KeyCode::RightAlt;
    default:
      // None makes Handle drop the key, so a new key needs a case here before Input can see it.
      return KeyCode::None;
  }
}
}  // namespace

void SdlEvents::Pump() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) Handle(e);
  // Comes after the queue is drained, so it sees the focus as the handled events left it.
  UpdateTextInput();
}

void SdlEvents::UpdateTextInput() {
  // The input method is on while a field is focused, its candidates placed at the field.
  InputField* field = InputField::Focused(m_App);
  // m_TextInput remembers what SDL was last told, so start and stop are called only when focus
  // appears or disappears, not every frame.
  if (field && !m_TextInput) {
    SDL_StartTextInput();
    m_TextInput = true;
  } else if (!field && m_TextInput) {
    SDL_StopTextInput();
    m_TextInput = false;
  }
  if (field && field->rectNode()) {
    Rect r = field->rectNode()->worldRect();
    float h = float(m_App.Get<Screen>().height());
    // The inverse of ToScreen: SDL wants the top edge, counted from the top. With h 1280, a field
    // at y 200 with height 80 and a scale of 2, that is (1280 - 280) / 2 = 500.
    SDL_Rect sr{int(r.x / scale.x), int((h - r.y - r.height) / scale.y), int(r.width / scale.x),
                int(r.height / scale.y)};
    SDL_SetTextInputRect(&sr);
  }
}

void SdlEvents::Handle(const SDL_Event& e) {
  Input& input = m_App.Get<Input>();
  switch (e.type) {
    case SDL_QUIT:
      LogInfo("[window] closed");
      m_App.Quit();
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && onResize) onResize();
      // Off the screen: the hovered widget gets its exit (not while a finger holds pointer 0).
      if (e.window.event == SDL_WINDOWEVENT_LEAVE && !m_MouseDown && !FingerOnPointer0())
        input.QueuePointerMove(Vector2(-1, -1), 0);
      break;
    // The mouse and the first finger share pointer 0: whichever holds it first keeps it, so the mouse
    // cannot move or lift a finger's touch (nor a finger the held mouse's).
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (e.button.which == SDL_TOUCH_MOUSEID) break;
      // The right and middle buttons are keys Mouse1 and Mouse2; the pointer stays the left button's.
      if (e.button.button == SDL_BUTTON_RIGHT || e.button.button == SDL_BUTTON_MIDDLE) {
        KeyCode k = e.button.button == SDL_BUTTON_RIGHT ? KeyCode::Mouse1 : KeyCode::Mouse2;
        // The pointer is moved before the key is queued, so the press comes with its position,
        // unless a finger owns pointer 0.
        if (!FingerOnPointer0()) input.QueuePointerMove(ToScreen(float(e.button.x), float(e.button.y)), 0);
        if (e.type == SDL_MOUSEBUTTONDOWN)
          input.QueueKeyDown(k);
        else
          input.QueueKeyUp(k);
        break;
      }
      if (e.button.button != SDL_BUTTON_LEFT) break;
      if (e.type == SDL_MOUSEBUTTONDOWN) {
        // A press refused here leaves m_MouseDown false, so its release is dropped below as well
        // and Input gets no unmatched up.
        if (FingerOnPointer0()) break;
        m_MouseDown = true;
        input.QueuePointerDown(ToScreen(float(e.button.x), float(e.button.y)), 0);
      } else {
        if (!m_MouseDown) break;
        m_MouseDown = false;
        input.QueuePointerUp(ToScreen(float(e.button.x), float(e.button.y)), 0);
      }
      break;
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID || FingerOnPointer0()) break;
      input.QueuePointerMove(ToScreen(float(e.motion.x), float(e.motion.y)), 0);
      break;
    case SDL_MOUSEWHEEL:
      if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
      // A flipped wheel reports y with the opposite sign; negating it gives both settings the same
      // vertical direction.
      input.QueueScroll({float(e.wheel.x), float(e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y)});
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      Screen& screen = m_App.Get<Screen>();
      // SDL gives finger positions as fractions of the window from its top left, so they scale by
      // the screen size alone. On a 720 x 1280 screen, (0.5, 0.25) becomes (360, 960).
      Vector2 p(e.tfinger.x * float(screen.width()), float(screen.height()) * (1.0f - e.tfinger.y));
      // Only a down may claim a pointer. A motion or up from a finger that was never registered
      // gets -1 and is ignored.
      int id = PointerForFinger(int64_t(e.tfinger.fingerId), e.type == SDL_FINGERDOWN);
      if (id < 0) break;
      if (e.type == SDL_FINGERDOWN)
        input.QueuePointerDown(p, id);
      else if (e.type == SDL_FINGERMOTION)
        input.QueuePointerMove(p, id);
      else {
        input.QueuePointerUp(p, id);
        // Frees the id for the next finger; without this, pointer 0 would stay taken and the mouse
        // would be locked out.
        m_Fingers.erase(int64_t(e.tfinger.fingerId));
      }
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      KeyCode k = MapKey(e.key.keysym.sym);
      InputField* field = e.type == SDL_KEYDOWN ? InputField::Focused(m_App) : nullptr;
      // Editing comes before the repeat check below, so a held Backspace goes on deleting while
      // Input receives a single key down. The key is still queued for Input after the field has
      // acted on it.
      if (field && e.key.keysym.sym == SDLK_BACKSPACE) field->DeleteBackward();
      if (field && (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER)) field->EndEdit();
      if (k == KeyCode::None || e.key.repeat) break;
      if (e.type == SDL_KEYDOWN)
        input.QueueKeyDown(k);
      else
        input.QueueKeyUp(k);
      break;
    }
    case SDL_TEXTINPUT:
      if (InputField* field = InputField::Focused(m_App)) field->InsertText(e.text.text);
      break;
    case SDL_TEXTEDITING:
      if (InputField* field = InputField::Focused(m_App)) field->SetComposition(e.edit.text);
      break;
    default:
      break;
  }
}

}  // namespace engine
