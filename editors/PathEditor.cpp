/*
 * Turns the path components of a scene into export files. An exporter's child nodes each stand for
 * one path: the waypoints are read into a record with positions and travel times, and the records
 * become JSON or Lua text. That text goes out at once through WriteExportFile, or is collected in
 * a PathExportBatch and written together by Write. The ID of the last record built is shared
 * state, read back by the Lua export. Failures here surface as PathExportError, and the target
 * folder must be set before an export asks for it.
 */
#include "editors/PathEditor.h"

#include "editors/ExportWriter.h"
#include "editors/PathShowEditor.h"

#include <fmt/format.h>
#include <glm/geometric.hpp>

#include <cmath>
#include <system_error>

#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/render/Gizmos.h"
#include "engine/scene/Node.h"
#include "engine/scene/SceneFormatRegistry.h"
#include "engine/scene/SceneObject.h"

namespace fs = std::filesystem;

namespace shoal {

namespace {

// Per-app state, reached through the engine rather than kept in plain globals. A destroyed
// exporter makes the reference in instance read as empty, so the next one constructed can take its
// place.
struct PathStatics {
  int32_t lastPathId = 0;
  engine::Ref<PathExportJson> instance;      // the first live exporter
  std::unique_ptr<PathExportJson> detached;  // made by Instance() when none exists
};

PathStatics& Statics() {
  return engine::CurrentState<PathStatics>("PathEditor::Statics");
}

// Throws for a child without the component instead of skipping it, so an export never silently
// lacks a path.
PathEdiorInfo& InfoOf(engine::Node* child) {
  PathEdiorInfo* info = child->gameObject()->GetComponent<PathEdiorInfo>();
  if (!info)
    throw PathExportError("the child \"" + child->gameObject()->name() +
                          "\" of the exporter carries no PathEdiorInfo");
  return *info;
}

engine::Node& ExporterNode(PathAllJsonExport& exporter) {
  engine::Node* n = exporter.node();
  if (!n) throw PathExportError("the path exporter is attached to no scene object");
  return *n;
}

constexpr std::string_view kBom = "\xEF\xBB\xBF";

}  // namespace

EditorFolders& EditorFolders::Current() {
  return engine::CurrentState<EditorFolders>("EditorFolders::Current");
}

// An empty path is refused here, before callers append subfolders to it; otherwise the exports
// would land relative to the working directory.
const fs::path& EditorFolders::DataPath() {
  const fs::path& p = Current().dataPath;
  if (p.empty()) throw PathExportError("no data folder is set for the path exports");
  return p;
}

// ---- PathEdiorInfo ----

int32_t& PathEdiorInfo::_pathID() {
  // Returns a reference so that GetPathObject can store through it; LuaText reads the same slot.
  return Statics().lastPathId;
}

// Builds the record from the live waypoint positions. A leg's time is twice its length: waypoints
// (0,0,0) and (3,4,0) are 5 apart, so the times are 0 and 10 and totalTime is 10. An empty list
// gives a record with no points and a total of 0.
PathData PathEdiorInfo::GetPathObject() {
  // The object's name is the authority for the ID and overwrites whatever the field held.
  pathID = name();
  PathData data;
  data.pathID = ParsePathId(pathID);
  data.aboutBoss = bossAbout;
  data.pointInfo.reserve(wayPointList.size());
  data.wayPos.reserve(wayPointList.size());
  engine::Vector3 previous{};
  for (size_t i = 0; i < wayPointList.size(); ++i) {
    engine::Node* point = wayPointList[i].get();
    if (!point)
      throw PathExportError(
          fmt::format("path {}: waypoint {} of wayPointList is empty or destroyed", pathID, i));
    engine::Vector3 p = point->position();
    // Single precision throughout, as the scene stores positions: the exported times depend on it.
    float t = 0;
    // The first waypoint has no predecessor and keeps time 0.
    if (i > 0) t = std::fabs(2.0f * glm::distance(previous, p));
    data.pointInfo.push_back({static_cast<double>(t)});
    data.totalTime += static_cast<double>(t);
    data.wayPos.push_back({static_cast<double>(p.x), static_cast<double>(p.y), static_cast<double>(p.z)});
    previous = p;
  }
  // Stored only once the record is complete, so a throw above leaves the previous ID in place.
  _pathID() = data.pathID;
  return data;
}

std::string PathEdiorInfo::GetPathJson() {
  return ToRecordJson(GetPathObject());
}

// Rounds down to one decimal, towards negative infinity: 1.27 gives 1.2 and -1.21 gives -1.3.
float PathEdiorInfo::floor(float x) {
  return std::floor(10 * x) / 10;
}

void PathEdiorInfo::DrawGizmos() {
  engine::LogError("draw");
  if (!showLine) return;
  engine::Node* self = node();
  engine::Node* parent = self ? self->parent() : nullptr;
  PathAllJsonExport* all = parent ? parent->gameObject()->GetComponent<PathAllJsonExport>() : nullptr;
  // Without the exporter above it there is no master switch to allow the drawing.
  if (!all || !all->showAllLine) return;
  if (wayPointList.size() < 2) return;
  // Positions are gathered before anything is drawn, so one destroyed waypoint suppresses the
  // whole path rather than leaving half of it on screen.
  std::vector<engine::Vector3> points;
  for (const auto& ref : wayPointList) {
    if (!ref) return;  // a destroyed waypoint: nothing sensible to draw
    points.push_back(ref->position());
  }
  engine::Gizmos::SetColor(engine::Color::red());
  for (size_t i = 0; i + 1 < points.size(); ++i) engine::Gizmos::DrawLine(points[i], points[i + 1]);
  // The gizmos draw spheres as wire spheres.
  for (const engine::Vector3& p : points) engine::Gizmos::DrawWireSphere(p, 0.2f);
}

// ---- PathAllJsonExport ----

std::string PathAllJsonExport::AllJsonText() {
  // Records are keyed by the child's object name, the same text GetPathObject parses as the ID. A
  // child that fails throws out of the loop, so no partial text is returned.
  ExportAllPathJsonMap map;
  for (engine::Node* child : ExporterNode(*this).children()) {
    PathEdiorInfo& info = InfoOf(child);
    PathData data = info.GetPathObject();
    // The record's JSON form is made here too by the designers' tool and thrown away; the record is
    // the same, so it is not made again.
    map.Put(child->gameObject()->name(), std::move(data));
  }
  return ToGeneralJson(map);
}

void PathAllJsonExport::ExportAllJsonData() {
  // The text is built before the file is touched, so a bad path leaves an earlier export as it
  // was.
  std::string json = AllJsonText();
  engine::LogInfo("所有关卡数据导出成功2  " + json);
  WriteExportFile(EditorFolders::DataPath() / "PathJson" / "allJson.json", json);
}

// Emits a Lua script that defines the Paths table, fills it in Paths:init and calls that at the
// end. Each child adds one entry holding its record JSON as a quoted string; ID 7 begins
// self.datas[7]={ID=7,path=".
std::string PathAllJsonExport::LuaText() {
  std::string text;
  auto line = [&text](std::string_view s) {
    text += s;
    text += kExportLineBreak;
  };
  line("Paths = { }");
  line("function Paths:getData(key)");
  line("if self.datas == nil then");
  line("return nil");
  line("end");
  line("return self.datas[key]");
  line("end");
  line("function Paths:init()");
  line("self.datas = {}");
  std::string json;
  for (engine::Node* child : ExporterNode(*this).children()) {
    PathEdiorInfo& info = InfoOf(child);
    // The buffer is reused between children, and AppendRecordJson adds to it, so it must be
    // emptied first.
    json.clear();
    AppendRecordJson(json, info.GetPathObject());
    // Valid only after GetPathObject has run for this child, because that call sets the shared ID.
    int32_t id = PathEdiorInfo::_pathID();
    text += "self.datas[";
    fmt::format_to(std::back_inserter(text), "{}]={{ID={},path=\"", id, id);
    // Quotes become \" in bulk: the record is long and quotes are one byte in ten.
    size_t from = 0;
    // Copies the stretch before each quote, then the escaped quote, and moves from past it:
    // {"a":1} becomes {\"a\":1}. The append after the loop adds what follows the last quote.
    for (size_t q = json.find('"'); q != std::string::npos; q = json.find('"', q + 1)) {
      text.append(json, from, q - from);
      text += "\\\"";
      from = q + 1;
    }
    text.append(json, from, std::string::npos);
    text += "\"}";
    text += kExportLineBreak;
  }
  line("end");
  line("Paths:init()");
  return text;
}

void PathAllJsonExport::ExportLuaData() {
  std::string text = LuaText();
  WriteExportFile(EditorFolders::DataPath() / "Lua" / "Data" / "Paths.lua", text);
}

// ---- PathExportJson ----

PathExportJson::PathExportJson() {
  // Without a current app there is no state to register in. The first exporter keeps the slot
  // while it lives; later ones leave it alone.
  if (engine::App* app = engine::App::Current()) {
    PathStatics& s = app->Get<PathStatics>();
    if (!s.instance) s.instance = this;
  }
}

PathExportJson::~PathExportJson() = default;

// Falls back to an exporter owned by the statics when no live one is registered. That one then
// holds the slot, so exporters constructed later do not replace it.
PathExportJson* PathExportJson::Instance() {
  PathStatics& s = Statics();
  if (!s.instance) {
    s.detached = std::make_unique<PathExportJson>();
    s.instance = s.detached.get();
  }
  return s.instance.get();
}

// Without isReplace an existing file is left untouched and Refused is returned; the result
// otherwise tells a new file from an overwritten one.
PathExportJson::Result PathExportJson::ExportJson(const PathData& info, bool isReplace) {
  const fs::path file = EditorFolders::DataPath() / "PathJson" / (std::to_string(info.pathID) + ".json");
  std::string json = ToRecordJson(info);
  std::error_code ec;
  // Must be read before the write, since afterwards the file exists and Created could not be told
  // from Replaced.
  bool exists = fs::exists(file, ec);
  if (exists && !isReplace) {
    engine::LogError("数据已存在，请使用确定是否要替换");
    return Result::Refused;
  }
  WriteExportFile(file, json);
  engine::LogInfo(std::to_string(info.pathID) + (exists ? "路径替换成功" : "路径导出成功"));
  return exists ? Result::Replaced : Result::Created;
}

// ---- file writing ----

std::string ExportFileBytes(const fs::path& file, const std::string& text) {
  std::error_code ec;
  std::string bytes;
  if (fs::exists(file, ec)) {
    bytes.reserve(kBom.size() + text.size());
    bytes += kBom;
    bytes += text;
  } else {
    bytes.reserve(text.size() + 1);
    bytes += text;
    bytes += kExportLineBreak;
  }
  return bytes;
}

void WriteExportFile(const fs::path& file, const std::string& text) {
  try {
    WriteExportBatch({{file, ExportFileBytes(file, text)}});
  } catch (const ExportWriteError& e) {
    // Rethrown as the exporters' own type, so callers handle one kind of failure.
    throw PathExportError(e.what());
  }
}

// ---- batches ----

void PathExportBatch::AddAllJson(PathAllJsonExport& exporter) {
  std::string json = exporter.AllJsonText();
  engine::LogInfo("所有关卡数据导出成功2  " + json);
  fs::path file = EditorFolders::DataPath() / "PathJson" / "allJson.json";
  // The empty third member is the log line, which makes Write skip this entry when it reports.
  m_Entries.push_back({file, ExportFileBytes(file, json), {}});
}

void PathExportBatch::AddLua(PathAllJsonExport& exporter) {
  fs::path file = EditorFolders::DataPath() / "Lua" / "Data" / "Paths.lua";
  m_Entries.push_back({file, ExportFileBytes(file, exporter.LuaText()), {}});
}

// Decides as ExportJson does but only queues the bytes. Existence is judged now, not at Write, and
// a refused path adds no entry.
PathExportJson::Result PathExportBatch::AddPath(const PathData& info, bool isReplace) {
  const fs::path file = EditorFolders::DataPath() / "PathJson" / (std::to_string(info.pathID) + ".json");
  std::error_code ec;
  bool exists = fs::exists(file, ec);
  if (exists && !isReplace) {
    engine::LogError("数据已存在，请使用确定是否要替换");
    return PathExportJson::Result::Refused;
  }
  m_Entries.push_back({file, ExportFileBytes(file, ToRecordJson(info)),
                       std::to_string(info.pathID) + (exists ? "路径替换成功" : "路径导出成功")});
  return exists ? PathExportJson::Result::Replaced : PathExportJson::Result::Created;
}

void PathExportBatch::Write() {
  std::vector<ExportFile> files;
  files.reserve(m_Entries.size());
  // The bytes are moved out, so a batch is good for one Write; the paths are copied and files()
  // still works afterwards.
  for (Entry& e : m_Entries) files.push_back({e.path, std::move(e.bytes)});
  try {
    WriteExportBatch(files);
  } catch (const ExportWriteError& e) {
    throw PathExportError(e.what());
  }
  // Reached only when the whole batch was written, so no success is logged for a failed one.
  for (const Entry& e : m_Entries)
    if (!e.logLine.empty()) engine::LogInfo(e.logLine);
}

std::vector<fs::path> PathExportBatch::files() const {
  std::vector<fs::path> out;
  for (const Entry& e : m_Entries) out.push_back(e.path);
  return out;
}

// ---- scene documents ----

void RegisterPathEditorComponents(engine::ComponentRegistry& registry) {
  // The strings are the names the registry knows the types and fields by; keep them when renaming
  // a C++ member, or existing scene documents no longer match.
  registry.Register<PathEdiorInfo>("PathEdiorInfo")
      .Field("pathID", &PathEdiorInfo::pathID)
      .Field("wayPointList", &PathEdiorInfo::wayPointList)
      .Field("bossAbout", &PathEdiorInfo::bossAbout)
      .Field("showLine", &PathEdiorInfo::showLine);
  registry.Register<PathEditorPoint>("PathEditorPoint").Field("Arrivetime", &PathEditorPoint::Arrivetime);
  registry.Register<PathAllJsonExport>("PathAllJsonExport")
      .Field("pathList", &PathAllJsonExport::pathList)
      .Field("showAllLine", &PathAllJsonExport::showAllLine);
  registry.Register<PathExportJson>("PathExportJson");
  registry.Register<PathShowEditor>("PathShowEditor").Field("info", &PathShowEditor::info);
}

}  // namespace shoal
