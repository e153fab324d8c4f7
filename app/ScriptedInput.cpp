/*
 * Turns the press, key, type and drag options into events with a game time and feeds them to the
 * app's input from a hook at the start of each frame. The constructor parses everything, so a
 * malformed option throws before any event is queued. Presses, keys and texts share one sorted
 * list that m_Next walks through once, while each drag keeps its own state and may overlap the
 * others. Modifiers go up through m_ReleaseNext, one frame after the key or button they accompany.
 */
#include "app/ScriptedInput.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "app/RunDisplay.h"
#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Selectable.h"

namespace shoal::app {

namespace {

using engine::KeyCode;

std::string Lower(std::string s) {
  // The cast matters: std::tolower is undefined for negative values, which a plain char may hold
  // for bytes outside ASCII.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Expects a lower-case name and sets k only when it returns true. Each modifier stands for its
// left-hand key.
bool Modifier(const std::string& name, KeyCode& k) {
  if (name == "ctrl" || name == "control") k = KeyCode::LeftControl;
  else if (name == "shift") k = KeyCode::LeftShift;
  else if (name == "alt") k = KeyCode::LeftAlt;
  else return false;
  return true;
}

KeyCode KeyByName(const std::string& n) {
  static const std::pair<const char*, KeyCode> kNames[] = {
      {"space", KeyCode::Space},       {"delete", KeyCode::Delete},     {"del", KeyCode::Delete},
      {"backspace", KeyCode::Backspace}, {"escape", KeyCode::Escape},   {"esc", KeyCode::Escape},
      {"return", KeyCode::Return},     {"enter", KeyCode::Return},      {"tab", KeyCode::Tab},
      {"up", KeyCode::UpArrow},        {"down", KeyCode::DownArrow},    {"left", KeyCode::LeftArrow},
      {"right", KeyCode::RightArrow}};
  for (auto& [name, key] : kNames)
    if (n == name) return key;
  // Relies on the letters, and below the digits, having consecutive key codes: "c" is A + 2.
  if (n.size() == 1 && n[0] >= 'a' && n[0] <= 'z') return KeyCode(int(KeyCode::A) + (n[0] - 'a'));
  if (n.size() == 1 && n[0] >= '0' && n[0] <= '9') return KeyCode(int(KeyCode::Alpha0) + (n[0] - '0'));
  // A lone "f" was already taken as a letter above, so only longer names get here: "f5" is looked
  // up as "F5".
  if (n.size() >= 2 && n[0] == 'f') return engine::KeyCodeFromName("F" + n.substr(1));
  return KeyCode::None;
}

}  // namespace

KeyChord ParseKeyChord(const std::string& text, const std::string& option) {
  KeyChord chord;
  std::string rest = Lower(text);
  size_t plus;
  // Each turn takes one modifier off the front: "ctrl+shift+z" leaves "z" with two modifiers. A
  // '+' at the very end is not a separator, so "ctrl+" stays whole and is refused as a key.
  while ((plus = rest.find('+')) != std::string::npos && plus + 1 < rest.size()) {
    KeyCode m;
    if (!Modifier(rest.substr(0, plus), m))
      throw std::invalid_argument(option + " " + text + ": \"" + rest.substr(0, plus) +
                                  "\" is not a modifier (ctrl, shift, alt)");
    chord.modifiers.push_back(m);
    rest = rest.substr(plus + 1);
  }
  if (rest == "wheelup" || rest == "wheeldown") {
    // The key stays None here, which is why Install looks at the wheel before the key.
    chord.wheel = rest == "wheelup" ? 1.0f : -1.0f;
    return chord;
  }
  chord.key = KeyByName(rest);
  if (chord.key == KeyCode::None)
    throw std::invalid_argument(option + " " + text + ": \"" + rest +
                                "\" is not a key (a-z, 0-9, space, delete, backspace, escape, return, tab, "
                                "up, down, left, right, f1-f12, wheelup, wheeldown)");
  return chord;
}

// CLI11 writes into `o` when the command line is parsed, so `o` must still exist then.
void ScriptedInput::AddOptions(CLI::App& cmd, ScriptedInputOptions& o) {
  cmd.add_option("--press", o.presses,
                 "PATH@SECONDS: press the panel's widget at that scene path at that game time, as a click\n"
                 "would (e.g. EditorPanel/Panel/Save@2); repeatable")
      ->take_all();
  cmd.add_option("--drag", o.drags,
                 "[MODIFIERS+][right+|middle+]X1,Y1@T1:X2,Y2@T2: press the left button (or the right or\n"
                 "middle one) at screen pixel (X1,Y1) (origin lower left) at T1, move in a straight line,\n"
                 "release at (X2,Y2) at T2, holding the modifiers (shift, ctrl, alt) throughout. The same\n"
                 "point twice is a click. E.g. shift+400,300@1:400,300@1.1; repeatable")
      ->take_all();
  cmd.add_option("--key", o.keys,
                 "KEYS@SECONDS: press a key or chord at that game time: ctrl+s, ctrl+z, ctrl+shift+z,\n"
                 "delete, space, g, escape, return, wheelup, wheeldown, ... (e.g. ctrl+s@1.5); repeatable")
      ->take_all();
  cmd.add_option("--type", o.texts,
                 "TEXT@SECONDS: type the text into the focused input field at that game time (press the\n"
                 "field first; --key return@... ends the edit); repeatable")
      ->take_all();
}

ScriptedInput::ScriptedInput(const ScriptedInputOptions& o) {
  for (const std::string& p : o.presses) {
    auto [path, t] = ParseTimedArgument("--press", p, "PATH@SECONDS, e.g. EditorPanel/Panel/Save@2");
    m_Timed.push_back({t, Timed::Press, path, {}});
  }
  for (const std::string& k : o.keys) {
    auto [keys, t] = ParseTimedArgument("--key", k, "KEYS@SECONDS, e.g. ctrl+s@1.5");
    m_Timed.push_back({t, Timed::Key, keys, ParseKeyChord(keys, "--key")});
  }
  for (const std::string& x : o.texts) {
    auto [text, t] = ParseTimedArgument("--type", x, "TEXT@SECONDS, e.g. 205@2");
    m_Timed.push_back({t, Timed::Type, text, {}});
  }
  // The sort is stable, so events with the same time keep the order they were added in: presses,
  // then keys, then texts, each in the order given.
  std::stable_sort(m_Timed.begin(), m_Timed.end(), [](const Timed& a, const Timed& b) { return a.at < b.at; });
  for (const std::string& given : o.drags) {
    Drag d;
    std::string rest = given;
    size_t plus;
    // Only a '+' before the first comma ends a prefix word. "shift+right+400,300@1:500,300@2"
    // gives the shift modifier and button 1 and leaves "400,300@1:500,300@2" for ParseDrag. If
    // several buttons are named, the last one counts.
    while ((plus = rest.find('+')) != std::string::npos && plus < rest.find(',')) {
      std::string word = Lower(rest.substr(0, plus));
      KeyCode m;
      if (word == "right")
        d.button = 1;
      else if (word == "middle")
        d.button = 2;
      else if (Modifier(word, m))
        d.modifiers.push_back(m);
      else
        throw std::invalid_argument("--drag " + given + ": \"" + word +
                                    "\" is neither a modifier (shift, ctrl, alt) nor a button (right, middle)");
      rest = rest.substr(plus + 1);
    }
    d.d = ParseDrag(rest);
    m_Drags.push_back(d);
  }
  std::stable_sort(m_Drags.begin(), m_Drags.end(), [](const Drag& a, const Drag& b) { return a.d.start < b.d.start; });
  for (const Timed& t : m_Timed) m_Last = std::max(m_Last, t.at);
  // This is the time a drag reaches its end point; its button goes up in the frame after that.
  for (const Drag& d : m_Drags) m_Last = std::max(m_Last, d.d.end);
}

void ScriptedInput::Install(engine::App& app) {
  engine::App* a = &app;
  // The hook keeps `this` and the app's address, so both must live as long as the hook can run.
  app.AddHook(engine::FramePhase::FrameStart, [this, a] {
    const double now = a->time().time;
    engine::Input& input = a->Get<engine::Input>();
    // Must come before this frame's events: a chord that presses the same modifier again now would
    // otherwise lose it at once.
    for (KeyCode k : m_ReleaseNext) input.QueueKeyUp(k);
    m_ReleaseNext.clear();
    // Runs everything that has fallen due, so a long frame may take several events. The small
    // tolerance keeps a time that rounding left just short of the mark from slipping a frame.
    while (m_Next < m_Timed.size() && m_Timed[m_Next].at <= now + 1e-9) {
      const Timed& t = m_Timed[m_Next++];
      if (t.kind == Timed::Press) {
        engine::LogInfo("[input] press " + t.text);
        a->Get<engine::EventSystem>().QueuePress(t.text);
      } else if (t.kind == Timed::Type) {
        // Focus is checked when the event falls due. Without a focused field the text is logged as
        // an error and not tried again.
        engine::InputField* field = engine::InputField::Focused(*a);
        if (field && field->isFocused()) {
          engine::LogInfo("[input] type \"" + t.text + "\"");
          field->InsertText(t.text);
        } else {
          engine::LogError("[input] --type " + t.text + ": no input field has the focus (press one first)");
        }
      } else {
        engine::LogInfo("[input] key " + t.text);
        for (KeyCode m : t.chord.modifiers) {
          input.QueueKeyDown(m);
          m_ReleaseNext.push_back(m);
        }
        if (t.chord.wheel != 0) {
          input.QueueScroll({0, t.chord.wheel});
        } else {
          input.QueueKeyPress(t.chord.key);
          // Return ends the edit of the focused field and backspace takes its last character, as a
          // window's keyboard does.
          engine::InputField* field = engine::InputField::Focused(*a);
          // Only the bare keys edit the field; a chord such as ctrl+backspace is just queued as
          // keys.
          if (field && field->isFocused() && t.chord.modifiers.empty()) {
            if (t.chord.key == KeyCode::Return) field->EndEdit();
            if (t.chord.key == KeyCode::Backspace) field->DeleteBackward();
          }
        }
      }
    }
    // The state goes 0, 1, 3, 2, at most one step a frame. Even a click with equal times takes
    // three frames: button down, move to the end point, button up. The modifiers follow in a
    // fourth.
    for (Drag& drag : m_Drags) {
      const PointerDrag& d = drag.d;
      const engine::Vector2 from{d.fromX, d.fromY}, to{d.toX, d.toY};
      if (drag.state == 0 && d.start <= now + 1e-9) {
        engine::LogInfo(fmt::format("[input] {}button down at {},{}", drag.button == 1 ? "right " : drag.button == 2 ? "middle " : "",
                                    d.fromX, d.fromY));
        for (KeyCode m : drag.modifiers) input.QueueKeyDown(m);
        if (drag.button == 0) {
          input.QueuePointerDown(from);
        } else {
          // The other buttons are queued as keys, which carry no position, so the pointer has to
          // be moved to the start first.
          input.QueuePointerMove(from);
          input.QueueKeyDown(drag.button == 1 ? KeyCode::Mouse1 : KeyCode::Mouse2);
        }
        drag.state = 1;
        continue;  // released in a later frame, so the press is seen held at least once
      }
      if (drag.state == 3) {
        // The pointer reached the end in the frame before: released there now, as a hand does.
        engine::LogInfo(fmt::format("[input] button up at {},{}", d.toX, d.toY));
        if (drag.button == 0)
          input.QueuePointerUp(to);
        else
          input.QueueKeyUp(drag.button == 1 ? KeyCode::Mouse1 : KeyCode::Mouse2);
        // Held for one more frame, so that the release of the button still happens with the
        // modifiers down.
        for (KeyCode m : drag.modifiers) m_ReleaseNext.push_back(m);
        drag.state = 2;
        continue;
      }
      if (drag.state != 1) continue;
      if (d.end <= now + 1e-9) {
        input.QueuePointerMove(to);
        drag.state = 3;
      } else {
        // The divisor is above zero here: the drag has started and its end is still ahead. From x
        // 400 at 1 s to x 500 at 2 s, a frame at 1.5 s gives f = 0.5 and x 450.
        float f = float((now - d.start) / (d.end - d.start));
        input.QueuePointerMove(from + (to - from) * f);
      }
    }
  });
}

}  // namespace shoal::app
