#pragma once
// A path-editing scene document as the path editor edits it: the paths below the document's one
// exporter (`PathAllJsonExport`), each with its waypoints (world positions, designer times), read
// from the document's JSON text and written back into it. Writing keeps every member, object and
// byte the editor did not change: an unedited document writes its text back unchanged, and an edit
// rewrites only the values it touched (a moved waypoint's "position", a time, a renamed path's name
// and the references that name it).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/Node.h"

namespace shoal {

// A document the editor cannot open or write: not JSON, no exporter, a waypoint reference that names
// nothing, a path below a rotated or scaled object. The text says where.
class PathDocumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct EditPoint {
  engine::Vector3 world{0, 0, 0};
  double arrive = 0;   // PathEditorPoint.Arrivetime
  bool timed = false;  // the waypoint carries a PathEditorPoint
  int source = -1;     // the document's waypoint object, or -1 for one the editor made
  bool operator==(const EditPoint&) const = default;
};

struct EditPath {
  std::string name;  // the path ID in decimal
  bool bossAbout = false;
  bool showLine = true;
  std::vector<EditPoint> points;
  int source = -1;  // the document's path object, or -1 for a new path
  bool operator==(const EditPath&) const = default;
};

// What the editor edits: the exporter's paths in child order.
struct PathModel {
  std::vector<EditPath> paths;
  bool operator==(const PathModel&) const = default;
};

// The view a scene camera gives (orthographic, looking along +z without rotation).
struct SceneCameraView {
  engine::Vector2 centre{0, 0};
  float orthographicSize = 5;
};

class PathDocument {
 public:
  // Reads `text` (a scene document); `source` names it in errors. Throws PathDocumentError.
  static PathDocument Parse(std::string_view text, std::string source);
  // A new document with an empty exporter "Paths", for a scene file that does not exist yet.
  static PathDocument Empty(std::string name);

  PathDocument();
  PathDocument(PathDocument&&) noexcept;
  PathDocument& operator=(PathDocument&&) noexcept;
  ~PathDocument();

  // The paths as the document holds them.
  const PathModel& loaded() const { return m_Loaded; }
  // The document's text with `model` written into it: equal to the original text when `model` is
  // what was loaded. Throws PathDocumentError for a model it cannot write (a name used twice).
  std::string Write(const PathModel& model) const;
  const std::string& text() const { return m_Text; }
  // The first orthographic camera of the document that looks straight along +z, if any.
  const SceneCameraView* sceneCamera() const { return m_HasCamera ? &m_Camera : nullptr; }
  // Objects below the exporter that are no paths (kept as they are; the exports refuse them).
  const std::vector<std::string>& strayChildren() const { return m_Stray; }

 private:
  struct Tree;
  std::string m_Text, m_Source;
  std::unique_ptr<Tree> m_Tree;
  PathModel m_Loaded;
  SceneCameraView m_Camera;
  bool m_HasCamera = false;
  std::vector<std::string> m_Stray;
};

// A float's shortest text that reads back to it ("1.5", "-0.2", "3").
std::string ShortestFloatText(float v);

}  // namespace shoal
