#pragma once
// The error screen of a development run (`shoal run --scripts`, `--watch`): while the scripts are
// stopped or broken by an error (main does not load, start raises, a reload is refused, update raises
// every frame), a panel over the last frame shows what went wrong (the message and the traceback,
// with the scripts' file paths and lines) and what the shell does about it. It is part of the scene,
// so it is drawn in the window and in headless screenshots alike, and it goes when the scripts run
// clean again.
#include <string>

#include "engine/core/App.h"
#include "engine/core/Object.h"
#include "engine/scene/SceneObject.h"

namespace shoal {
class Main;
}

namespace shoal::app {

class ScriptErrorScreen {
 public:
  // `watching`: the run reloads on the next change (--watch).
  ScriptErrorScreen(engine::App& app, bool watching);
  ~ScriptErrorScreen();
  ScriptErrorScreen(const ScriptErrorScreen&) = delete;
  ScriptErrorScreen& operator=(const ScriptErrorScreen&) = delete;

  // Shows, changes or hides the panel from the start-up component's state (null: nothing started
  // yet); called after the frame's scripts ran, before it is drawn.
  void Frame(Main* main);
  bool shown() const { return m_Panel.get() && m_Panel->activeSelf(); }
  // The panel's texts, as drawn.
  const std::string& title() const { return m_Title; }
  const std::string& body() const { return m_Body; }
  const std::string& footer() const { return m_Footer; }

 private:
  void Show(const std::string& title, const std::string& body, const std::string& footer);
  void Hide();
  engine::App& m_App;
  bool m_Watching;
  engine::Ref<engine::SceneObject> m_Panel;
  std::string m_Title, m_Body, m_Footer;
};

}  // namespace shoal::app
