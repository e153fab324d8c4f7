#pragma once
// The designers' side of `shoal run`: the path-editing scene as the start scene (--path-editor), the
// project folder of the editors (--project) and scripted pointer drags (--drag), so the editors run
// and are tested without a display.
#include <CLI/CLI.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace engine {
class App;
}

namespace shoal::app {

inline constexpr const char* kPathEditorSceneFile = "patheditor.scene.json";

struct EditorRunOptions {
  bool pathEditor = false;
  std::filesystem::path project;
  std::vector<std::string> dragSpecs;
};

// A pointer drag in screen pixels (origin lower left): down at `from` at `start` seconds of game time,
// moving in a straight line, up at `to` at `end`.
struct PointerDrag {
  float fromX = 0, fromY = 0, toX = 0, toY = 0;
  double start = 0, end = 0;
};
// "X1,Y1@T1:X2,Y2@T2"; throws std::invalid_argument with a clear text.
PointerDrag ParseDrag(const std::string& option);

void AddEditorRunOptions(CLI::App& run, EditorRunOptions& o);
// Checks the options before anything starts (std::invalid_argument); picks the path-editing scene when
// --path-editor is given and the scene was not chosen.
void CheckEditorRunOptions(const EditorRunOptions& o, std::string& scene, const std::string& defaultScene);
// Sets the editors' folders and schedules the drags on the app.
void StartEditorRun(engine::App& app, const EditorRunOptions& o);
// A path-editing scene without a camera gets the path editor's default view: an orthographic camera
// that shows every waypoint (80% of the screen on the limiting axis; from above when the paths lie flat
// at one height), kept fitted as the screen and the waypoints change.
void ShowPathsWithoutCamera(engine::App& app);

}  // namespace shoal::app
