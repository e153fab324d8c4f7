#pragma once
// SDL's event queue feeding one app, once per frame (FramePhase::FrameStart): the mouse and fingers
// become pointers of Input (pointer 0 the mouse or the first finger, whichever holds it first;
// further fingers 1, 2, ...), so the event system turns them into down, up, click, drag and exit
// events; keys become Input's keys (Escape and the Android back key both the back key, Escape);
// typed text and the input method's composition go to the focused InputField (Backspace deletes,
// Return ends the edit); the window's close button quits the app through App::Quit (quit calls
// made, preferences saved at the end).
// Works without a window too: events pushed with SDL_PushEvent are read the same way.
#include <cstdint>
#include <functional>
#include <map>

#include "engine/core/App.h"
#include "engine/scene/Node.h"

union SDL_Event;

namespace engine {

class SdlEvents {
 public:
  // Starts SDL's event subsystem (throws std::runtime_error when it cannot) and hooks into the frame.
  explicit SdlEvents(App& app);
  ~SdlEvents();
  SdlEvents(const SdlEvents&) = delete;
  SdlEvents& operator=(const SdlEvents&) = delete;

  // Window coordinates to screen pixels: the screen's size over the window's (1 without a window).
  Vector2 scale{1, 1};
  // Called for window size changes (window id, new size in window coordinates).
  std::function<void()> onResize;
  // Reads every queued event now.
  void Pump();
  void Handle(const SDL_Event& e);

 private:
  Vector2 ToScreen(float x, float y) const;
  int PointerForFinger(int64_t finger, bool add);
  bool FingerOnPointer0() const;
  void UpdateTextInput();

  App& m_App;
  App::HookId m_Hook;
  std::map<int64_t, int> m_Fingers;  // SDL finger id -> pointer id
  bool m_MouseDown = false;
  bool m_TextInput = false;
};

}  // namespace engine
