/*
 * Turns queued key, pointer and wheel events into the state callers poll during a frame. The Queue
 * methods just append to m_Queue; Apply, hooked into the frame's input phase, drops the previous
 * frame's edges and plays the queue in order into the key sets, the touch list and the pointer
 * changes. Events that would hide an earlier one go back into m_Queue for the next frame. The
 * getters read what Apply left, so their answers hold until it runs again.
 */
#include "engine/input/Input.h"

#include <optional>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

namespace engine {

// Matching is case-sensitive: the table goes first, then the letter, digit and function-key
// patterns, which rely on consecutive enum values. "C" gives 97 + 2 = 99 and "Alpha5" gives 48 + 5
// = 53, while "a" and "Alpha10" give None.
KeyCode KeyCodeFromName(std::string_view name) {
  static const std::pair<const char*, KeyCode> kNamed[] = {{"Backspace", KeyCode::Backspace},
                                                           {"Tab", KeyCode::Tab},
                                                           {"Return", KeyCode::Return},
                                                           {"Escape", KeyCode::Escape},
                                                           {"Space", KeyCode::Space},
                                                           {"Delete", KeyCode::Delete},
                                                           {"UpArrow", KeyCode::UpArrow},
                                                           {"DownArrow", KeyCode::DownArrow},
                                                           {"RightArrow", KeyCode::RightArrow},
                                                           {"LeftArrow", KeyCode::LeftArrow},
                                                           {"Menu", KeyCode::Menu},
                                                           {"LeftShift", KeyCode::LeftShift},
                                                           {"RightShift", KeyCode::RightShift},
                                                           {"LeftControl", KeyCode::LeftControl},
                                                           {"RightControl", KeyCode::RightControl},
                                                           {"LeftAlt", KeyCode::LeftAlt},
                                                           {"RightAlt", KeyCode::RightAlt},
                                                           {"Mouse0", KeyCode::Mouse0},
                                                           {"Mouse1", KeyCode::Mouse1},
                                                           {"Mouse2", KeyCode::Mouse2}};
  for (auto& [n, k] : kNamed)
    if (name == n) return k;
  if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z')
    return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (name[0] - 'A'));
  if (name.size() == 6 && name.substr(0, 5) == "Alpha" && name[5] >= '0' && name[5] <= '9')
    return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + (name[5] - '0'));
  // A lone "F" was already taken as a letter. The length limit keeps n at 99 or below; "F12" gives
  // 282 + 12 - 1 = 293, while "F0" and "F13" end as None.
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F') {
    int n = 0;
    for (char c : name.substr(1)) {
      if (c < '0' || c > '9') return KeyCode::None;
      n = n * 10 + (c - '0');
    }
    if (n >= 1 && n <= 12) return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + n - 1);
  }
  return KeyCode::None;
}

// The hook captures this, so the destructor has to remove it.
Input::Input(App& app) : m_App(app) {
  m_Hook = app.AddHook(FramePhase::Input, [this] { Apply(); });
}
Input::~Input() {
  m_App.RemoveHook(m_Hook);
}

void Input::QueueKeyDown(KeyCode key) {
  m_Queue.push_back({Queued::KeyDown, key});
}
void Input::QueueKeyUp(KeyCode key) {
  m_Queue.push_back({Queued::KeyUp, key});
}
void Input::QueueKeyPress(KeyCode key) {
  m_Queue.push_back({Queued::KeyPress, key});
}
void Input::QueuePointerDown(Vector2 p, int id) {
  m_Queue.push_back({Queued::PointerDown, KeyCode::None, id, p});
}
void Input::QueuePointerMove(Vector2 p, int id) {
  m_Queue.push_back({Queued::PointerMove, KeyCode::None, id, p});
}
void Input::QueuePointerUp(Vector2 p, int id) {
  m_Queue.push_back({Queued::PointerUp, KeyCode::None, id, p});
}

void Input::QueueScroll(Vector2 delta) {
  m_Queue.push_back({Queued::Scroll, KeyCode::None, 0, delta});
}

void Input::Apply() {
  m_Scroll = {0, 0};
  m_Down.clear();
  m_Up.clear();
  m_FrameChanges.clear();
  // Runs after m_Up is cleared, or these releases would be lost. A key that a KeyUp already
  // released is no longer held, so it gets no second up edge.
  for (KeyCode k : m_ReleaseNext)
    if (m_Held.erase(k)) m_Up.insert(k);
  m_ReleaseNext.clear();
  // Fingers that ended last frame leave; the rest start as stationary.
  m_Touches.erase(std::remove_if(m_Touches.begin(), m_Touches.end(),
                                 [](const Touch& t) {
                                   return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
                                 }),
                  m_Touches.end());
  for (auto& t : m_Touches) {
    t.phase = TouchPhase::Stationary;
    t.deltaPosition = {0, 0};
  }
  // Emptying m_Queue first lets the loop push deferred events back into it while iterating the
  // local copy; they keep their order and precede whatever is queued later.
  std::vector<Queued> queue;
  queue.swap(m_Queue);
  auto finger = [&](int id) -> Touch* {
    for (auto& t : m_Touches)
      if (t.fingerId == id) return &t;
    return nullptr;
  };
  // A press and a release of one key or pointer within a frame both show in it; a second press after
  // that release waits, with everything after it for that key or pointer, for the next frame, so
  // several taps in one frame are seen one after another rather than merged.
  std::unordered_set<KeyCode> releasedKeys, waitingKeys;
  std::unordered_set<int> releasedPointers, waitingPointers;
  for (auto& q : queue) {
    const bool pointer =
        q.kind == Queued::PointerDown || q.kind == Queued::PointerMove || q.kind == Queued::PointerUp;
    const bool press =
        q.kind == Queued::KeyDown || q.kind == Queued::KeyPress || q.kind == Queued::PointerDown;
    // Once a press is deferred, later events of that key or pointer must follow it. For down, up,
    // down, up of one key, the first pair applies now and the second pair in the next frame.
    if (pointer ? waitingPointers.count(q.pointerId) != 0 : waitingKeys.count(q.key) != 0) {
      m_Queue.push_back(q);
      continue;
    }
    // For a pointer this also matters because its ended touch is still listed, so a new down now
    // would be dropped as already down.
    if (press && (pointer ? releasedPointers.count(q.pointerId) != 0 : releasedKeys.count(q.key) != 0)) {
      if (pointer)
        waitingPointers.insert(q.pointerId);
      else
        waitingKeys.insert(q.key);
      m_Queue.push_back(q);
      continue;
    }
    if (q.kind == Queued::KeyUp) releasedKeys.insert(q.key);
    if (q.kind == Queued::PointerUp) releasedPointers.insert(q.pointerId);
    switch (q.kind) {
      case Queued::KeyDown:
        // The insert succeeds just for a key that was not held, so repeated downs raise no new
        // edge.
        if (m_Held.insert(q.key).second) m_Down.insert(q.key);
        break;
      case Queued::KeyUp:
        if (m_Held.erase(q.key)) m_Up.insert(q.key);
        break;
      case Queued::KeyPress:
        if (m_Held.insert(q.key).second) m_Down.insert(q.key);
        // Scheduled even if the key was already held: such a press shows no down edge, yet
        // releases the key at the next Apply.
        m_ReleaseNext.push_back(q.key);
        break;
      case Queued::Scroll:
        m_Scroll += q.position;
        break;
      case Queued::PointerDown:
      case Queued::PointerMove:
      case Queued::PointerUp: {
        // With multi-touch off, further fingers are not seen.
        if (!multiTouchEnabled && q.pointerId != 0) break;
        Touch* t = finger(q.pointerId);
        if (q.kind == Queued::PointerDown) {
          // Leaves the switch, so the repeated down changes neither the touch, the pointer changes
          // nor the mouse position.
          if (t) break;  // already down
          m_Touches.push_back(Touch{q.pointerId, q.position, {0, 0}, TouchPhase::Began});
          if (q.pointerId == 0) {
            m_Held.insert(KeyCode::Mouse0);
            m_Down.insert(KeyCode::Mouse0);
          }
          m_FrameChanges.push_back({PointerChange::Down, q.pointerId, q.position});
        } else if (q.kind == Queued::PointerMove) {
          if (t) {
            // Moves add up: x going 10, 14, 20 in one frame gives a delta of 10. A touch that
            // began this frame keeps Began, so its start is not missed.
            t->deltaPosition += q.position - t->position;
            t->position = q.position;
            if (t->phase != TouchPhase::Began) t->phase = TouchPhase::Moved;
          }
          // Recorded without a touch too, so a pointer that is not pressed still reports its
          // movement.
          m_FrameChanges.push_back({PointerChange::Move, q.pointerId, q.position});
        } else {
          if (!t) break;  // not down
          t->deltaPosition += q.position - t->position;
          t->position = q.position;
          // The touch stays listed as Ended until the next Apply removes it, which gives callers
          // one frame to see it.
          t->phase = TouchPhase::Ended;
          // Mouse0 can also be released by a queued key event; the erase check avoids a second up
          // edge.
          if (q.pointerId == 0 && m_Held.erase(KeyCode::Mouse0)) m_Up.insert(KeyCode::Mouse0);
          m_FrameChanges.push_back({PointerChange::Up, q.pointerId, q.position});
        }
        if (q.pointerId == 0) m_MousePosition = q.position;
        break;
      }
    }
  }
}

namespace {
// The key of a mouse button; nothing for a button the input has no key for (any int is checked
// before it is added, so no index can overflow).
std::optional<KeyCode> MouseKey(int button) {
  // 325 - 323 + 1 = 3, so buttons 0 to 2 are valid.
  constexpr int kButtons = static_cast<int>(KeyCode::Mouse2) - static_cast<int>(KeyCode::Mouse0) + 1;
  if (button < 0 || button >= kButtons) return std::nullopt;
  return static_cast<KeyCode>(static_cast<int>(KeyCode::Mouse0) + button);
}
}  // namespace

bool Input::GetMouseButton(int button) const {
  auto key = MouseKey(button);
  return key && GetKey(*key);
}
bool Input::GetMouseButtonDown(int button) const {
  auto key = MouseKey(button);
  return key && GetKeyDown(*key);
}
bool Input::GetMouseButtonUp(int button) const {
  auto key = MouseKey(button);
  return key && GetKeyUp(*key);
}

// Returns a copy, which later frames do not change.
Touch Input::GetTouch(int index) const {
  if (index < 0 || index >= touchCount())
    throw std::out_of_range("Input::GetTouch: index " + std::to_string(index) + " out of range");
  return m_Touches[static_cast<size_t>(index)];
}

Input& Input::Current() {
  return CurrentState<Input>("Input::Current");
}

}  // namespace engine
