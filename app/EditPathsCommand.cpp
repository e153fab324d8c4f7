// `shoal edit-paths SCENE`: the path editor in a window, or headless on scripted input.
#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/Commands.h"
#include "app/EditorCommands.h"
#include "app/ExportPathsCommand.h"
#include "app/RunDisplay.h"
#include "app/ScriptedInput.h"
#include "app/SignalQuit.h"
#include "editors/PathEditTool.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/io/Bytes.h"
#include "engine/io/File.h"
#include "engine/platform/WindowChrome.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"

namespace fs = std::filesystem;

namespace shoal::app {

namespace {

struct EditPathsOptions {
  std::string scene;
  fs::path dataDir;
  fs::path fish;
  EditorSessionOptions session;
};

// Decodes the preview picture before the session's App exists. An unreadable or undecodable file
// is treated as a wrong option, so it ends with status 2 rather than 1.
std::shared_ptr<engine::Sprite> LoadFish(const fs::path& file) {
  engine::Bytes bytes = engine::ReadFileBytes(file);
  if (!bytes) throw EditorUsageError("--fish " + file.string() + ": cannot read the file");
  auto texture = std::make_shared<engine::Texture2D>(1, 1, file.stem().string());
  std::string why;
  if (!texture->LoadImage(bytes, &why)) throw EditorUsageError("--fish " + file.string() + ": " + why);
  return engine::Sprite::Create(texture, file.stem().string());
}

// Validates the paths, loads or creates the document, and only then runs the session, so a failure
// up to that point leaves no editor half open.
int EditPaths(const EditPathsOptions& o) {
  if (o.scene.empty()) throw EditorUsageError("the path-editing scene (SCENE) is required");
  std::error_code ec;
  // Making the path absolute also gives a bare name such as "reef.json" a parent folder, the
  // current one, which the check for a new document below needs.
  const fs::path scene = fs::absolute(o.scene);
  // Decides between opening and creating. An existing SCENE must be a regular file; a missing one
  // needs an existing parent, so "new/reef.json" is refused when there is no folder "new".
  const bool exists = fs::exists(scene, ec);
  if (exists && !fs::is_regular_file(scene, ec)) throw EditorUsageError("SCENE " + o.scene + ": not a file");
  if (!exists && !fs::is_directory(scene.parent_path(), ec))
    throw EditorUsageError("SCENE " + o.scene + ": no such file, nor a folder to make it in");
  if (!o.dataDir.empty() && !fs::is_directory(o.dataDir, ec))
    throw EditorUsageError("--data-dir " + o.dataDir.string() + ": no such folder");
  EditorSession session(o.session, 1300, 800);

  PathEditorOptions options;
  options.scene = scene;
  options.newDocument = !exists;
  if (!o.fish.empty()) options.fish = LoadFish(o.fish);
  // Without --data-dir the exporter stays empty. With it, the lambda keeps its own copies of the
  // folder and the file name, because it moves into the tool along with the options.
  if (!o.dataDir.empty()) {
    fs::path data = fs::absolute(o.dataDir);
    options.exporter = [data, source = scene.filename().string()](const std::string& text) {
      return ExportPathsOfDocument(text, source, data);
    };
  }
  PathDocument document;
  if (exists) {
    engine::Bytes bytes = engine::ReadFileBytes(scene);
    // SCENE was already found to be a regular file, so a failed read counts as a failure of the
    // work and exits with 1, not 2.
    if (!bytes) throw std::runtime_error("cannot read " + scene.string());
    document = PathDocument::Parse(bytes->str(), scene.filename().string());
  } else {
    // A new document exists only in memory here and is named after the file without its extension:
    // "reef.json" gives "reef".
    document = PathDocument::Empty(scene.stem().string());
  }

  // The setup moves options and document into the tool, so it can run only once; Run calls it
  // exactly once. Capturing by reference is fine because Run returns before these locals go away.
  return session.Run([&](engine::App& app) {
    engine::SceneObject* object = app.scene().CreateObject("PathEditor");
    PathEditTool* tool = object->AddComponent<PathEditTool>();
    tool->Open(std::move(options), std::move(document));
    // The closing function runs after the main loop, when the object may already have been
    // destroyed, so it holds a Ref and tests it instead of keeping the raw pointer.
    engine::Ref<PathEditTool> ref(tool);
    // Closing with unsaved changes keeps them beside the document rather than losing them.
    return [ref, scene] {
      PathEditTool* t = ref.get();
      if (!t || !t->dirty()) return;
      // Appending to the whole name keeps the extension and leaves the document itself untouched:
      // "reef.json" is kept as "reef.json.unsaved".
      fs::path keep = scene;
      keep += ".unsaved";
      if (t->SaveCopy(keep))
        engine::LogError("[edit-paths] closed with unsaved changes: they are kept in " + keep.string());
    };
  });
}

}  // namespace

void AddEditPathsCommand(CLI::App& cli, int& exitCode) {
  auto o = std::make_shared<EditPathsOptions>();
  CLI::App* cmd = cli.add_subcommand(
      "edit-paths",
      "Edit the fish paths of a path-editing scene document (docs/editors.md): an x-y view of every path,\n"
      "waypoints moved, added, inserted and removed with the mouse, a side panel for the path's ID, flags\n"
      "and arrive times, undo and redo, a preview fish, Ctrl+S to save (atomically, changing only what was\n"
      "edited) and Ctrl+E to export into --data-dir. A SCENE that does not exist is made by the first save.\n"
      "In a window when a display is there; headless (--headless, or no display) it runs the scripted\n"
      "input (--press, --drag, --key, --type) and ends after the last of it (or --seconds).");
  cmd->add_option("SCENE", o->scene, "The path-editing scene document (JSON, docs/scene-format.md)")
      ->required();
  cmd->add_option("--data-dir", o->dataDir,
                  "The application's data folder for Ctrl+E; its PathJson/ and Lua/Data/ folders must exist");
  cmd->add_option("--fish", o->fish,
                  "A PNG for the preview fish (facing right); an arrow is drawn without it");
  AddEditorSessionOptions(*cmd, o->session);
  // The options are shared with the callback, which runs once CLI11 has filled them in. EditPaths
  // gets them as const, so the session works on its own copies of scene and folder.
  cmd->callback([o, &exitCode] { exitCode = RunEditorCommand("edit-paths", [&] { return EditPaths(*o); }); });
}

}  // namespace shoal::app
