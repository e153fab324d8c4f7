#pragma once
// Scripted input for the designers' editors, so every edit runs without a display: presses of
// widgets by scene path, pointer drags (with held modifier keys, or the right or middle button),
// keys and key chords, and text typed into the focused field, each at a game time.
#include <CLI/CLI.hpp>

#include <memory>
#include <string>
#include <vector>

#include "app/EditorRunOptions.h"
#include "engine/input/Input.h"

namespace engine {
class App;
}

namespace shoal::app {

struct ScriptedInputOptions {
  std::vector<std::string> presses, drags, keys, texts;
};

// "ctrl+s", "shift+z", "delete", "wheelup": the key and the modifiers held with it. Throws
// std::invalid_argument naming the option.
struct KeyChord {
  std::vector<engine::KeyCode> modifiers;
  engine::KeyCode key = engine::KeyCode::None;
  float wheel = 0;  // wheelup +1, wheeldown -1 (no key then)
};
KeyChord ParseKeyChord(const std::string& text, const std::string& option);

class ScriptedInput {
 public:
  // Adds the options to a command (--press, --drag, --key, --type).
  static void AddOptions(CLI::App& cmd, ScriptedInputOptions& o);
  // Parses every option; throws std::invalid_argument with a message naming the bad one.
  explicit ScriptedInput(const ScriptedInputOptions& o);
  // The time of the last scripted event (0 without any).
  double lastTime() const { return m_Last; }
  // Queues each event on the app in the frame it falls due.
  void Install(engine::App& app);

 private:
  struct Timed {
    double at = 0;
    enum Kind { Press, Key, Type } kind = Key;
    std::string text;
    KeyChord chord;
  };
  struct Drag {
    PointerDrag d;
    std::vector<engine::KeyCode> modifiers;
    int button = 0;  // 0 left (the pointer), 1 right, 2 middle
    int state = 0;   // 0 waiting, 1 down, 2 done
  };
  std::vector<Timed> m_Timed;
  std::vector<Drag> m_Drags;
  std::vector<engine::KeyCode> m_ReleaseNext;
  size_t m_Next = 0;
  double m_Last = 0;
};

}  // namespace shoal::app
