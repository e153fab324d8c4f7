#pragma once
// Keys and pointers of one app. Input arrives by injection (tests, `shoal run --press/--back-key`,
// a window backend): queued events are applied in FramePhase::Input of the next frame, so a key
// queued during frame N reads as "down" throughout frame N+1. Pointer positions are screen pixels
// from the lower-left corner, as the canvas lays them out. A press and release inside one frame are
// both seen in that frame (its "down" and "up" both true, the touch ended, both pointer changes in
// order); a further press of the same key or pointer waits for the next frame. One per App:
// App::Get<Input>().
#include <cstdint>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/core/App.h"
#include "engine/scene/Node.h"

namespace engine {

enum class KeyCode : int {
  None = 0,
  Backspace = 8,
  Tab = 9,
  Return = 13,
  Escape = 27,  // the Android back key
  Space = 32,
  Alpha0 = 48,
  Alpha1,
  Alpha2,
  Alpha3,
  Alpha4,
  Alpha5,
  Alpha6,
  Alpha7,
  Alpha8,
  Alpha9,
  A = 97,
  B,
  C,
  D,
  E,
  F,
  G,
  H,
  I,
  J,
  K,
  L,
  M,
  N,
  O,
  P,
  Q,
  R,
  S,
  T,
  U,
  V,
  W,
  X,
  Y,
  Z,
  Delete = 127,
  UpArrow = 273,
  DownArrow,
  RightArrow,
  LeftArrow,
  F1 = 282,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
  RightShift = 303,
  LeftShift,
  RightControl,
  LeftControl,
  RightAlt,
  LeftAlt,
  Menu = 319,  // the Android menu key
  Mouse0 = 323,
  Mouse1,
  Mouse2,
};

// Key name as the engine spells it ("Escape", "A", "Alpha1"); KeyCode::None for an unknown name.
KeyCode KeyCodeFromName(std::string_view name);

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  int fingerId = 0;
  Vector2 position{0, 0};
  // The move this frame; for a finger that began this frame, the move since it landed.
  Vector2 deltaPosition{0, 0};
  TouchPhase phase = TouchPhase::Began;
};

// One pointer transition applied this frame, in order; the event system reads these.
struct PointerChange {
  enum Kind { Down, Move, Up } kind;
  int pointerId;
  Vector2 position;
};

class Input {
 public:
  explicit Input(App& app);
  ~Input();

  bool GetKey(KeyCode key) const { return m_Held.count(key) != 0; }
  bool GetKeyDown(KeyCode key) const { return m_Down.count(key) != 0; }
  bool GetKeyUp(KeyCode key) const { return m_Up.count(key) != 0; }
  bool anyKey() const { return !m_Held.empty(); }
  bool anyKeyDown() const { return !m_Down.empty(); }

  // Pointer 0 is the mouse (or the first finger); others are further fingers.
  bool GetMouseButton(int button) const;
  bool GetMouseButtonDown(int button) const;
  bool GetMouseButtonUp(int button) const;
  Vector2 mousePosition() const { return m_MousePosition; }
  // Fingers on the screen this frame (with multi-touch off, only the first one).
  const std::vector<Touch>& touches() const { return m_Touches; }
  int touchCount() const { return static_cast<int>(m_Touches.size()); }
  // The number of touches on the screen this frame (one that lifted this frame still counts).
  int GetTouchCount() const { return touchCount(); }
  Touch GetTouch(int index) const;
  bool multiTouchEnabled = true;
  bool touchSupported = true;

  const std::vector<PointerChange>& pointerChanges() const { return m_FrameChanges; }
  // The mouse wheel's turn this frame (y: positive away from the user, in notches).
  Vector2 mouseScrollDelta() const { return m_Scroll; }

  // Injection, applied at the next frame's input phase.
  void QueueKeyDown(KeyCode key);
  void QueueKeyUp(KeyCode key);
  // Down at the next frame, up at the frame after.
  void QueueKeyPress(KeyCode key);
  void QueuePointerDown(Vector2 position, int pointerId = 0);
  void QueuePointerMove(Vector2 position, int pointerId = 0);
  void QueuePointerUp(Vector2 position, int pointerId = 0);
  // A turn of the mouse wheel, added to the next frame's mouseScrollDelta.
  void QueueScroll(Vector2 delta);

  static Input& Current();

 private:
  struct Queued {
    enum Kind { KeyDown, KeyUp, KeyPress, PointerDown, PointerMove, PointerUp, Scroll } kind;
    KeyCode key = KeyCode::None;
    int pointerId = 0;
    Vector2 position{0, 0};
  };
  void Apply();

  App& m_App;
  App::HookId m_Hook;
  std::vector<Queued> m_Queue;
  std::vector<KeyCode> m_ReleaseNext;  // the up half of presses
  std::unordered_set<KeyCode> m_Held, m_Down, m_Up;
  Vector2 m_MousePosition{0, 0};
  Vector2 m_Scroll{0, 0};
  std::vector<Touch> m_Touches;
  std::vector<PointerChange> m_FrameChanges;
};

}  // namespace engine
