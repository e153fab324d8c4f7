// `shoal export-level`: the JSON of a bullet, bullet-group or map template, as the level tools write
// it, so designers can diff their data.
#include "app/ExportLevelCommand.h"

#include "app/Commands.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "editors/EditorComponents.h"
#include "editors/LevelData.h"
#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/io/Bytes.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneFormat.h"
#include "engine/scene/SceneFormatRegistry.h"
#include "engine/scene/SceneObject.h"
#include "startup/ShellComponents.h"

namespace fs = std::filesystem;

namespace shoal::app {

namespace {

// Loads the template into an App that lives only for this call, then prints what the root object's
// own components return from GetJson. Components on child objects are not looked at. Bad arguments
// throw UsageError and later failures runtime_error, which keeps the two failing exit statuses
// apart.
int ExportLevel(const std::string& file) {
  if (file.empty()) throw UsageError("the template document (TEMPLATE) is required");
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) throw UsageError("TEMPLATE " + file + ": no such file");
  engine::Bytes bytes = engine::ReadFileBytes(file);
  if (!bytes) throw std::runtime_error("cannot read " + file);

  engine::App app;
  engine::App::Scope scope(app);
  app.log().ClearSinks();
  app.log().AddSink(std::make_shared<engine::TerminalLogSink>(engine::LogLevel::Warning));
  engine::ComponentRegistry& registry = app.Get<engine::ComponentRegistry>();
  // Both sets are registered before Instantiate, so the component types are known when the
  // template is built.
  RegisterShellComponents(registry);
  RegisterEditorComponents(registry);
  // Built under an inactive holder, so nothing of the template runs.
  engine::SceneObject* holder = app.scene().CreateObject("holder");
  holder->SetActive(false);
  engine::SceneObject* root = engine::SceneFormat::Instantiate(app, bytes->view(), holder->node(), file);

  int printed = 0;
  auto print = [&](const std::string& json) {
    std::fprintf(stdout, "%s\n", json.c_str());
    ++printed;
  };
  // Output is grouped by type, not by the order in the template: a root with a map and two bullets
  // prints both bullets first, then the map.
  for (auto* b : root->GetComponents<EditorBullet>()) print(b->GetJson());
  for (auto* g : root->GetComponents<EditorBulletGroup>()) print(g->GetJson());
  for (auto* m : root->GetComponents<EditorMap>()) print(m->GetJson());
  if (!printed)
    throw std::runtime_error("the template's root object \"" + root->name() +
                             "\" carries no EditorBullet, EditorBulletGroup or EditorMap component");
  return 0;
}

}  // namespace

void AddExportLevelCommand(CLI::App& cli, int& exitCode) {
  // Shared with the callback, which runs during command-line parsing, after this function has
  // returned. exitCode is held by reference, so the caller's variable has to outlive the parsing.
  auto file = std::make_shared<std::string>();
  CLI::App* cmd = cli.add_subcommand(
      "export-level",
      "Print the JSON of a bullet, bullet-group or map template (docs/level-data.md): the EditorBullet,\n"
      "EditorBulletGroup or EditorMap of the template's root object, one line each, fields in their\n"
      "order. Exit status: 0 printed, 1 a bad template or none of the three components, 2 bad usage.");
  cmd->add_option("TEMPLATE", *file, "A template document (JSON, docs/scene-format.md)")->required();
  // Lets surplus arguments through the parser so that RefuseExtras can report them inside
  // GuardCommand, under this command's own exit status.
  cmd->allow_extras();
  cmd->callback([file, cmd, &exitCode] {
    exitCode = GuardCommand("export-level", [&] {
      RefuseExtras(*cmd);
      return ExportLevel(*file);
    });
  });
}

}  // namespace shoal::app
