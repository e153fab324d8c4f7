// `shoal edit-colliders --project DIR`: the collider editor's measuring scene, shipped with shoal.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/EditorCommands.h"
#include "editors/ColliderEditorScene.h"
#include "editors/EditorComponents.h"
#include "editors/PathEditor.h"
#include "engine/core/App.h"
#include "engine/scene/SceneFormat.h"
#include "engine/scene/SceneFormatRegistry.h"
#include "startup/ShellComponents.h"

namespace fs = std::filesystem;

namespace shoal::app {

namespace {

// Filled by CLI11 during the parse. An empty scene selects the built-in measuring scene.
struct EditCollidersOptions {
  fs::path project;
  fs::path scene;
  EditorSessionOptions session;
};

// Checks the folders and the scene file before the session is built, so a wrong path ends with
// status 2 and no window opens.
int EditColliders(const EditCollidersOptions& o) {
  std::error_code ec;
  if (o.project.empty()) throw EditorUsageError("--project is required: the designers' project folder");
  // With an error_code the query does not throw: a path that cannot be examined counts as no
  // folder and gets the same message.
  if (!fs::is_directory(o.project, ec))
    throw EditorUsageError("--project " + o.project.string() + ": no such folder");
  // A project without this folder is still accepted; the note goes to standard error and the
  // editor opens.
  if (!fs::is_directory(o.project / "Assets" / "Texture" / "StageMonster", ec))
    std::fprintf(stderr, "shoal edit-colliders: note: %s has no Assets/Texture/StageMonster/ folder yet\n",
                 o.project.string().c_str());
  if (!o.scene.empty() && !fs::is_regular_file(o.scene, ec))
    throw EditorUsageError("--scene " + o.scene.string() + ": no such file");
  // 1000 by 800 applies only when --window gives no size.
  EditorSession session(o.session, 1000, 800);
  return session.Run([&](engine::App& app) -> std::function<void()> {
    // Component types are registered before the scene is loaded, because a scene document refers
    // to components that the loader has to find in this registry.
    engine::ComponentRegistry& registry = app.Get<engine::ComponentRegistry>();
    RegisterShellComponents(registry);
    RegisterEditorComponents(registry);
    // These folders are shared state reached through Current(), so they are set before the scene
    // loads and its components can ask for them. The absolute path keeps them valid whatever the
    // working directory becomes.
    EditorFolders& folders = EditorFolders::Current();
    folders.projectPath = fs::absolute(o.project);
    folders.dataPath = folders.projectPath / "Assets";
    if (o.scene.empty())
      engine::SceneFormat::LoadScene(app, kColliderEditorScene, "the collider editor's scene");
    else
      engine::SceneFormat::LoadSceneFile(app, o.scene);
    // No work is left for the end of the session: the null becomes an empty function, which Run
    // tests before calling.
    return nullptr;
  });
}

}  // namespace

void AddEditCollidersCommand(CLI::App& cli, int& exitCode) {
  auto o = std::make_shared<EditCollidersOptions>();
  CLI::App* cmd = cli.add_subcommand(
      "edit-colliders",
      "Measure stage-monster sprites for their colliders (docs/editors.md): type a folder below\n"
      "PROJECT/Assets/Texture/StageMonster/ and press Load to show its first PNG, drag a rectangle over it\n"
      "to read its width and height (宽：W高：H, in world units at 100 pixels a unit), Ctrl+C copies the\n"
      "reading. In a window when a display is there; headless it runs the scripted input.");
  cmd->add_option("--project", o->project, "The designers' project folder (the one holding Assets/)")
      ->required();
  cmd->add_option("--scene", o->scene, "A measuring scene document of your own in place of the shipped one");
  AddEditorSessionOptions(*cmd, o->session);
  // The callback fires during the parse, after this function has returned. It therefore shares
  // ownership of the options, while exitCode is only referenced and must still exist then.
  cmd->callback(
      [o, &exitCode] { exitCode = RunEditorCommand("edit-colliders", [&] { return EditColliders(*o); }); });
}

}  // namespace shoal::app
