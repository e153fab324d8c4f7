/*
 * Gives the editor commands a common set of options, a session that runs the engine, and an error
 * guard. The options are bound first and filled by the parse; the EditorSession constructor then
 * turns them into a display plan and scripted input, and Run builds the App around the caller's
 * setup. Malformed options surface as EditorUsageError, which RunEditorCommand maps to status 2,
 * so a session should be constructed inside its body.
 */
#include "app/EditorCommands.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "app/Commands.h"
#include "app/SignalQuit.h"
#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/platform/sdl/SdlWindow.h"

namespace shoal::app {

// CLI11 writes into o during the parse, so o must live as long as cmd can still be parsed.
void AddEditorSessionOptions(CLI::App& cmd, EditorSessionOptions& o) {
  ScriptedInput::AddOptions(cmd, o.input);
  cmd.add_option("--window", o.display.windowSpec,
                 "WIDTHxHEIGHT of the window (or of the headless screen and its screenshots)");
  cmd.add_flag("--headless", o.display.headless,
               "Open no window even when a display is there (the default without DISPLAY or WAYLAND_DISPLAY)");
  cmd.add_option("--screenshot", o.display.screenshotSpecs,
                 "FILE.png@SECONDS: write the frame drawn at that game time as a PNG; repeatable")
      ->take_all();
  cmd.add_option("--seconds", o.seconds, "End after S seconds of game time")->check(NonNegativeNumber());
  cmd.add_option("--frames", o.frames, "End after N frames")->check(NonNegativeNumber());
}

namespace {
// Translates the parser's invalid_argument, which would otherwise reach the general handler and
// exit with 1.
ScriptedInput ParseInput(const ScriptedInputOptions& o) {
  try {
    return ScriptedInput(o);
  } catch (const std::invalid_argument& e) {
    throw EditorUsageError(e.what());
  }
}
DisplayPlan ParseDisplay(const DisplayOptions& o, int w, int h) {
  try {
    DisplayPlan p = PlanDisplay(o);
    // The editor's own size fills in only when the user gave none.
    if (!p.sizeGiven) {
      p.width = w;
      p.height = h;
    }
    return p;
  } catch (const std::invalid_argument& e) {
    throw EditorUsageError(e.what());
  }
}
}  // namespace

EditorSession::EditorSession(const EditorSessionOptions& o, int w, int h)
    : m_Options(o), m_Plan(ParseDisplay(o.display, w, h)), m_Input(ParseInput(o.input)) {}

int EditorSession::Run(const std::function<std::function<void()>(engine::App&)>& setup) {
  // Headless sessions run on the manual clock, so scripted input lands on the same frames every time.
  const bool windowed = !m_Plan.headless && engine::SdlWindow::DisplayAvailable();
  engine::AppOptions ao;
  ao.manualClock = !windowed;
  ao.logToTerminal = true;
  engine::App app(ao);
  engine::App::Scope scope(app);
  RunDisplay display(app, m_Plan);
  SignalQuit signals(app);
  m_Input.Install(app);
  // Setup runs with the App in scope and the display and input in place, but before the first
  // frame.
  std::function<void()> atEnd = setup(app);

  // The option check refuses negative numbers, so a negative value here means that no limit was
  // given.
  double until = m_Options.seconds;
  // Without a window nobody can close the editor, so it ends half a second after the last scripted
  // input or screenshot: input until 2 s and a screenshot at 3 s give 3.5 s.
  if (until < 0 && !display.windowed()) {
    double last = m_Input.lastTime();
    for (const ScreenshotSpec& s : m_Plan.screenshots) last = std::max(last, s.seconds);
    until = last + 0.5;
  }
  // Looks one frame ahead: with a limit of 1 s and frames of 0.02 s it is true at 0.98 s. The
  // small tolerance absorbs rounding in the summed times.
  auto stop = [&] { return until >= 0 && app.time().time + app.time().deltaTime >= until - 1e-9; };
  app.RunUntil(until >= 0 ? std::function<bool()>(stop) : std::function<bool()>(),
               m_Options.frames >= 0 ? m_Options.frames : INT64_MAX);
  // Has to run while the App is alive, since the closing work may still use scene objects.
  if (atEnd) atEnd();
  return app.exitCode();
}

int RunEditorCommand(const char* name, const std::function<int()>& body) {
  try {
    return body();
  } catch (const EditorUsageError& e) {
    std::fprintf(stderr, "shoal %s: %s\n", name, e.what());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "shoal %s: %s\n", name, e.what());
    return 1;
  }
}

}  // namespace shoal::app
