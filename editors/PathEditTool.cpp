/*
 * Runs an interactive editor for waypoint paths: a widget panel on the right of the window and a
 * flat, zoomable view of the paths on the left. Open copies the document's loaded model into
 * m_Model and builds the camera, the preview fish and the panel. After that Update turns keys and
 * pointer input into edits, advances the preview and copies the state back into the widgets, while
 * LateUpdate and OnGUI draw lines and handles. Edits call PushUndo before they touch m_Model, so a
 * snapshot holds the model and selection as they were. Picking and drawing share the mapping in
 * m_View. Save and Export let the document write m_Model into its own text, and m_Document itself
 * stays as it was opened.
 */
#include "editors/PathEditTool.h"

#include <fmt/format.h>
#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include "editors/PathData.h"
#include "engine/assets/Sprite.h"
#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/gui/GUI.h"
#include "engine/input/Input.h"
#include "engine/input/Screen.h"
#include "engine/io/Bytes.h"
#include "engine/io/File.h"
#include "engine/platform/WindowChrome.h"
#include "engine/render/Camera.h"
#include "engine/render/Gizmos.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneFormat.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"

namespace fs = std::filesystem;

namespace shoal {

using engine::Rect;
using engine::Vector2;
using engine::Vector3;

namespace {

// A snapshot is a copy of the whole model, so this bounds the memory the history takes.
constexpr size_t kUndoLimit = 500;
// Must match the object names in the document BuildPanel loads: both Widget's lookups and the
// "ref" paths inside the widgets' JSON are built from it.
constexpr const char* kPanelRoot = "EditorPanel/Panel";

const engine::Color kPathColour{0.85f, 0.2f, 0.2f, 1};
const engine::Color kSelectedColour{1.0f, 0.85f, 0.1f, 1};
const engine::Color kHiddenColour{0.5f, 0.3f, 0.3f, 1};
const engine::Color kGridColour{0.24f, 0.27f, 0.32f, 1};
const engine::Color kAxisColour{0.38f, 0.42f, 0.5f, 1};

// The panel, a scene document of the engine's widgets: rectangles from the panel's top left.
struct Widgets {
  // The widgets added so far, as the comma-separated elements of a JSON array without its
  // brackets.
  std::string json;
  void Add(const std::string& object) { json += (json.empty() ? "" : ",\n") + object; }
  // The y is negated because the anchor is the parent's top left and anchored positions grow
  // upwards: a widget 10 pixels down the panel gets the position -10.
  static std::string Place(float x, float y, float w, float h) {
    return fmt::format(
        R"("rect": true, "anchorMin": [0, 1], "anchorMax": [0, 1], "pivot": [0, 1], "anchoredPosition": [{}, {}], "size": [{}, {}])",
        x, -y, w, h);
  }
  // The name and text go into the JSON unescaped, so they must hold no quote, backslash or line
  // break. Longer or changing text is set through SetText after the panel is loaded.
  static std::string Label(const std::string& name, float x, float y, float w, float h, const std::string& text,
                           int size = 15, int align = 3) {
    return fmt::format(
        R"({{"name": "{}", {}, "components": [{{"type": "Text", "fields": {{"text": "{}", "fontSize": {}, "alignment": {}, "color": [0.9, 0.92, 0.95, 1], "raycastTarget": false}}}}]}})",
        name, Place(x, y, w, h), text, size, align);
  }
  // The caption is a child named "Label" that fills the button and takes no raycasts, so a click
  // on the text reaches the button.
  static std::string Button(const std::string& name, float x, float y, float w, float h, const std::string& text) {
    return fmt::format(
        R"({{"name": "{0}", {1}, "components": [{{"type": "Image", "fields": {{"color": [0.25, 0.3, 0.38, 1]}}}}, {{"type": "Button"}}], "children": [{2}]}})",
        name, Place(x, y, w, h), Label("Label", 0, 0, w, h, text, 14, 4));
  }
  // The input field finds its text component through a full path from the scene's root, which ties
  // a field to being a direct child of kPanelRoot. The text is inset by 6 pixels on both sides.
  static std::string Field(const std::string& name, float x, float y, float w, float h) {
    return fmt::format(
        R"({{"name": "{0}", {1}, "components": [{{"type": "Image", "fields": {{"color": [0.08, 0.09, 0.11, 1]}}}}, {{"type": "InputField", "fields": {{"characterLimit": 24, "textComponent": {{"ref": "{2}/{0}/Text"}}}}}}], "children": [{3}]}})",
        name, Place(x, y, w, h), kPanelRoot, Label("Text", 6, 0, w - 12, h, "", 15, 3));
  }
  // There is no check mark graphic: RefreshPanel writes "[x]" or "[ ]" into the child "Label"
  // instead.
  static std::string Toggle(const std::string& name, float x, float y, float w, float h) {
    return fmt::format(
        R"({{"name": "{0}", {1}, "components": [{{"type": "Image", "fields": {{"color": [0.18, 0.21, 0.26, 1]}}}}, {{"type": "Toggle", "fields": {{"isOn": false}}}}], "children": [{2}]}})",
        name, Place(x, y, w, h), Label("Label", 8, 0, w - 16, h, "", 14, 3));
  }
  // "Fill" starts with no width between anchors at the left edge. The slider holds a reference to
  // it as its fill rectangle, again by the full path below kPanelRoot.
  static std::string Slider(const std::string& name, float x, float y, float w, float h) {
    return fmt::format(
        R"({{"name": "{0}", {1}, "components": [{{"type": "Image", "fields": {{"color": [0.08, 0.09, 0.11, 1]}}}}, {{"type": "Slider", "fields": {{"value": 0, "fillRect": {{"ref": "{2}/{0}/Fill"}}}}}}], "children": [{{"name": "Fill", "rect": true, "anchorMin": [0, 0], "anchorMax": [0, 1], "size": [0, 0], "components": [{{"type": "Image", "fields": {{"color": [0.95, 0.75, 0.1, 1], "raycastTarget": false}}}}]}}]}})",
        name, Place(x, y, w, h), kPanelRoot);
  }
};

// Returns null when the object or the component does not exist, which is why callers test the
// result before they use it. A name may go deeper, as in "Boss/Label".
template <class T>
T* Widget(const std::string& name) {
  engine::SceneObject* o = engine::SceneObject::Find(std::string(kPanelRoot) + "/" + name);
  return o ? o->GetComponent<T>() : nullptr;
}

// RefreshPanel and UpdatePreview call this every frame. Comparing first means a text that did not
// change is not set again.
void SetText(engine::Text* t, const std::string& text) {
  if (t && t->text() != text) t->SetText(text);
}

// Projects p onto the line and clamps to the ends, so beyond an end the distance is to that end.
// For a (0,0), b (10,0) and p (5,3) the squared length is 100, t is 50 / 100 = 0.5 and the
// distance 3. When a and b coincide t stays 0, which avoids a division by zero.
float DistanceToSegment(Vector2 p, Vector2 a, Vector2 b, float* along) {
  Vector2 ab = b - a;
  float len2 = glm::dot(ab, ab);
  float t = len2 > 0 ? std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
  if (along) *along = t;
  return glm::distance(p, a + ab * t);
}

// Rounds a time to a tenth of a second, as designers type them.
double Tenths(double t) {
  // For example 1.26 becomes 12.6, then 13, then 1.3.
  return std::round(t * 10) / 10;
}

// A coordinate as the panel shows it: three decimals at most.
std::string Shown(float v) {
  // Zeros are stripped up to the point and then the point itself: "1.500" gives "1.5" and
  // "100.000" gives "100", since the point stops the loop before the whole digits.
  std::string s = fmt::format("{:.3f}", v);
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  // A tiny negative such as -0.0001 prints as "-0.000" and strips down to "-0".
  return s == "-0" ? "0" : s;
}

std::string Seconds(double t) {
  return fmt::format("{:.2f} s", t);
}

}  // namespace

// ---- the view ----

Vector2 PathView::Flat(const Vector3& w) const {
  // Drops the axis the view looks along: y from above, z otherwise. All picking, snapping and
  // clipping works on these two coordinates.
  return {w.x, topDown ? w.z : w.y};
}

// The inverse of Flat once the dropped coordinate is given back as depth, so lifting the flat form
// of a point with its own depth returns the same point.
Vector3 PathView::Lift(Vector2 f, float depth) const {
  return topDown ? Vector3(f.x, depth, f.y) : Vector3(f.x, f.y, depth);
}

// Screen y grows upwards here, as the mouse position does; OnGUI flips it. With an 800 x 600
// viewport at 0, the centre at the origin and 60 pixels a unit, the point (1, 2) lands at (460,
// 420).
Vector2 PathView::ToScreen(const Vector3& w) const {
  const Vector2 f = Flat(w);
  return {viewport.x + viewport.width / 2 + (f.x - centre.x) * pixelsPerUnit,
          viewport.y + viewport.height / 2 + (f.y - centre.y) * pixelsPerUnit};
}

// The exact reverse of ToScreen in the plane. A screen point says nothing about depth, so the
// caller supplies it, usually from the waypoint being moved or extended.
Vector3 PathView::ToWorld(Vector2 s, float depth) const {
  return Lift({centre.x + (s.x - viewport.x - viewport.width / 2) / pixelsPerUnit,
               centre.y + (s.y - viewport.y - viewport.height / 2) / pixelsPerUnit},
              depth);
}

// A negative topDown lets the function choose the plane from the waypoints, 0 forces the x-y plane
// and a positive value the x-z plane. The result has a positive scale as long as the viewport has
// a positive size, which ToWorld and PlaceCamera need because they divide by it.
PathView PathView::Fit(const PathModel& model, Rect viewport, int topDown) {
  PathView v;
  v.viewport = viewport;
  if (topDown < 0) {
    // Flat at one height and spread in z: seen from above.
    bool any = false, oneHeight = true, spreadZ = false;
    float y0 = 0, z0 = 0;
    for (const EditPath& p : model.paths)
      for (const EditPoint& w : p.points) {
        // The first waypoint found, in whichever path, is the reference for the others.
        if (!any) {
          y0 = w.world.y;
          z0 = w.world.z;
          any = true;
        }
        // The comparison is exact, so one waypoint at a slightly different height keeps the x-y
        // view.
        oneHeight = oneHeight && w.world.y == y0;
        spreadZ = spreadZ || w.world.z != z0;
      }
    // A single waypoint has no spread in z and so gets the x-y view.
    v.topDown = any && oneHeight && spreadZ;
  } else {
    v.topDown = topDown != 0;
  }
  // The minimums start at the largest float and the maximums at its negative, so the first
  // waypoint replaces all four.
  float minX = std::numeric_limits<float>::max(), minY = minX, maxX = -minX, maxY = -minX;
  bool any = false;
  for (const EditPath& p : model.paths)
    for (const EditPoint& w : p.points) {
      any = true;
      const Vector2 f = v.Flat(w.world);
      minX = std::min(minX, f.x);
      maxX = std::max(maxX, f.x);
      minY = std::min(minY, f.y);
      maxY = std::max(maxY, f.y);
    }
  // Without waypoints the bounds still hold their start values and must not be used; the centre
  // keeps its default.
  if (!any) {
    v.pixelsPerUnit = viewport.height / 10;  // ten units from bottom to top
    return v;
  }
  v.centre = {(minX + maxX) / 2, (minY + maxY) / 2};
  const float w = maxX - minX, h = maxY - minY;
  float ppu = std::numeric_limits<float>::max();
  // Leaves a tenth of the viewport free on either side and takes the tighter axis. For 16 x 3
  // units in 1000 x 600 pixels the limits are 50 and 160 pixels a unit, so 50 is used. An axis
  // without extent is skipped, as it would divide by zero.
  if (w > 0) ppu = std::min(ppu, 0.8f * viewport.width / w);
  if (h > 0) ppu = std::min(ppu, 0.8f * viewport.height / h);
  if (ppu == std::numeric_limits<float>::max()) ppu = viewport.height / 10;  // a single point
  v.pixelsPerUnit = ppu;
  return v;
}

// ---- opening ----

void PathEditTool::Open(PathEditorOptions options, PathDocument document) {
  // The steps below depend on their order: the panel must exist before Select fills its fields,
  // the view must be fitted before PlaceCamera reads it, and the status must be set before
  // RefreshPanel shows it.
  m_Options = std::move(options);
  m_Document = std::move(document);
  m_Model = m_Saved = m_Document.loaded();
  engine::App& app = *engine::App::Current();

  engine::SceneObject* cam = app.scene().CreateObject("EditorCamera");
  cam->tag = "MainCamera";
  m_Camera = cam->AddComponent<engine::Camera>();
  m_Camera->orthographic = true;
  m_Camera->clearFlags = engine::CameraClearFlags::SolidColor;
  m_Camera->backgroundColor = {0.1f, 0.11f, 0.14f, 1};

  engine::SceneObject* fish = app.scene().CreateObject("PreviewFish");
  auto* sr = fish->AddComponent<engine::SpriteRenderer>();
  sr->sprite = m_Options.fish;
  sr->sortingOrder = 10;
  // UpdatePreview switches the fish on once there is something to preview.
  fish->SetActive(false);
  m_Fish = fish;

  BuildPanel();
  if (!m_Model.paths.empty()) Select(0, -1);
  m_View = PathView::Fit(m_Model, CurrentViewport());
  PlaceCamera();
  std::string opened = m_Options.newDocument ? "New document: " : "Opened: ";
  m_Status = opened + fmt::format("{} paths. Click a waypoint to select it, drag to move it.", m_Model.paths.size());
  if (!m_Document.strayChildren().empty())
    m_Status += fmt::format(" Note: {} objects below the exporter are no paths (the exports refuse them).",
                            m_Document.strayChildren().size());
  RefreshPanel();
}

// The panel is anchored to the window's right edge, so the view starts at x = 0 and takes the
// remaining width. The width is at least 1, so a window narrower than the panel still gives Fit a
// usable scale.
Rect PathEditTool::CurrentViewport() const {
  const engine::Screen& screen = engine::App::Current()->Get<engine::Screen>();
  float w = std::max(1.0f, float(screen.width()) - kPanelWidth);
  return Rect{0, 0, w, float(screen.height())};
}

void PathEditTool::PlaceCamera() {
  if (!m_Camera) return;
  const engine::Screen& screen = engine::App::Current()->Get<engine::Screen>();
  // The camera draws into the viewport's share of the window's width, which keeps the picture
  // clear of the panel and in step with ToScreen.
  m_Camera->rect = Rect{0, 0, m_View.viewport.width / std::max(1.0f, float(screen.width())), 1};
  // An orthographic size is half the visible height in units: 600 pixels at 60 pixels a unit give
  // 5.
  m_Camera->orthographicSize = m_View.viewport.height / (2 * m_View.pixelsPerUnit);
  // From 1000 units in front of the plane: from -z, or from above looking down with z up.
  m_Camera->node()->SetPosition(m_View.topDown ? Vector3(m_View.centre.x, 1000, m_View.centre.y)
                                               : Vector3(m_View.centre.x, m_View.centre.y, -1000));
  m_Camera->node()->SetLocalEulerAngles(m_View.topDown ? Vector3(90, 0, 0) : Vector3(0, 0, 0));
  // The camera stands 1000 units from the zero plane, so the far plane has to lie well beyond that
  // for waypoints at other depths to be drawn.
  m_Camera->farClipPlane = 100000;
}

// Writes the panel as JSON, loads it into the scene, then looks the widgets up by name and
// connects them. The names used in the first part must therefore match those passed to Widget and
// "on" further down, because a name that is not found is skipped without an error.
void PathEditTool::BuildPanel() {
  // Two halves and the gap of 8 between them fill the inner width exactly.
  constexpr float W = kPanelWidth, pad = 12, inner = W - 2 * pad, half = (inner - 8) / 2;
  Widgets w;
  // Distance from the panel's top to the row being laid out; each step is the row's height plus a
  // gap.
  float y = 10;
  w.Add(Widgets::Label("Title", pad, y, 80, 26, "Paths", 20));
  w.Add(Widgets::Label("Plane", pad + 80, y, inner - 80, 26, "", 13, 5));
  y += 32;
  w.Add(Widgets::Label("PathInfo", pad, y, inner, 22, ""));
  y += 26;
  w.Add(Widgets::Button("Prev", pad, y, 60, 28, "<"));
  w.Add(Widgets::Button("Next", pad + 66, y, 60, 28, ">"));
  w.Add(Widgets::Button("NewPath", pad + 132, y, inner - 132, 28, "New path"));
  y += 36;
  w.Add(Widgets::Label("IdLabel", pad, y, 60, 28, "ID"));
  w.Add(Widgets::Field("Id", pad + 40, y, 120, 28));
  w.Add(Widgets::Button("Rename", pad + 166, y, inner - 166, 28, "Rename"));
  y += 36;
  w.Add(Widgets::Button("DeletePath", pad, y, inner, 28, "Delete path"));
  y += 36;
  w.Add(Widgets::Toggle("Boss", pad, y, half, 28));
  w.Add(Widgets::Toggle("ShowLine", pad + half + 8, y, half, 28));
  y += 40;
  w.Add(Widgets::Label("PointInfo", pad, y, inner, 44, ""));
  y += 48;
  w.Add(Widgets::Label("TimeLabel", pad, y, 60, 28, "Arrive"));
  w.Add(Widgets::Field("Time", pad + 56, y, 104, 28));
  w.Add(Widgets::Button("SetTime", pad + 166, y, inner - 166, 28, "Set time"));
  y += 36;
  w.Add(Widgets::Button("DeletePoint", pad, y, inner, 28, "Delete waypoint (Del)"));
  y += 40;
  w.Add(Widgets::Toggle("Snap", pad, y, inner, 28));
  y += 40;
  w.Add(Widgets::Button("Preview", pad, y, half, 28, "Preview (Space)"));
  w.Add(Widgets::Label("PreviewTime", pad + half + 8, y, half, 28, ""));
  y += 34;
  w.Add(Widgets::Slider("Scrubber", pad, y, inner, 18));
  y += 30;
  w.Add(Widgets::Button("Undo", pad, y, half, 28, "Undo (Ctrl+Z)"));
  w.Add(Widgets::Button("Redo", pad + half + 8, y, half, 28, "Redo (Ctrl+Y)"));
  y += 34;
  w.Add(Widgets::Button("Save", pad, y, half, 28, "Save (Ctrl+S)"));
  w.Add(Widgets::Button("Export", pad + half + 8, y, half, 28, "Export (Ctrl+E)"));
  y += 36;
  w.Add(Widgets::Label("Status", pad, y, inner, 150, "", 13, 0));
  // Only a placeholder without a size: it is anchored to the bottom and given its text after
  // loading.
  w.Add(Widgets::Label("Help", pad, 0, inner, 0, "", 12, 6));

  // Doubled braces are literal braces to the formatter. The widgets' JSON goes in as an argument,
  // so its own braces are not read as placeholders.
  std::string doc = fmt::format(
      R"({{"objects": [{{"name": "EditorPanel", "rect": true, "components": [{{"type": "Canvas", "fields": {{"sortingOrder": 10}}}}], "children": [
        {{"name": "Panel", "rect": true, "anchorMin": [1, 0], "anchorMax": [1, 1], "pivot": [1, 0.5], "size": [{}, 0],
          "components": [{{"type": "Image", "fields": {{"color": [0.14, 0.16, 0.2, 1]}}}}], "children": [{}]}}]}}]}})",
      W, w.json);
  // Loading comes before the lookups below, since they search the running scene for these objects.
  engine::SceneFormat::LoadScene(*engine::App::Current(), doc, "the path editor's panel");

  // The key help sits at the panel's foot.
  if (engine::SceneObject* help = engine::SceneObject::Find(std::string(kPanelRoot) + "/Help")) {
    auto* r = help->rectNode();
    r->anchorMin = {0, 0};
    r->anchorMax = {0, 0};
    r->pivot = {0, 0};
    r->SetAnchoredPosition({pad, 8});
    r->sizeDelta = {inner, 96};
    SetText(help->GetComponent<engine::Text>(),
            "Click: select or add  Drag: move  Del: remove\nShift+click a line: insert a waypoint\n"
            "Right/middle drag: pan  Wheel: zoom  F: fit\nV: x-y or x-z  C: the scene's camera  G: snap");
  }

  // The listeners hold this reference instead of the bare pointer and do nothing when it yields
  // null, so a widget that outlives the tool does not call into it.
  engine::Ref<PathEditTool> self(this);
  auto on = [&](const char* name, std::function<void(PathEditTool&)> act) {
    if (auto* b = Widget<engine::Button>(name))
      b->onClick.AddListener([self, act] {
        if (PathEditTool* t = self.get()) act(*t);
      });
  };
  // With nothing selected or the first path selected this wraps to the last one. With no paths the
  // index becomes -1, which Select takes as no selection.
  on("Prev", [](PathEditTool& t) { t.SelectPath(t.m_Path <= 0 ? int(t.m_Model.paths.size()) - 1 : t.m_Path - 1); });
  // From no selection, -1 + 1 gives the first path. The test for an empty model keeps the
  // remainder from dividing by zero.
  on("Next", [](PathEditTool& t) {
    t.SelectPath(t.m_Model.paths.empty() ? -1 : (t.m_Path + 1) % int(t.m_Model.paths.size()));
  });
  on("NewPath", [](PathEditTool& t) { t.NewPath(); });
  on("Rename", [](PathEditTool& t) {
    if (t.m_IdField) t.RenameSelected(t.m_IdField->text());
  });
  on("SetTime", [](PathEditTool& t) {
    if (t.m_TimeField) t.SetSelectedTime(t.m_TimeField->text());
  });
  on("DeletePoint", [](PathEditTool& t) { t.DeleteSelectedPoint(); });
  on("DeletePath", [](PathEditTool& t) { t.DeleteSelectedPath(); });
  on("Preview", [](PathEditTool& t) { t.TogglePreview(); });
  on("Undo", [](PathEditTool& t) { t.Undo(); });
  on("Redo", [](PathEditTool& t) { t.Redo(); });
  on("Save", [](PathEditTool& t) { t.Save(); });
  on("Export", [](PathEditTool& t) { t.Export(); });

  m_PathText = Widget<engine::Text>("PathInfo");
  m_PlaneText = Widget<engine::Text>("Plane");
  m_PointText = Widget<engine::Text>("PointInfo");
  m_StatusText = Widget<engine::Text>("Status");
  m_TimeText = Widget<engine::Text>("PreviewTime");
  m_IdField = Widget<engine::InputField>("Id");
  m_TimeField = Widget<engine::InputField>("Time");
  m_BossToggle = Widget<engine::Toggle>("Boss");
  m_LineToggle = Widget<engine::Toggle>("ShowLine");
  m_SnapToggle = Widget<engine::Toggle>("Snap");
  m_BossLabel = Widget<engine::Text>("Boss/Label");
  m_LineLabel = Widget<engine::Text>("ShowLine/Label");
  m_SnapLabel = Widget<engine::Text>("Snap/Label");
  m_Scrubber = Widget<engine::Slider>("Scrubber");
  // This and the Rename button can both fire for one entry. The second call finds the name already
  // set and returns without a further undo step. The m_Refreshing test keeps texts the tool sets
  // itself from counting as typed.
  if (m_IdField)
    m_IdField->onEndEdit.AddListener([self](const std::string& text) {
      if (PathEditTool* t = self.get(); t && !t->m_Refreshing) t->RenameSelected(text);
    });
  if (m_TimeField)
    m_TimeField->onEndEdit.AddListener([self](const std::string& text) {
      if (PathEditTool* t = self.get(); t && !t->m_Refreshing) t->SetSelectedTime(text);
    });
  if (m_BossToggle)
    m_BossToggle->onValueChanged.AddListener([self](bool on) {
      if (PathEditTool* t = self.get(); t && !t->m_Refreshing) t->SetBoss(on);
    });
  if (m_LineToggle)
    m_LineToggle->onValueChanged.AddListener([self](bool on) {
      if (PathEditTool* t = self.get(); t && !t->m_Refreshing) t->SetShowLine(on);
    });
  if (m_SnapToggle)
    m_SnapToggle->onValueChanged.AddListener([self](bool on) {
      if (PathEditTool* t = self.get(); t && !t->m_Refreshing) {
        t->m_Snap = on;
        t->m_Status = on ? "Snapping to the grid." : "Snapping off.";
      }
    });
  // Dragging the scrubber stops playback; otherwise UpdatePreview would go on advancing from the
  // chosen time.
  if (m_Scrubber)
    m_Scrubber->onValueChanged.AddListener([self](float v) {
      if (PathEditTool* t = self.get(); t && !t->m_Refreshing) {
        t->m_Playing = false;
        t->SeekPreview(v);
      }
    });
}

// ---- state ----

std::string PathEditTool::title() const {
  std::string name = m_Options.scene.filename().string();
  return (dirty() ? "*" : "") + name + " - shoal edit-paths";
}

// Null when the selection is empty or out of range. The pointer goes into m_Model.paths, so it is
// not to be used after a path is added or removed or after Undo or Redo replaces the model.
// PushUndo only copies the model and leaves it valid.
EditPath* PathEditTool::CurrentPath() {
  return m_Path >= 0 && m_Path < int(m_Model.paths.size()) ? &m_Model.paths[size_t(m_Path)] : nullptr;
}

// The same holds as for CurrentPath, and adding or removing a waypoint of the path also
// invalidates the pointer.
EditPoint* PathEditTool::CurrentPoint() {
  EditPath* p = CurrentPath();
  return p && m_Point >= 0 && m_Point < int(p->points.size()) ? &p->points[size_t(m_Point)] : nullptr;
}

// All changes of selection go through here. An index outside the model becomes -1, so callers may
// pass one that no longer fits, as Undo might. Calling it with the present selection rewrites the
// ID and time fields, which is how a refused entry is replaced by the real value.
void PathEditTool::Select(int path, int point) {
  // Changing to another path rewinds the preview; picking another waypoint of the same path leaves
  // it running.
  if (path != m_Path) {
    m_Playing = false;
    m_PreviewTime = 0;
  }
  m_Path = path;
  m_Point = point;
  EditPath* p = CurrentPath();
  if (!p) m_Path = m_Point = -1;
  if (p && (m_Point < 0 || m_Point >= int(p->points.size()))) m_Point = -1;
  // The fields show the selection's values.
  m_Refreshing = true;
  if (m_IdField) m_IdField->SetText(p ? p->name : "");
  EditPoint* w = CurrentPoint();
  // The default format gives the shortest text that reads back to the same double. Confirming the
  // field without a change therefore compares equal in SetSelectedTime and makes no undo step.
  if (m_TimeField) m_TimeField->SetText(w && w->timed ? fmt::format("{}", w->arrive) : "");
  m_Refreshing = false;
}

void PathEditTool::SelectPath(int index) {
  Select(index, -1);
  if (EditPath* p = CurrentPath())
    m_Status = fmt::format("Path {} selected: click in the view to add a waypoint at its end.", p->name);
}

// Must run before the model is touched, because it stores the present state. It also empties the
// redo list, whose states no longer follow from the model once a new edit is made. The 501st
// snapshot pushes out the oldest.
void PathEditTool::PushUndo() {
  m_Undo.push_back({m_Model, m_Path, m_Point});
  if (m_Undo.size() > kUndoLimit) m_Undo.erase(m_Undo.begin());
  m_Redo.clear();
}

// Sets the status text and nothing else; the undo snapshot is the editing method's own task.
void PathEditTool::Changed(std::string status) {
  m_Status = std::move(status);
}

// Swaps the present state with the latest snapshot: the one goes to the redo list, the other into
// the model.
bool PathEditTool::Undo() {
  if (m_Undo.empty()) {
    m_Status = "Nothing to undo.";
    return false;
  }
  m_Redo.push_back({m_Model, m_Path, m_Point});
  Snapshot s = std::move(m_Undo.back());
  m_Undo.pop_back();
  m_Model = std::move(s.model);
  // Comes after the model is restored, since Select checks the indices against it and reads the
  // fields' values from it.
  Select(s.path, s.point);
  Changed("Undone.");
  return true;
}

bool PathEditTool::Redo() {
  if (m_Redo.empty()) {
    m_Status = "Nothing to redo.";
    return false;
  }
  // Pushed directly because PushUndo would clear the redo list that is being read. The two lists
  // together do not grow, as one entry is taken for the one added.
  m_Undo.push_back({m_Model, m_Path, m_Point});
  Snapshot s = std::move(m_Redo.back());
  m_Redo.pop_back();
  m_Model = std::move(s.model);
  Select(s.path, s.point);
  Changed("Redone.");
  return true;
}

// The new ID is one above the highest number in use: with paths 3 and 7 it is 8, and in an empty
// model 1. Names that do not parse as an ID are passed over.
void PathEditTool::NewPath() {
  int32_t id = 0;
  for (const EditPath& p : m_Model.paths) {
    try {
      id = std::max(id, ParsePathId(p.name));
    } catch (const std::exception&) {
    }
  }
  PushUndo();
  EditPath p;
  // Adding one to the largest 32-bit value would overflow, hence the separate case.
  p.name = std::to_string(id == std::numeric_limits<int32_t>::max() ? 1 : id + 1);
  m_Model.paths.push_back(p);
  Select(int(m_Model.paths.size()) - 1, -1);
  Changed(fmt::format("New path {}: click in the view to add its waypoints.", p.name));
}

void PathEditTool::DeleteSelectedPath() {
  EditPath* p = CurrentPath();
  if (!p) {
    m_Status = "Select a path to delete it.";
    return;
  }
  PushUndo();
  // Copied because the erase destroys the path p points to, while the status still needs its name.
  std::string name = p->name;
  m_Model.paths.erase(m_Model.paths.begin() + m_Path);
  // The path that moves up into the freed index becomes selected, or the new last one: deleting
  // index 2 of three paths selects min(2, 1) = 1.
  Select(m_Model.paths.empty() ? -1 : std::min(m_Path, int(m_Model.paths.size()) - 1), -1);
  Changed(fmt::format("Path {} deleted (Ctrl+Z brings it back).", name));
}

// Returns true when the path carries the wanted ID afterwards, also if it did before. A refusal
// leaves the model alone and puts the old name back into the field.
bool PathEditTool::RenameSelected(const std::string& text) {
  EditPath* p = CurrentPath();
  if (!p) {
    m_Status = "Select a path to rename it.";
    return false;
  }
  int32_t id = 0;
  try {
    id = ParsePathId(text);
  } catch (const std::exception&) {
    m_Status = fmt::format("Rename refused: \"{}\" is not a path ID (a whole number).", text);
    Select(m_Path, m_Point);
    return false;
  }
  // The name is rebuilt from the number, so the model holds the plain decimal form whatever was
  // typed.
  std::string name = std::to_string(id);
  // Compares numbers, not texts, so another spelling of an ID in use is refused as well. A name
  // that is not an ID cannot clash and is skipped.
  for (size_t i = 0; i < m_Model.paths.size(); ++i) {
    if (int(i) == m_Path) continue;
    try {
      if (ParsePathId(m_Model.paths[i].name) == id) {
        m_Status = fmt::format("Rename refused: path {} already exists.", name);
        Select(m_Path, m_Point);
        return false;
      }
    } catch (const std::exception&) {
    }
  }
  if (name == p->name) return true;
  PushUndo();
  std::string old = p->name;
  CurrentPath()->name = name;
  Select(m_Path, m_Point);
  Changed(fmt::format("Path {} renamed {}.", old, name));
  return true;
}

bool PathEditTool::SetSelectedTime(const std::string& text) {
  EditPoint* w = CurrentPoint();
  if (!w) {
    m_Status = "Select a waypoint to set its arrive time.";
    return false;
  }
  double t = 0;
  // How many characters the number took up. stod stops at the first character it cannot use, so
  // "1.5s" reads as 1.5 with 3 of 4 characters used and is refused below.
  size_t used = 0;
  try {
    t = std::stod(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  // The finite test is needed because stod also accepts "inf" and "nan".
  if (used == 0 || used != text.size() || !std::isfinite(t) || t < 0) {
    m_Status = fmt::format("Arrive time refused: \"{}\" is not a number of seconds (0 or more).", text);
    Select(m_Path, m_Point);
    return false;
  }
  // Both parts matter: typing 0 for a waypoint without a time is a real change, since it turns the
  // distance-based time into a fixed one.
  if (w->timed && w->arrive == t) return true;
  PushUndo();
  CurrentPoint()->arrive = t;
  CurrentPoint()->timed = true;
  Select(m_Path, m_Point);
  Changed(fmt::format("Waypoint {} of path {} arrives after {} s.", m_Point, CurrentPath()->name, t));
  return true;
}

void PathEditTool::DeleteSelectedPoint() {
  EditPath* p = CurrentPath();
  if (!p || !CurrentPoint()) {
    m_Status = "Select a waypoint to delete it.";
    return;
  }
  PushUndo();
  p = CurrentPath();
  p->points.erase(p->points.begin() + m_Point);
  // Selects the waypoint that moves into the gap, or the new last one; after the only waypoint is
  // deleted this is -1. The status is written before Select, while m_Point still holds the deleted
  // index.
  int point = std::min(m_Point, int(p->points.size()) - 1);
  Changed(fmt::format("Waypoint {} of path {} deleted.", m_Point, p->name));
  Select(m_Path, point);
}

void PathEditTool::SetBoss(bool on) {
  EditPath* p = CurrentPath();
  // Setting the value it already has returns here, so it costs no undo step.
  if (!p || p->bossAbout == on) return;
  PushUndo();
  CurrentPath()->bossAbout = on;
  Changed(fmt::format("Path {} is {}a boss path.", p->name, on ? "" : "not "));
}

void PathEditTool::SetShowLine(bool on) {
  EditPath* p = CurrentPath();
  if (!p || p->showLine == on) return;
  PushUndo();
  CurrentPath()->showLine = on;
  Changed(fmt::format("Path {}'s line is {} in the scene view.", p->name, on ? "shown" : "hidden"));
}

// ---- saving and exporting ----

bool PathEditTool::Save() {
  std::string text;
  try {
    text = m_Document.Write(m_Model);
  } catch (const std::exception& e) {
    Changed(std::string("Not saved: ") + e.what());
    return false;
  }
  std::error_code ec;
  if (fs::exists(m_Options.scene, ec)) {
    engine::Bytes on = engine::ReadFileBytes(m_Options.scene);
    // When the file already holds exactly this text it is not rewritten. If it cannot be read,
    // control falls through to the normal write.
    if (on && on->str() == text) {
      m_Saved = m_Model;
      Changed("Saved: " + m_Options.scene.filename().string() + " is as shown (nothing to write).");
      return true;
    }
  }
  std::string why;
  if (!engine::WriteFileAtomic(m_Options.scene, text, &why)) {
    Changed("Not saved: " + why);
    return false;
  }
  m_Saved = m_Model;
  Changed("Saved " + m_Options.scene.string() + ".");
  return true;
}

// Leaves m_Saved and the status line alone, so a copy does not count as saving; a failure goes to
// the log.
bool PathEditTool::SaveCopy(const fs::path& file) {
  std::string why;
  try {
    if (engine::WriteFileAtomic(file, m_Document.Write(m_Model), &why)) return true;
  } catch (const std::exception& e) {
    why = e.what();
  }
  engine::LogError("[edit-paths] " + file.string() + " not written: " + why);
  return false;
}

// Hands the exporter the text of the model as shown, not the file on disk, so edits need not be
// saved first. Exceptions from writing or exporting end up in the status line.
void PathEditTool::Export() {
  if (!m_Options.exporter) {
    Changed("Not exported: start the editor with --data-dir DIR (the folder with PathJson/ and Lua/Data/).");
    return;
  }
  std::string text;
  try {
    text = m_Document.Write(m_Model);
    std::vector<std::string> lines = m_Options.exporter(text);
    std::string status = dirty() ? "Exported (with the unsaved changes):" : "Exported:";
    for (const std::string& l : lines) status += "\n" + l;
    Changed(status);
  } catch (const std::exception& e) {
    Changed(std::string("Not exported: ") + e.what());
  }
}

// ---- preview ----

namespace {
// A leg's time: the designer's arrive time, or for a waypoint without one the exports' time (half a
// unit a second), as the game will swim it.
double LegTime(const EditPath& path, size_t i) {
  const EditPoint& w = path.points[i];
  return w.timed ? w.arrive : 2.0 * double(glm::distance(path.points[i - 1].world, w.world));
}
}  // namespace

// Counts legs, so the first waypoint's own arrive time is left out, and a path with fewer than two
// waypoints has length 0.
double PathEditTool::PreviewLength(const EditPath& path) {
  double total = 0;
  for (size_t i = 1; i < path.points.size(); ++i) total += LegTime(path, i);
  return total;
}

// Walks the legs, taking each one's time off t until t falls inside one. With legs of 2 and 4
// seconds and t = 3, the first leaves 1, and 1 / 4 gives a quarter of the way along the second. A
// time past the end, also by rounding, gives the last waypoint.
Vector3 PathEditTool::PreviewPosition(const EditPath& path, double t, Vector3* direction) {
  if (direction) *direction = {1, 0, 0};
  if (path.points.empty()) return {0, 0, 0};
  for (size_t i = 1; i < path.points.size(); ++i) {
    const Vector3 a = path.points[i - 1].world, b = path.points[i].world;
    const double leg = LegTime(path, i);
    // A leg between two equal points has no direction, so the previous leg's is kept, or +x at the
    // start.
    if (direction && glm::distance(a, b) > 0) *direction = glm::normalize(b - a);
    // A leg that takes no time is passed over, which also avoids dividing by zero.
    if (t <= leg && leg > 0) {
      float f = float(t / leg);
      return a + (b - a) * f;
    }
    t -= leg;
  }
  return path.points.back().world;
}

void PathEditTool::TogglePreview() {
  EditPath* p = CurrentPath();
  if (!p || p->points.size() < 2) {
    m_Status = "Preview: select a path of two waypoints or more.";
    return;
  }
  if (PreviewLength(*p) <= 0) {
    m_Status = "Preview: the path's arrive times are all 0; set them in the panel.";
    return;
  }
  m_Playing = !m_Playing;
  // Starting again from the end rewinds; resuming from a pause part way keeps the time.
  if (m_Playing && m_PreviewTime >= PreviewLength(*p)) m_PreviewTime = 0;
  m_Status = m_Playing ? fmt::format("Preview of path {}: {} long.", p->name, Seconds(PreviewLength(*p)))
                       : "Preview paused.";
}

// Clamped to the path's present length; without a path the time is 0.
void PathEditTool::SeekPreview(double seconds) {
  EditPath* p = CurrentPath();
  m_PreviewTime = p ? std::clamp(seconds, 0.0, PreviewLength(*p)) : 0;
}

// The length is computed anew each frame, because an edit can change it while the preview plays.
void PathEditTool::UpdatePreview() {
  EditPath* p = CurrentPath();
  const double length = p ? PreviewLength(*p) : 0;
  if (m_Playing) {
    m_PreviewTime += engine::App::Current()->time().deltaTime;
    if (m_PreviewTime >= length) {
      m_PreviewTime = length;
      m_Playing = false;
    }
  }
  // A paused preview stays visible at its time, while one at 0 that is not playing hides the fish.
  const bool show = p && p->points.size() >= 2 && length > 0 && (m_Playing || m_PreviewTime > 0);
  if (m_Fish) {
    m_Fish->SetActive(show);
    if (show) {
      Vector3 dir;
      Vector3 at = PreviewPosition(*p, m_PreviewTime, &dir);
      // In front of the path, facing the camera, its nose along the path.
      const Vector2 fd = m_View.Flat(dir);
      // The angle in the view's plane: a leg straight up, (0, 1), gives 90 degrees. A leg along
      // the depth axis flattens to (0, 0) and gives 0.
      const float heading = glm::degrees(std::atan2(fd.y, fd.x));
      // One unit nearer the camera, which is above the plane in the top-down view and on the -z
      // side otherwise.
      m_Fish->node()->SetPosition(m_View.topDown ? Vector3(at.x, at.y + 1, at.z) : Vector3(at.x, at.y, at.z - 1));
      m_Fish->node()->SetLocalEulerAngles(m_View.topDown ? Vector3(90, 0, heading) : Vector3(0, 0, heading));
      if (m_Options.fish) {
        // About 56 pixels long on the screen, whatever the zoom.
        float spriteUnits = m_Options.fish->rect().width / 100.0f;
        float s = spriteUnits > 0 ? 56.0f / m_View.pixelsPerUnit / spriteUnits : 1;
        m_Fish->node()->SetLocalScale({s, s, 1});
      }
    }
  }
  m_Refreshing = true;
  if (m_Scrubber) {
    // The floor keeps the slider's range from being empty when there is no path or its length is
    // 0.
    m_Scrubber->SetRange(0, float(std::max(length, 0.001)));
    m_Scrubber->SetValueWithoutNotify(float(m_PreviewTime));
    m_Scrubber->UpdateVisuals();
  }
  m_Refreshing = false;
  SetText(m_TimeText.get(), fmt::format("{} / {}", Seconds(m_PreviewTime), Seconds(length)));
}

// ---- the view ----

void PathEditTool::FrameAll() {
  // Passes the present plane explicitly; otherwise Fit could choose the other one from the
  // waypoints.
  m_View = PathView::Fit(m_Model, CurrentViewport(), m_View.topDown ? 1 : 0);
  m_Status = "The view shows every path.";
}

void PathEditTool::SwitchPlane() {
  // The view is fitted again because the centre's second coordinate means y in one plane and z in
  // the other.
  m_View = PathView::Fit(m_Model, CurrentViewport(), m_View.topDown ? 0 : 1);
  m_Status = m_View.topDown ? "Top-down view of the x-z plane (z up)." : "View of the x-y plane (y up).";
}

bool PathEditTool::UseSceneCamera() {
  const SceneCameraView* c = m_Document.sceneCamera();
  // The document's camera looks along +z, so its centre is an x-y position and needs the x-y view.
  if (m_View.topDown) SwitchPlane();
  if (!c || c->orthographicSize <= 0) {
    m_Status = "The document has no orthographic camera looking along z.";
    return false;
  }
  m_View.centre = c->centre;
  // The reverse of PlaceCamera's formula: a size of 5 in a viewport 600 pixels high gives 60
  // pixels a unit.
  m_View.pixelsPerUnit = m_View.viewport.height / (2 * c->orthographicSize);
  m_Status = "The view of the document's camera.";
  return true;
}

// Finds the smallest step whose lines are at least 24 pixels apart, so the table must stay in
// ascending order. At 60 pixels a unit, 0.25 gives 15 and is too dense, while 0.5 gives 30 and is
// taken.
float PathEditTool::GridStep() const {
  static constexpr float kSteps[] = {0.05f, 0.1f, 0.25f, 0.5f, 1, 2, 5, 10, 25, 50, 100, 250, 500, 1000};
  for (float s : kSteps)
    if (s * m_View.pixelsPerUnit >= 24) return s;
  return 1000;
}

Vector3 PathEditTool::Snapped(Vector3 p) const {
  if (!m_Snap) return p;
  float s = GridStep();
  Vector2 f = m_View.Flat(p);
  return m_View.Lift({std::round(f.x / s) * s, std::round(f.y / s) * s}, m_View.Depth(p));
}

bool PathEditTool::InView(Vector2 s) const {
  return m_View.viewport.Contains(s);
}

// A point outside the view counts as panel, and so does one inside it where a widget is hit. The
// pointer code uses this to keep such presses from editing paths.
bool PathEditTool::PointerOverPanel(Vector2 s) const {
  if (!InView(s)) return true;
  engine::EventSystem* es = engine::App::Current()->Find<engine::EventSystem>();
  return es && es->Raycast(s) != nullptr;
}

// Returns the path and waypoint index nearest to a screen point within kHandlePick pixels. The
// first pass looks at the selected path alone, so its waypoints win even where another path's is
// closer. Hidden paths cannot be picked unless selected, which matches the handles OnGUI draws.
std::optional<std::pair<int, int>> PathEditTool::PickPoint(Vector2 s) const {
  std::optional<std::pair<int, int>> best;
  float bestD = kHandlePick;
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t i = 0; i < m_Model.paths.size(); ++i) {
      if ((pass == 0) != (int(i) == m_Path)) continue;
      const EditPath& p = m_Model.paths[i];
      if (!p.showLine && int(i) != m_Path) continue;
      for (size_t k = 0; k < p.points.size(); ++k) {
        float d = glm::distance(m_View.ToScreen(p.points[k].world), s);
        // On a tie the later waypoint wins, and OnGUI draws that one on top.
        if (d <= bestD) {
          bestD = d;
          best = {int(i), int(k)};
        }
      }
    }
    if (best) return best;  // the selected path's waypoints come first
  }
  return best;
}

// The hit names the leg by its later waypoint, which is also the index at which a new waypoint is
// to be inserted.
std::optional<PathEditTool::SegmentHit> PathEditTool::PickSegment(Vector2 s) const {
  std::optional<SegmentHit> best;
  float bestD = kSegmentPick;
  for (size_t i = 0; i < m_Model.paths.size(); ++i) {
    const EditPath& p = m_Model.paths[i];
    if (!p.showLine && int(i) != m_Path) continue;
    for (size_t k = 1; k < p.points.size(); ++k) {
      float along = 0;
      const Vector3 a = p.points[k - 1].world, b = p.points[k].world;
      float d = DistanceToSegment(s, m_View.ToScreen(a), m_View.ToScreen(b), &along);
      // Where lines of two paths lie on each other, the tie goes to the selected path.
      if (d < bestD || (d == bestD && int(i) == m_Path)) {
        bestD = d;
        // The fraction found on the screen holds in the world too, as the projection is linear;
        // the point thus gets a depth between those of the two ends.
        best = SegmentHit{int(i), int(k), a + (b - a) * along};
      }
    }
  }
  return best;
}

// ---- per frame ----

void PathEditTool::Update() {
  Rect vp = CurrentViewport();
  // After a resize only the viewport is replaced; the centre and scale stay, so the picture does
  // not jump back to a fit.
  if (vp.width != m_View.viewport.width || vp.height != m_View.viewport.height) m_View.viewport = vp;
  HandleKeys();
  HandlePointer();
  UpdatePreview();
  PlaceCamera();
  RefreshPanel();
  engine::App::Current()->Get<engine::WindowChrome>().SetTitle(title());
  // What the status line says also goes to the log, so a headless session shows it.
  if (m_Status != m_Logged) {
    m_Logged = m_Status;
    engine::LogInfo("[edit-paths] " + m_Status);
  }
}

void PathEditTool::HandleKeys() {
  engine::App& app = *engine::App::Current();
  engine::Input& in = engine::Input::Current();
  using K = engine::KeyCode;
  // A chord typed quickly reaches a frame or two in pieces: a modifier pressed or released in this frame
  // was held during it.
  auto held = [&in](K k) { return in.GetKey(k) || in.GetKeyDown(k) || in.GetKeyUp(k); };
  const bool ctrl = held(K::LeftControl) || held(K::RightControl);
  const bool shift = held(K::LeftShift) || held(K::RightShift);
  // The Ctrl shortcuts come before the test for a focused field, so saving and undoing work while
  // typing. The return keeps a chord from also acting as a plain key.
  if (ctrl) {
    if (in.GetKeyDown(K::S)) Save();
    if (in.GetKeyDown(K::E)) Export();
    if (in.GetKeyDown(K::Z)) shift ? Redo() : Undo();
    if (in.GetKeyDown(K::Y)) Redo();
    return;
  }
  // Typing into a field is not a shortcut.
  if (engine::InputField* f = engine::InputField::Focused(app); f && f->isFocused()) return;
  if (in.GetKeyDown(K::Delete) || in.GetKeyDown(K::Backspace)) DeleteSelectedPoint();
  if (in.GetKeyDown(K::Space)) TogglePreview();
  if (in.GetKeyDown(K::G)) {
    m_Snap = !m_Snap;
    m_Status = m_Snap ? "Snapping to the grid." : "Snapping off.";
  }
  if (in.GetKeyDown(K::F)) FrameAll();
  if (in.GetKeyDown(K::C)) UseSceneCamera();
  if (in.GetKeyDown(K::V)) SwitchPlane();
  if (in.GetKeyDown(K::N)) NewPath();
  // Going back is done by adding one less than the count, so the sum does not turn negative for a
  // selected path: of three paths, from the first, (0 + 2) % 3 gives the last.
  if (in.GetKeyDown(K::Tab) && !m_Model.paths.empty())
    SelectPath((m_Path + (shift ? int(m_Model.paths.size()) - 1 : 1)) % int(m_Model.paths.size()));
  // The first press drops the waypoint and keeps the path; the next one drops the path.
  if (in.GetKeyDown(K::Escape)) {
    if (m_Point >= 0)
      Select(m_Path, -1);
    else
      Select(-1, -1);
    m_Status = "Selection cleared.";
  }
}

// A left press decides what happens: grab a waypoint, insert into or select a line, or add a
// waypoint to the selected path. The drag code further down then moves the selected waypoint until
// release. m_Pressing, m_Dragging and m_UndoPushed carry that state across frames.
void PathEditTool::HandlePointer() {
  engine::Input& in = engine::Input::Current();
  using K = engine::KeyCode;
  const Vector2 at = in.mousePosition();
  auto held = [&in](K k) { return in.GetKey(k) || in.GetKeyDown(k) || in.GetKeyUp(k); };
  const bool shift = held(K::LeftShift) || held(K::RightShift);

  // Zoom about the pointer, pan with the right or middle button.
  if (float turn = in.mouseScrollDelta().y; turn != 0 && InView(at)) {
    // The centre is shifted by as much as the plane point under the pointer moved. At 60 pixels a
    // unit and 120 pixels right of the centre that point is 2 units out; at 72 it would be 1.67,
    // so the centre moves 0.33 right and the point stays put.
    Vector2 before = m_View.Flat(m_View.ToWorld(at));
    // One notch changes the scale by a fifth. The limits keep it above zero, as it is divided by
    // throughout.
    m_View.pixelsPerUnit = std::clamp(m_View.pixelsPerUnit * std::pow(1.2f, turn), 0.01f, 100000.0f);
    Vector2 after = m_View.Flat(m_View.ToWorld(at));
    m_View.centre += before - after;
  }
  const bool panButton = in.GetMouseButton(1) || in.GetMouseButton(2);
  // Panning must begin in the view but may go on over the panel, since later frames check only the
  // button.
  if ((in.GetMouseButtonDown(1) || in.GetMouseButtonDown(2)) && !PointerOverPanel(at)) {
    m_Panning = true;
    m_PanFrom = at;
  }
  if (m_Panning && panButton) {
    Vector2 d = at - m_PanFrom;
    // Subtracted so the picture follows the pointer.
    m_View.centre -= d / m_View.pixelsPerUnit;
    m_PanFrom = at;
  }
  if (!panButton) m_Panning = false;

  if (in.GetMouseButtonDown(0)) {
    m_Pressing = !PointerOverPanel(at);
    // A new press starts a new undo step.
    m_Dragging = m_UndoPushed = false;
    if (m_Pressing) {
      m_PressAt = at;
      // Waypoints are tried before lines, because a waypoint lies on the ends of its legs and
      // could not be grabbed otherwise.
      if (auto hit = PickPoint(at)) {
        Select(hit->first, hit->second);
        m_Dragging = true;
        Vector3 w = CurrentPoint()->world;
        Vector3 p = m_View.ToWorld(at, m_View.Depth(w));
        // Where the waypoint lies relative to the pointer, taken at the waypoint's own depth. The
        // drag adds it back, so the waypoint does not jump to the pointer. No snapshot is taken
        // yet: a mere click should leave no undo step.
        m_GrabOffset = w - p;
        m_Status = fmt::format("Waypoint {} of path {}.", m_Point, CurrentPath()->name);
      } else if (auto seg = PickSegment(at)) {
        if (shift) {
          PushUndo();
          // Marks the snapshot as taken, so the insertion and the drag that may follow are undone
          // together.
          m_UndoPushed = true;
          EditPath& p = m_Model.paths[size_t(seg->path)];
          EditPoint w;
          w.world = Snapped(seg->world);
          // The leg's time is shared out by distance, so the path keeps its total time.
          const EditPoint& a = p.points[size_t(seg->end - 1)];
          EditPoint& b = p.points[size_t(seg->end)];
          float whole = glm::distance(a.world, b.world);
          float first = glm::distance(a.world, w.world);
          // For a timed leg of 4 seconds and 10 units with the new waypoint 2.5 units in, the
          // share is 0.25: the new one arrives after 1 second and the next after 3. Two waypoints
          // in one place share the time equally.
          double share = whole > 0 ? double(first / whole) : 0.5;
          w.arrive = Tenths(b.arrive * share);
          w.timed = true;
          // Snapping can put the new waypoint farther from the start than the leg is long, so the
          // remainder is kept from going below 0.
          if (b.timed) b.arrive = std::max(0.0, Tenths(b.arrive - w.arrive));
          // The insert can move the waypoints in memory, so a and b must not be used after it.
          p.points.insert(p.points.begin() + seg->end, w);
          Select(seg->path, seg->end);
          m_Dragging = true;
          m_GrabOffset = {0, 0, 0};
          Changed(fmt::format("Waypoint inserted as {} of path {}.", seg->end, p.name));
        } else {
          SelectPath(seg->path);
        }
      } else if (EditPath* p = CurrentPath()) {
        PushUndo();
        m_UndoPushed = true;
        p = CurrentPath();
        EditPoint w;
        // A click gives two coordinates; the third is taken from the path's last waypoint, or 0
        // for the first one.
        float depth = p->points.empty() ? 0 : m_View.Depth(p->points.back().world);
        w.world = Snapped(m_View.ToWorld(at, depth));
        w.timed = true;
        // Half a unit a second, as the exports time a path, to a tenth of a second.
        w.arrive = p->points.empty() ? 0 : Tenths(2.0 * glm::distance(p->points.back().world, w.world));
        p->points.push_back(w);
        Select(m_Path, int(p->points.size()) - 1);
        m_Dragging = true;
        m_GrabOffset = {0, 0, 0};
        Changed(fmt::format("Waypoint {} added to path {}.", m_Point, p->name));
      } else {
        m_Status = "Pick a path (click its line, or the panel's < >) or make a new one to add waypoints.";
      }
    }
  }
  // The frame of the release counts too, so the last movement of a quick drag is not lost. As long
  // as the pointer is where it was pressed nothing moves, which keeps a click from snapping a
  // waypoint to the grid.
  if (m_Pressing && m_Dragging && (in.GetMouseButton(0) || in.GetMouseButtonUp(0)) && at != m_PressAt) {
    if (EditPoint* w = CurrentPoint()) {
      Vector3 target = Snapped(m_View.ToWorld(at, m_View.Depth(w->world)) + m_GrabOffset);
      if (target != w->world) {
        // The snapshot waits for the first real change of position, and the rest of the drag adds
        // to that same step.
        if (!m_UndoPushed) {
          PushUndo();
          m_UndoPushed = true;
        }
        CurrentPoint()->world = target;
      }
    }
  }
  // The second condition ends a press whose release was not reported as an event.
  if (in.GetMouseButtonUp(0) || (!in.GetMouseButton(0) && m_Pressing)) {
    if (m_Pressing && m_Dragging && m_UndoPushed && at != m_PressAt)
      if (EditPoint* w = CurrentPoint())
        Changed(fmt::format("Waypoint {} of path {} at ({}, {}, {}).", m_Point, CurrentPath()->name,
                            ShortestFloatText(w->world.x), ShortestFloatText(w->world.y),
                            ShortestFloatText(w->world.z)));
    m_Pressing = m_Dragging = false;
  }
}

// Copies the state into the widgets every frame. The ID and time fields are left out on purpose,
// since writing them here would overwrite what is being typed; Select fills them.
void PathEditTool::RefreshPanel() {
  EditPath* p = CurrentPath();
  SetText(m_PathText.get(), p ? fmt::format("Path {} ({} of {}): {} waypoints", p->name, m_Path + 1,
                                            m_Model.paths.size(), p->points.size())
                              : fmt::format("No path selected ({} paths)", m_Model.paths.size()));
  SetText(m_PlaneText.get(), m_View.topDown ? "x-z plane, from above (V)" : "x-y plane (V)");
  EditPoint* w = CurrentPoint();
  // The first waypoint is kept away from LegTime, which would read the waypoint before it.
  SetText(m_PointText.get(),
          w ? fmt::format("Waypoint {}: ({}, {}, {})\narrives after {}{}", m_Point, Shown(w->world.x),
                          Shown(w->world.y), Shown(w->world.z),
                          Seconds(w->timed || m_Point == 0 ? w->arrive : LegTime(*p, size_t(m_Point))),
                          w->timed ? "" : " (no time: 2 x distance)")
            : std::string("No waypoint selected"));
  // The toggles are set without notification and under the flag, so showing a value is not taken
  // for an edit.
  m_Refreshing = true;
  if (m_BossToggle) m_BossToggle->SetIsOnWithoutNotify(p && p->bossAbout);
  if (m_LineToggle) m_LineToggle->SetIsOnWithoutNotify(p ? p->showLine : true);
  if (m_SnapToggle) m_SnapToggle->SetIsOnWithoutNotify(m_Snap);
  m_Refreshing = false;
  SetText(m_BossLabel.get(), std::string(p && p->bossAbout ? "[x]" : "[ ]") + " Boss path");
  SetText(m_LineLabel.get(), std::string(!p || p->showLine ? "[x]" : "[ ]") + " Show line");
  SetText(m_SnapLabel.get(),
          std::string(m_Snap ? "[x]" : "[ ]") + fmt::format(" Snap to the grid (G), {} units", GridStep()));
  SetText(m_StatusText.get(), m_Status);
}

// ---- drawing ----

void PathEditTool::LateUpdate() {
  const Rect& vp = m_View.viewport;
  // The view's lower left and upper right corners in plane units, the bounds for the grid and the
  // clipping.
  const Vector2 lo = m_View.Flat(m_View.ToWorld({vp.x, vp.y})),
                hi = m_View.Flat(m_View.ToWorld({vp.x + vp.width, vp.y + vp.height}));
  auto lift = [this](float u, float v) { return m_View.Lift({u, v}, 0); };
  // The grid, inside the view only (the gizmos draw over the panel otherwise).
  const float step = GridStep();
  // Starts at the first multiple of the step inside the view: from -3.2 with a step of 0.5, the
  // ceiling of -6.4 is -6 and the first line lies at -3.
  for (float x = std::ceil(lo.x / step) * step; x <= hi.x; x += step) {
    // Adding steps builds up rounding errors, so the axis is recognised by being within half a
    // step of 0, not by equality.
    engine::Gizmos::SetColor(std::fabs(x) < step / 2 ? kAxisColour : kGridColour);
    engine::Gizmos::DrawLine(lift(x, lo.y), lift(x, hi.y));
  }
  for (float y = std::ceil(lo.y / step) * step; y <= hi.y; y += step) {
    engine::Gizmos::SetColor(std::fabs(y) < step / 2 ? kAxisColour : kGridColour);
    engine::Gizmos::DrawLine(lift(lo.x, y), lift(hi.x, y));
  }
  // The paths: lines cut to the view, the selected one last and in its own colour.
  auto clip = [&](Vector3 a, Vector3 b, Vector3& ca, Vector3& cb) {
    float t0 = 0, t1 = 1;
    const Vector2 fa = m_View.Flat(a), fb = m_View.Flat(b);
    const float d[2] = {fb.x - fa.x, fb.y - fa.y};
    const float from[2] = {fa.x, fa.y}, mins[2] = {lo.x, lo.y}, maxs[2] = {hi.x, hi.y};
    for (int axis = 0; axis < 2; ++axis) {
      // Parallel to this pair of bounds the segment is wholly inside or outside, and dividing
      // would fail.
      if (d[axis] == 0) {
        if (from[axis] < mins[axis] || from[axis] > maxs[axis]) return false;
        continue;
      }
      float ta = (mins[axis] - from[axis]) / d[axis], tb = (maxs[axis] - from[axis]) / d[axis];
      // A segment running towards smaller values meets the upper bound first.
      if (ta > tb) std::swap(ta, tb);
      t0 = std::max(t0, ta);
      t1 = std::min(t1, tb);
      if (t0 > t1) return false;
    }
    ca = a + (b - a) * t0;
    cb = a + (b - a) * t1;
    return true;
  };
  auto drawPath = [&](const EditPath& p, engine::Color c) {
    engine::Gizmos::SetColor(c);
    for (size_t k = 1; k < p.points.size(); ++k) {
      Vector3 a, b;
      if (clip(p.points[k - 1].world, p.points[k].world, a, b)) engine::Gizmos::DrawLine(a, b);
    }
  };
  // Paths with their line switched off are still drawn, in a dull colour, though they have no
  // handles and cannot be picked.
  for (size_t i = 0; i < m_Model.paths.size(); ++i)
    if (int(i) != m_Path) drawPath(m_Model.paths[i], m_Model.paths[i].showLine ? kPathColour : kHiddenColour);
  if (EditPath* p = CurrentPath()) drawPath(*p, kSelectedColour);
  // Without a sprite the preview fish is an arrow.
  if (!m_Options.fish && m_Fish && m_Fish->activeSelf()) {
    EditPath* p = CurrentPath();
    Vector3 dir;
    Vector3 at = PreviewPosition(*p, m_PreviewTime, &dir);
    // The length comes to 28 pixels at whatever zoom.
    const float len = 28 / m_View.pixelsPerUnit;
    Vector2 fd = m_View.Flat(dir);
    // A leg along the view's depth flattens to zero length, which cannot be normalised.
    if (glm::length(fd) > 0) fd = glm::normalize(fd);
    dir = m_View.Lift(fd, 0);
    Vector3 side = m_View.Lift({-fd.y, fd.x}, 0);
    // The two rear corners lie behind and to either side of the preview position, which forms the
    // notch between them.
    Vector3 tip = at + dir * len, l = at - dir * (len * 0.6f) + side * (len * 0.5f),
            r = at - dir * (len * 0.6f) - side * (len * 0.5f);
    engine::Gizmos::SetColor(engine::Color{0.3f, 0.9f, 1, 1});
    engine::Gizmos::DrawLine(tip, l);
    engine::Gizmos::DrawLine(l, at);
    engine::Gizmos::DrawLine(at, r);
    engine::Gizmos::DrawLine(r, tip);
  }
}

void PathEditTool::OnGUI() {
  // Handles in screen pixels (the immediate mode counts from the top left).
  const float h = engine::App::Current()->Get<engine::Screen>().height();
  auto square = [&](Vector2 s, float size, engine::Color c) {
    if (!InView(s)) return;
    // Turns the square's centre, counted from the bottom, into a top left corner counted from the
    // top: at height 720, a centre at 700 and size 10 give 720 - 700 - 5 = 15.
    engine::GUI::DrawRect(Rect{s.x - size / 2, h - s.y - size / 2, size, size}, c);
  };
  for (size_t i = 0; i < m_Model.paths.size(); ++i) {
    const EditPath& p = m_Model.paths[i];
    const bool selected = int(i) == m_Path;
    if (!p.showLine && !selected) continue;
    for (size_t k = 0; k < p.points.size(); ++k) {
      Vector2 s = m_View.ToScreen(p.points[k].world);
      if (selected && int(k) == m_Point) {
        // The larger white square goes first, so it remains as a frame around the coloured one.
        square(s, 14, engine::Color::white());
        square(s, 8, kSelectedColour);
      } else if (selected) {
        // Green marks the selected path's first waypoint and so shows which way the path runs.
        square(s, 10, k == 0 ? engine::Color{0.3f, 0.9f, 0.4f, 1} : kSelectedColour);
      } else {
        square(s, 8, kPathColour);
      }
    }
    // The name stands above and to the right of the first waypoint and is left out when that one
    // is outside the view.
    if (!p.points.empty()) {
      Vector2 s = m_View.ToScreen(p.points.front().world);
      if (InView(s)) engine::GUI::Label(Rect{s.x + 8, h - s.y - 24, 80, 20}, p.name);
    }
  }
}

}  // namespace shoal
