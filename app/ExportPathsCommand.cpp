// `shoal export-paths`: the fish-path exports of a path-editing scene, without opening anything, for
// designers and build scripts. The log lines go to standard error, one summary line per file written
// to standard output.
#include "app/ExportPathsCommand.h"

#include "app/Commands.h"

#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "editors/EditorComponents.h"
#include "editors/PathEditor.h"
#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneFormat.h"
#include "engine/scene/SceneFormatRegistry.h"
#include "engine/scene/SceneObject.h"
#include "startup/ShellComponents.h"

namespace fs = std::filesystem;

namespace shoal::app {

namespace {

// The command line as typed; Plan checks it and turns it into an ExportPlan.
struct ExportOptions {
  std::string scene;
  std::string dataDir;
  bool all = false;
  bool lua = false;
  std::vector<std::string> paths;
  bool replace = false;
};

// Every log line, whatever its level, to standard error.
class StderrSink : public engine::LogSink {
 public:
  // A string_view need not end in a null byte, hence the explicit length in the format.
  void Write(engine::LogLevel level, std::string_view message) override {
    std::fprintf(stderr, "%s%.*s\n", level == engine::LogLevel::Error ? "error: " : "",
                 static_cast<int>(message.size()), message.data());
  }
};

// Flushed at each line, so a script reading through a pipe gets it without delay.
void Summary(const std::string& line) {
  std::fprintf(stdout, "%s\n", line.c_str());
  std::fflush(stdout);
}

// What the options ask for, checked before anything is loaded.
struct ExportPlan {
  // One entry for each --path, in the order of ExportOptions::paths, which lets Export name the
  // option by index. An ID given twice stays in twice.
  std::vector<int32_t> ids;
  bool all = false;
  bool lua = false;
  fs::path data;
};

// Bad options throw UsageError, while a data folder that lacks a needed subfolder throws
// runtime_error. Nothing is created or written here.
ExportPlan Plan(const ExportOptions& o) {
  if (o.scene.empty()) throw UsageError("the path-editing scene (SCENE) is required");
  if (o.dataDir.empty())
    throw UsageError("--data-dir is required: the data folder that holds PathJson/ and Lua/Data/");
  std::error_code ec;
  // The error_code overloads return false instead of throwing, so a path that cannot be examined
  // gets the same message as a missing one.
  if (!fs::is_regular_file(o.scene, ec)) throw UsageError("SCENE " + o.scene + ": no such file");
  if (!fs::is_directory(o.dataDir, ec)) throw UsageError("--data-dir " + o.dataDir + ": no such folder");
  ExportPlan plan;
  for (const std::string& text : o.paths) {
    try {
      plan.ids.push_back(ParsePathId(text));
    } catch (const std::exception&) {
      throw UsageError("--path " + text + ": not a path ID (a decimal 32-bit integer)");
    }
  }
  if (o.replace && plan.ids.empty()) throw UsageError("--replace applies to --path exports only");
  // With none of the three options both flags turn true. --path 7 alone leaves both false, --lua
  // --path 7 sets only lua, and --all alone sets only all.
  plan.all = o.all || (!o.lua && plan.ids.empty());
  plan.lua = o.lua || (!o.all && plan.ids.empty());

  plan.data = fs::absolute(o.dataDir);
  // The folders must be there already: an export never makes them, so a wrong --data-dir shows at
  // once, with every folder it lacks.
  std::vector<std::string> missing;
  auto need = [&](const char* folder) {
    if (!fs::is_directory(plan.data / folder, ec)) missing.push_back(folder);
  };
  // Only folders that will be written to are demanded, so a run with --lua alone works without
  // PathJson.
  if (plan.all || !plan.ids.empty()) need("PathJson");
  if (plan.lua) need("Lua/Data");
  if (!missing.empty()) {
    std::string names;
    for (const std::string& m : missing) names += (names.empty() ? "" : " and ") + m;
    throw std::runtime_error("the data folder " + plan.data.string() + " has no " + names +
                             (missing.size() > 1 ? " folders" : " folder"));
  }
  return plan;
}

// The shell's and the editors' components known, the exports going below `data`.
void PrepareApp(engine::App& app, const fs::path& data) {
  // Both callers load their scene after this call, so the component types are registered by then.
  // Both also hold an App::Scope on the app while it runs.
  engine::ComponentRegistry& registry = app.Get<engine::ComponentRegistry>();
  RegisterShellComponents(registry);
  RegisterEditorComponents(registry);
  EditorFolders::Current().dataPath = data;
}

// Logs to standard error, the scene loaded.
void LoadScene(engine::App& app, const fs::path& data, const std::string& scene) {
  // The sinks are swapped first, so lines logged during registration and loading go to standard
  // error and leave standard output to the summary lines.
  app.log().ClearSinks();
  app.log().AddSink(std::make_shared<StderrSink>());
  PrepareApp(app, data);
  engine::SceneFormat::LoadSceneFile(app, scene);
}

// As in the all-paths file, of two paths with one ID the later one counts.
PathEdiorInfo& FindPath(const std::vector<PathEdiorInfo*>& infos, int32_t id) {
  // The loop runs to the end rather than stopping at the first match, which is what makes the
  // later path win. A name that is not a path ID makes ParsePathId throw, and here that just means
  // no match.
  PathEdiorInfo* found = nullptr;
  for (PathEdiorInfo* info : infos) {
    try {
      if (ParsePathId(info->name()) == id) found = info;
    } catch (const std::exception&) {
    }
  }
  if (!found) throw std::runtime_error("the scene has no path object named " + std::to_string(id));
  return *found;
}

// One path's JSON into the batch; false when an existing file was refused.
bool AddOnePath(PathExportBatch& batch, std::vector<std::string>& summary, PathEdiorInfo& info,
                const fs::path& data, bool replace) {
  // This only queues the record: the caller's batch.Write() does the writing, and the summary line
  // waits in the vector until then. A refused path adds no summary line, and its message is
  // printed at once.
  PathData record = info.GetPathObject();
  PathExportJson::Result r = batch.AddPath(record, replace);
  fs::path file = data / "PathJson" / (std::to_string(record.pathID) + ".json");
  if (r == PathExportJson::Result::Refused) {
    std::fprintf(stderr, "shoal export-paths: %s exists; left as it is (--replace overwrites it)\n",
                 file.string().c_str());
    return false;
  }
  summary.push_back(fmt::format("{} {} ({} waypoints)",
                                r == PathExportJson::Result::Created ? "wrote" : "replaced", file.string(),
                                record.wayPos.size()));
  return true;
}

// The messages start with "it holds" because Export prints them after "the scene: ".
PathAllJsonExport* SoleExporter(const std::vector<PathAllJsonExport*>& exporters) {
  if (exporters.empty()) throw std::runtime_error("it holds no object with a PathAllJsonExport component");
  if (exporters.size() > 1) {
    std::string names;
    for (auto* e : exporters) names += (names.empty() ? "" : ", ") + e->name();
    throw std::runtime_error("it holds " + std::to_string(exporters.size()) +
                             " objects with a PathAllJsonExport component (" + names +
                             "); the exports need exactly one");
  }
  return exporters.front();
}

// Errors in the plan or in loading the scene leave this function as exceptions. After that each
// requested export is attempted on its own, so one failure is counted and the others still go into
// the batch. The exit status is 1 if anything failed, even when files were written.
int Export(const ExportOptions& o) {
  const ExportPlan plan = Plan(o);
  const fs::path& data = plan.data;

  engine::App app;
  engine::App::Scope scope(app);
  LoadScene(app, data, o.scene);

  std::vector<PathAllJsonExport*> exporters;
  std::vector<PathEdiorInfo*> infos;
  for (engine::SceneObject* object : app.scene().objects()) {
    if (auto* e = object->GetComponent<PathAllJsonExport>()) exporters.push_back(e);
    if (auto* p = object->GetComponent<PathEdiorInfo>()) infos.push_back(p);
  }

  int failures = 0;
  auto attempt = [&](const std::string& what, const std::function<void()>& action) {
    try {
      action();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "shoal export-paths: %s: %s\n", what.c_str(), e.what());
      ++failures;
    }
  };

  // Everything asked goes into one batch, written at once: quick for many files, and all of them or
  // none when the disk refuses.
  PathExportBatch batch;
  std::vector<std::string> summary;
  for (size_t i = 0; i < plan.ids.size(); ++i) {
    attempt("--path " + o.paths[i], [&] {
      // A refusal does not throw and has printed its own message, so it is counted here and not by
      // attempt. With --path 5 refused and --path 6 accepted, 6 still goes into the batch and the
      // status is 1.
      if (!AddOnePath(batch, summary, FindPath(infos, plan.ids[i]), data, o.replace)) ++failures;
    });
  }

  // Stays null when the search throws, which skips both exports with a single failure counted. A
  // run with only --path does not look for an exporter, so a scene without one still serves it.
  PathAllJsonExport* exporter = nullptr;
  if (plan.all || plan.lua) attempt("the scene", [&] { exporter = SoleExporter(exporters); });
  if (exporter && plan.all) {
    attempt("allJson.json", [&] {
      batch.AddAllJson(*exporter);
      summary.push_back(fmt::format("wrote {} ({} path objects)",
                                    (data / "PathJson" / "allJson.json").string(),
                                    exporter->node()->children().size()));
    });
  }
  if (exporter && plan.lua) {
    attempt("Paths.lua", [&] {
      batch.AddLua(*exporter);
      summary.push_back(fmt::format("wrote {} ({} path objects)",
                                    (data / "Lua" / "Data" / "Paths.lua").string(),
                                    exporter->node()->children().size()));
    });
  }
  // When everything was refused or failed, the batch is empty and Write is not called.
  if (!batch.files().empty()) {
    attempt("writing", [&] {
      // The summary is printed after Write returns; if it throws, no line claims that a file was
      // written.
      batch.Write();
      for (const std::string& line : summary) Summary(line);
    });
  }
  return failures ? 1 : 0;
}

}  // namespace

// Unlike Export, this wraps no step in a handler: the first exception leaves the function before
// batch.Write() is reached. The summary is returned to the caller instead of being printed, and
// the log sinks of the new App are left as they are.
std::vector<std::string> ExportPathsOfDocument(const std::string& text, const std::string& source,
                                               const fs::path& dataDir) {
  const fs::path data = fs::absolute(dataDir);
  engine::App app;
  engine::App::Scope scope(app);
  PrepareApp(app, data);
  engine::SceneFormat::LoadScene(app, text, source);
  std::vector<PathAllJsonExport*> exporters;
  for (engine::SceneObject* object : app.scene().objects())
    if (auto* e = object->GetComponent<PathAllJsonExport>()) exporters.push_back(e);
  PathAllJsonExport* exporter = SoleExporter(exporters);
  PathExportBatch batch;
  std::vector<std::string> summary;
  batch.AddAllJson(*exporter);
  summary.push_back(fmt::format("wrote {} ({} path objects)", (data / "PathJson" / "allJson.json").string(),
                                exporter->node()->children().size()));
  batch.AddLua(*exporter);
  summary.push_back(fmt::format("wrote {} ({} path objects)", (data / "Lua" / "Data" / "Paths.lua").string(),
                                exporter->node()->children().size()));
  // Takes the paths directly below the exporter, while Export finds its --path objects anywhere in
  // the scene. Children without a PathEdiorInfo are passed over. Existing files are to be
  // replaced, so the result of AddOnePath is not looked at.
  for (engine::Node* child : exporter->node()->children())
    if (auto* info = child->gameObject()->GetComponent<PathEdiorInfo>())
      AddOnePath(batch, summary, *info, data, true);
  batch.Write();
  return summary;
}

void AddExportPathsCommand(CLI::App& cli, int& exitCode) {
  // Shared ownership keeps the option storage alive for the parser and the callback, which use it
  // after this function has returned.
  auto o = std::make_shared<ExportOptions>();
  CLI::App* cmd = cli.add_subcommand(
      "export-paths",
      "Export the fish paths of a path-editing scene (docs/path-exports.md): the all-paths JSON\n"
      "DATA/PathJson/allJson.json (--all), the Lua data module DATA/Lua/Data/Paths.lua (--lua) and one\n"
      "path's JSON DATA/PathJson/ID.json (--path ID). Without any of the three, --all and --lua run.\n"
      "Each file is written whole or not at all. Log lines go to standard error, one line per file\n"
      "written to standard output. Exit status: 0 when everything asked was written, 1 when anything\n"
      "was refused or failed, 2 for bad usage.");
  cmd->add_option("SCENE", o->scene, "The path-editing scene document (JSON, docs/scene-format.md)")
      ->required();
  cmd->add_option("--data-dir", o->dataDir,
                  "The application's data folder; its PathJson/ and Lua/Data/ folders must exist")
      ->required();
  cmd->add_flag("--all", o->all, "Write PathJson/allJson.json, every path below the exporter");
  cmd->add_flag("--lua", o->lua, "Write Lua/Data/Paths.lua, the module the game's scripts load");
  cmd->add_option("--path", o->paths,
                  "Write PathJson/ID.json for the path object named ID; repeatable. An existing file is\n"
                  "refused and left untouched unless --replace is given")
      ->take_all();
  cmd->add_flag("--replace", o->replace, "Let --path overwrite existing per-path files");
  // Usage errors are this command's own, so they exit with 2 like the rest.
  cmd->allow_extras();
  cmd->callback([o, cmd, &exitCode] {
    exitCode = GuardCommand("export-paths", [&] {
      RefuseExtras(*cmd);
      return Export(*o);
    });
  });
}

}  // namespace shoal::app
