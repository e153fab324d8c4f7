/*
 * Turns the text options of a run into actions on an app: drag specs stay raw strings, are checked
 * before anything starts, and are parsed again when the run begins. CheckEditorRunOptions throws
 * on bad input, so StartEditorRun can expect the same specs to parse. StartEditorRun and
 * ShowPathsWithoutCamera do their lasting work in FrameStart hooks, which run after those
 * functions have returned and so carry their own state. ShowPathsWithoutCamera looks for a camera
 * once, when called, so the scene has to be loaded first.
 */
#include "app/EditorRunOptions.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "app/Commands.h"
#include "editors/PathEditTool.h"
#include "editors/PathEditor.h"
#include "engine/input/Screen.h"
#include "engine/render/Camera.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"

namespace fs = std::filesystem;

namespace shoal::app {

namespace {

double Number(const std::string& text, const std::string& option) {
  std::optional<double> v = ParseFiniteNumber(text);
  if (!v) throw std::invalid_argument("--drag " + option + ": \"" + text + "\" is not a number");
  return *v;
}

// "X,Y@T"
void Point(const std::string& part, const std::string& option, float& x, float& y, double& t) {
  size_t comma = part.find(','), at = part.find('@');
  if (comma == std::string::npos || at == std::string::npos || at < comma)
    throw std::invalid_argument("--drag " + option +
                                ": expected X1,Y1@T1:X2,Y2@T2, e.g. 100,200@0.5:300,260@1");
  x = static_cast<float>(Number(part.substr(0, comma), option));
  y = static_cast<float>(Number(part.substr(comma + 1, at - comma - 1), option));
  t = Number(part.substr(at + 1), option);
  if (t < 0) throw std::invalid_argument("--drag " + option + ": times are seconds, 0 or more");
}

}  // namespace

PointerDrag ParseDrag(const std::string& option) {
  size_t colon = option.find(':');
  if (colon == std::string::npos)
    throw std::invalid_argument("--drag " + option +
                                ": expected X1,Y1@T1:X2,Y2@T2, e.g. 100,200@0.5:300,260@1");
  PointerDrag d;
  Point(option.substr(0, colon), option, d.fromX, d.fromY, d.start);
  Point(option.substr(colon + 1), option, d.toX, d.toY, d.end);
  // Equal times pass: such a drag is a press followed by a release, with no moves between.
  if (d.end < d.start) throw std::invalid_argument("--drag " + option + ": it ends before it starts");
  return d;
}

void AddEditorRunOptions(CLI::App& run, EditorRunOptions& o) {
  run.add_flag(
      "--path-editor", o.pathEditor,
      "Start the path-editing scene (" + std::string(kPathEditorSceneFile) +
          " in the package, unless --scene names another):\n"
          "its start-up PathMian checks resources without the consent gate and runs the script PathMain");
  run.add_option("--project", o.project,
                 "The designers' project folder: the collider editor searches Assets/Texture/StageMonster/\n"
                 "below it, the path exports write below its Assets/ folder");
  run.add_option(
         "--drag", o.dragSpecs,
         "X1,Y1@T1:X2,Y2@T2: press the pointer at screen pixel (X1,Y1) (origin lower left) at game time\n"
         "T1, move it in a straight line, release it at (X2,Y2) at T2. The same point twice is a press\n"
         "without moving. Repeatable")
      ->take_all();
}

void CheckEditorRunOptions(const EditorRunOptions& o, std::string& scene, const std::string& defaultScene) {
  std::error_code ec;
  if (!o.project.empty() && !fs::is_directory(o.project, ec))
    throw std::invalid_argument("--project " + o.project.string() + ": no such folder");
  // The parsed drag is dropped; the call is made for its exception, before an app starts.
  for (const std::string& option : o.dragSpecs) ParseDrag(option);
  if (o.pathEditor && scene == defaultScene) scene = kPathEditorSceneFile;
}

void StartEditorRun(engine::App& app, const EditorRunOptions& o) {
  engine::App::Scope scope(app);
  if (!o.project.empty()) {
    EditorFolders& folders = EditorFolders::Current();
    folders.projectPath = fs::absolute(o.project);
    folders.dataPath = folders.projectPath / "Assets";
  }
  if (o.dragSpecs.empty()) return;
  struct Schedule {
    std::vector<PointerDrag> drags;
    std::vector<int> state;  // 0 waiting, 1 down, 2 done
  };
  auto s = std::make_shared<Schedule>();
  for (const std::string& option : o.dragSpecs) s->drags.push_back(ParseDrag(option));
  // Drags due in the same frame are queued by start time, whatever their order on the command
  // line. The states are filled after the sort and share their index with the drags.
  std::sort(s->drags.begin(), s->drags.end(), [](auto& a, auto& b) { return a.start < b.start; });
  s->state.assign(s->drags.size(), 0);
  engine::App* a = &app;
  app.AddHook(engine::FramePhase::FrameStart, [a, s] {
    const double now = a->time().time;
    engine::Input& input = engine::Input::Current();
    for (size_t i = 0; i < s->drags.size(); ++i) {
      const PointerDrag& d = s->drags[i];
      int& state = s->state[i];
      // The 1e-9 slack lets a clock that rounding leaves just short of the start time count as
      // having reached it.
      if (state == 0 && d.start <= now + 1e-9) {
        engine::LogInfo(fmt::format("[run] pointer down at {},{}", d.fromX, d.fromY));
        input.QueuePointerDown({d.fromX, d.fromY});
        state = 1;
        continue;  // the release comes in a later frame, so the press is seen held at least once
      }
      if (state != 1) continue;
      if (d.end <= now + 1e-9) {
        engine::LogInfo(fmt::format("[run] pointer up at {},{}", d.toX, d.toY));
        input.QueuePointerUp({d.toX, d.toY});
        state = 2;
      } else {
        float f = static_cast<float>((now - d.start) / (d.end - d.start));
        input.QueuePointerMove({d.fromX + (d.toX - d.fromX) * f, d.fromY + (d.toY - d.fromY) * f});
      }
    }
  });
}

void ShowPathsWithoutCamera(engine::App& app) {
  engine::App::Scope scope(app);
  for (engine::SceneObject* o : app.scene().objects())
    if (o->GetComponent<engine::Camera>()) return;
  engine::SceneObject* object = app.scene().CreateObject("Path Editor View");
  object->tag = "MainCamera";
  auto* camera = object->AddComponent<engine::Camera>();
  camera->orthographic = true;
  camera->farClipPlane = 100000;
  engine::LogInfo("[run] the scene has no camera: the path editor's view shows every path");
  engine::Ref<engine::Camera> ref(camera);
  engine::App* a = &app;
  app.AddHook(engine::FramePhase::FrameStart, [ref, a] {
    // The camera can be gone while the hook stays installed; the frame then does nothing.
    engine::Camera* cam = ref.get();
    if (!cam) return;
    // Built anew each frame from the live scene, so nothing has to report a change. Waypoint
    // entries without a node are left out.
    PathModel model;
    for (engine::SceneObject* o : a->scene().objects()) {
      auto* info = o->GetComponent<PathEdiorInfo>();
      if (!info) continue;
      EditPath path;
      for (const auto& w : info->wayPointList)
        if (engine::Node* n = w.get()) path.points.push_back(EditPoint{n->position(), 0, false, -1});
      model.paths.push_back(std::move(path));
    }
    const engine::Screen& screen = a->Get<engine::Screen>();
    PathView v = PathView::Fit(model, engine::Rect{0, 0, float(screen.width()), float(screen.height())});
    // This is half the visible height in world units: a screen 600 pixels high at 2 pixels per
    // unit gives 150, so 300 units are visible.
    cam->orthographicSize = float(screen.height()) / (2 * v.pixelsPerUnit);
    // In the top-down view centre.y is used as world z, and the camera sits at height 1000, turned
    // 90 degrees to look down. Otherwise it sits at z -1000 without rotation.
    cam->node()->SetPosition(v.topDown ? engine::Vector3(v.centre.x, 1000, v.centre.y)
                                       : engine::Vector3(v.centre.x, v.centre.y, -1000));
    cam->node()->SetLocalEulerAngles(v.topDown ? engine::Vector3(90, 0, 0) : engine::Vector3(0, 0, 0));
  });
}

}  // namespace shoal::app
