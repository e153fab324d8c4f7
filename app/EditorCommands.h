#pragma once
// What the designers' editor commands (`edit-paths`, `edit-colliders`) share: the window or the
// headless screen, screenshots, scripted input, how long a headless session runs, and their errors.
#include <CLI/CLI.hpp>

#include <functional>
#include <stdexcept>
#include <string>

#include "app/RunDisplay.h"
#include "app/ScriptedInput.h"

namespace engine {
class App;
}

namespace shoal::app {

void AddEditPathsCommand(CLI::App& cli, int& exitCode);      // `shoal edit-paths SCENE`
void AddEditCollidersCommand(CLI::App& cli, int& exitCode);  // `shoal edit-colliders --project DIR`

// Bad options: exit status 2.
class EditorUsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct EditorSessionOptions {
  DisplayOptions display;
  ScriptedInputOptions input;
  double seconds = -1;
  int64_t frames = -1;
};
void AddEditorSessionOptions(CLI::App& cmd, EditorSessionOptions& o);

// One editor session: options checked at construction (EditorUsageError), then Run builds the
// editor in a fresh app (`setup`, which returns what to do when the session ends) and runs frames:
// with a window until it is closed (or --seconds), headless on the manual clock until half a second
// after the last scripted event or screenshot (or --seconds, --frames). Returns the exit status.
class EditorSession {
 public:
  EditorSession(const EditorSessionOptions& o, int defaultWidth, int defaultHeight);
  int Run(const std::function<std::function<void()>(engine::App&)>& setup);

 private:
  EditorSessionOptions m_Options;
  DisplayPlan m_Plan;
  ScriptedInput m_Input;
};

// Runs a command's body: 0 or its status; usage errors print "shoal NAME: ..." and give 2, other
// errors 1.
int RunEditorCommand(const char* name, const std::function<int()>& body);

}  // namespace shoal::app
