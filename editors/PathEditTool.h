#pragma once
// The interactive path editor (`shoal edit-paths`): an orthographic x-y view of a path-editing scene
// document's paths, edited with the mouse and a side panel of the engine's widgets, with undo and
// redo, a preview fish swimming the selected path at its designer times, atomic saving that keeps
// the document's bytes where nothing changed, and the exports.
//
// The view: y up, the bounding box of all waypoints centred and spanning 80% of the view on its
// limiting axis. The view is the window left of the panel (kPanelWidth pixels on the right).
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editors/PathDocument.h"
#include "engine/core/Object.h"
#include "engine/scene/Component.h"
#include "engine/scene/Node.h"

namespace engine {
class Camera;
class Text;
class InputField;
class Toggle;
class Slider;
class Sprite;
class SceneObject;
}  // namespace engine

namespace shoal {

struct PathEditorOptions {
  std::filesystem::path scene;  // the document's file (made by the first save when it is new)
  bool newDocument = false;
  std::shared_ptr<engine::Sprite> fish;  // the preview's sprite; an arrow is drawn without one
  // Runs the exports for a document text and returns what was written or refused, one line each;
  // throws std::exception when they fail. Empty: Ctrl+E says the editor was started without a
  // data folder.
  std::function<std::vector<std::string>(const std::string& documentText)> exporter;
};

// Pixels per world unit and the world point at the view's centre; the view's rectangle in screen
// pixels (origin lower left).
// The view looks at the x-y plane (y up), or from above at the x-z plane (z up on the screen) for
// paths laid out flat at one height, as a top-down battle's are.
struct PathView {
  engine::Vector2 centre{0, 0};  // in the plane's coordinates
  float pixelsPerUnit = 50;
  engine::Rect viewport{0, 0, 1, 1};
  bool topDown = false;
  // A world point's plane coordinates (x, y) or (x, z), the coordinate across the plane, and back.
  engine::Vector2 Flat(const engine::Vector3& world) const;
  float Depth(const engine::Vector3& world) const { return topDown ? world.y : world.z; }
  engine::Vector3 Lift(engine::Vector2 flat, float depth) const;
  engine::Vector2 ToScreen(const engine::Vector3& world) const;
  engine::Vector3 ToWorld(engine::Vector2 screen, float depth = 0) const;
  // The view that shows every point of `model` in `viewport` (80% on the limiting axis). The plane
  // is x-y unless `topDown` says otherwise, or, when not given, all points share one height and
  // spread in z.
  static PathView Fit(const PathModel& model, engine::Rect viewport, int topDown = -1);
};

class PathEditTool : public engine::Component {
 public:
  const char* TypeName() const override { return "PathEditTool"; }
  static constexpr float kPanelWidth = 300;
  static constexpr float kHandlePick = 8;   // pixels from a waypoint that pick it
  static constexpr float kSegmentPick = 6;  // pixels from a segment that pick it

  // Builds the view, the panel and the preview fish in this app's scene.
  void Open(PathEditorOptions options, PathDocument document);

  const PathModel& model() const { return m_Model; }
  bool dirty() const { return m_Model != m_Saved; }
  std::string title() const;
  const std::string& status() const { return m_Status; }
  const PathView& view() const { return m_View; }
  int selectedPath() const { return m_Path; }
  int selectedPoint() const { return m_Point; }
  bool snapping() const { return m_Snap; }
  double previewTime() const { return m_PreviewTime; }
  bool previewing() const { return m_Playing; }

  // The editor's actions, as the keys and the panel run them. Each edit is one undo step.
  bool Save();
  // Writes the document as edited to another file (the document's own stays as it is).
  bool SaveCopy(const std::filesystem::path& file);
  void Export();
  bool Undo();
  bool Redo();
  void NewPath();
  // Removes the selected path and its waypoints (references to it in the document become null).
  void DeleteSelectedPath();
  // Refused (false, with the reason in the status) when the text is no 32-bit decimal or another
  // path has that ID.
  bool RenameSelected(const std::string& text);
  bool SetSelectedTime(const std::string& text);
  void DeleteSelectedPoint();
  void SelectPath(int index);
  void SetBoss(bool on);
  void SetShowLine(bool on);
  void TogglePreview();
  void SeekPreview(double seconds);
  void FrameAll();
  // Switches between the x-y and the top-down x-z view.
  void SwitchPlane();
  // The scene camera's view, when the document has one.
  bool UseSceneCamera();

  // The world position of a waypoint, and where the preview fish is at a time along a path.
  static engine::Vector3 PreviewPosition(const EditPath& path, double seconds, engine::Vector3* direction);
  static double PreviewLength(const EditPath& path);

  void Update() override;
  void LateUpdate() override;
  void OnGUI() override;

 private:
  struct Snapshot {
    PathModel model;
    int path = -1, point = -1;
  };
  void PushUndo();
  void Changed(std::string status);
  void Select(int path, int point);
  EditPath* CurrentPath();
  EditPoint* CurrentPoint();
  void HandlePointer();
  void HandleKeys();
  void BuildPanel();
  void RefreshPanel();
  void PlaceCamera();
  void UpdatePreview();
  engine::Vector3 Snapped(engine::Vector3 p) const;
  float GridStep() const;
  bool InView(engine::Vector2 screen) const;
  bool PointerOverPanel(engine::Vector2 screen) const;
  // The nearest waypoint within kHandlePick (the selected path's first), or nothing.
  std::optional<std::pair<int, int>> PickPoint(engine::Vector2 screen) const;
  // The nearest segment within kSegmentPick: path, index of its end point, and the point on it.
  struct SegmentHit {
    int path, end;
    engine::Vector3 world;
  };
  std::optional<SegmentHit> PickSegment(engine::Vector2 screen) const;
  engine::Rect CurrentViewport() const;

  PathEditorOptions m_Options;
  PathDocument m_Document;
  PathModel m_Model, m_Saved;
  std::vector<Snapshot> m_Undo, m_Redo;
  int m_Path = -1, m_Point = -1;
  PathView m_View;
  bool m_Snap = false;
  std::string m_Status, m_Logged;

  // A left-button gesture in the view.
  bool m_Pressing = false, m_Dragging = false, m_UndoPushed = false;
  engine::Vector3 m_GrabOffset{0, 0, 0};
  engine::Vector2 m_PressAt{0, 0};
  // A pan with the right or middle button.
  bool m_Panning = false;
  engine::Vector2 m_PanFrom{0, 0};

  bool m_Playing = false;
  double m_PreviewTime = 0;

  engine::Ref<engine::Camera> m_Camera;
  engine::Ref<engine::SceneObject> m_Fish;
  engine::Ref<engine::Text> m_PlaneText, m_PathText, m_PointText, m_StatusText, m_BossLabel, m_LineLabel, m_SnapLabel,
      m_TimeText;
  engine::Ref<engine::InputField> m_IdField, m_TimeField;
  engine::Ref<engine::Toggle> m_BossToggle, m_LineToggle, m_SnapToggle;
  engine::Ref<engine::Slider> m_Scrubber;
  bool m_Refreshing = false;
};

}  // namespace shoal
