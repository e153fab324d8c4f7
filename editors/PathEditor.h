#pragma once
// The path-editing scene's components: a path object (named by its ID) with its waypoints, the
// optional designer time on a waypoint, the exporter on the parent of all paths, and the per-path
// exporter. The three exports write below the editors' data folder (EditorFolders).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "editors/PathData.h"
#include "engine/core/Object.h"
#include "engine/scene/Component.h"

namespace engine {
class Node;
class ComponentRegistry;
}  // namespace engine

namespace shoal {

// The folders the editors read and write, per app: `dataPath` is the application's data folder
// (the exports go below it: PathJson/, Lua/Data/), `projectPath` the project folder whose
// Assets/Texture/... the collider editor searches.
struct EditorFolders {
  std::filesystem::path dataPath;
  std::filesystem::path projectPath;
  static EditorFolders& Current();
  // dataPath, or a clear error when none was given.
  static const std::filesystem::path& DataPath();
};

// An export that could not be written: the file system's reason, or a path that cannot be converted.
class PathExportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class PathEditorPoint : public engine::Component {
 public:
  const char* TypeName() const override { return "PathEditorPoint"; }
  bool WantsFrameCalls() const override { return false; }
  double Arrivetime = 0;  // designer-entered; read by the path viewer only
};

class PathAllJsonExport;

class PathEdiorInfo : public engine::Component {
 public:
  const char* TypeName() const override { return "PathEdiorInfo"; }

  std::string pathID;  // the object's name, set at each conversion
  std::vector<engine::Ref<engine::Node>> wayPointList;
  bool bossAbout = false;
  bool showLine = true;

  // The ID converted last, shared by every path of the app.
  static int32_t& _pathID();

  // Converts the path: times at 0.5 units per second between waypoints, in single precision. Throws
  // std::invalid_argument / std::out_of_range when the name is no 32-bit decimal, PathExportError for
  // a waypoint that has been destroyed.
  PathData GetPathObject();
  std::string GetPathJson();
  // ⌊10·x⌋ / 10.
  static float floor(float x);

  // The editor view's drawing of this path through the editor gizmos: red lines between the
  // waypoints and a red sphere of radius 0.2 at each ("draw" is logged at every repaint).
  void DrawGizmos();
  // Every frame is a repaint of the editor view.
  void LateUpdate() override { DrawGizmos(); }
};

class PathAllJsonExport : public engine::Component {
 public:
  const char* TypeName() const override { return "PathAllJsonExport"; }
  bool WantsFrameCalls() const override { return false; }

  std::vector<engine::Ref<PathEdiorInfo>> pathList;  // designer's list; the exports walk the children
  bool showAllLine = true;

  // "/PathJson/allJson.json" and "/Lua/Data/Paths.lua" below the data folder. Both throw (and write
  // nothing) when a child cannot be converted or the file cannot be written.
  void ExportAllJsonData();
  void ExportLuaData();

  // The texts the two exports write, built from the children in order.
  std::string AllJsonText();
  std::string LuaText();
};

class PathExportJson : public engine::Component {
 public:
  const char* TypeName() const override { return "PathExportJson"; }
  bool WantsFrameCalls() const override { return false; }

  PathExportJson();
  ~PathExportJson() override;

  // The app's exporter: the first one created, or one made on first use and attached to no object.
  static PathExportJson* Instance();

  enum class Result { Created, Replaced, Refused };
  // "/PathJson/" + ID + ".json": created, replaced (isReplace), or refused and left untouched.
  Result ExportJson(const PathData& info, bool isReplace);
};

// Writes an export file the way the designers' tools always have: an existing file gets exactly the
// text, UTF-8 with a byte-order mark; a new one gets the text and one more line break, without the
// mark. Atomic (temporary file and rename). The folder must exist. Throws PathExportError.
void WriteExportFile(const std::filesystem::path& file, const std::string& text);
// The bytes that rule gives `text` for `file` as it is on the disk now.
std::string ExportFileBytes(const std::filesystem::path& file, const std::string& text);

// Several exports written as one batch (editors/ExportWriter.h): each file's bytes are decided when
// it is added (by whether it exists then), and Write() puts them all in place, or none when a folder
// is missing (every missing folder named) or a file cannot be written. The exports' log lines follow
// the write, as with the single exports.
class PathExportBatch {
 public:
  // "/PathJson/allJson.json" of the exporter's children (logged as ExportAllJsonData logs it).
  void AddAllJson(PathAllJsonExport& exporter);
  // "/Lua/Data/Paths.lua".
  void AddLua(PathAllJsonExport& exporter);
  // "/PathJson/" + ID + ".json"; an existing file without isReplace is refused (logged, not added).
  PathExportJson::Result AddPath(const PathData& info, bool isReplace);
  // Throws PathExportError; nothing is logged as exported then.
  void Write();
  // The files added so far, in order.
  std::vector<std::filesystem::path> files() const;

 private:
  struct Entry {
    std::filesystem::path path;
    std::string bytes;
    std::string logLine;
  };
  std::vector<Entry> m_Entries;
};

// The system line break of the exports.
inline constexpr const char* kExportLineBreak = "\n";

void RegisterPathEditorComponents(engine::ComponentRegistry& registry);

}  // namespace shoal
