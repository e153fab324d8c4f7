#pragma once
// Editor drawing in world space: lines, wire spheres and wire boxes in a colour, for the path tools and
// the collider editor. Calls made during a frame (before its drawing) are recorded; the renderer draws
// them after the scene's user interface, then they become lastFrame(), which headless tests read.
// One recorder per App: App::Get<GizmoRecorder>(); Gizmos is the static face of it.
#include <vector>

#include "engine/core/App.h"
#include "engine/core/Color.h"
#include "engine/scene/Node.h"

namespace engine {

struct GizmoCommand {
  enum Kind { Line, WireSphere, WireCube } kind;
  Vector3 a{0, 0, 0};  // line: from; sphere and cube: centre
  Vector3 b{0, 0, 0};  // line: to; cube: size
  float radius = 0;    // sphere
  Color color = Color::white();
};

class GizmoRecorder {
 public:
  explicit GizmoRecorder(App& app);
  ~GizmoRecorder();

  // This frame's calls so far, and the last drawn frame's.
  const std::vector<GizmoCommand>& current() const { return m_Current; }
  const std::vector<GizmoCommand>& lastFrame() const { return m_Last; }
  void Add(GizmoCommand c) { m_Current.push_back(c); }
  Color color = Color::white();
  // Off: calls are dropped (a release run draws no editor lines).
  bool enabled = true;

 private:
  void EndFrame();
  App& m_App;
  App::HookId m_Hook;
  std::vector<GizmoCommand> m_Current, m_Last;
};

class Gizmos {
 public:
  static Color color();
  static void SetColor(Color c);
  static void DrawLine(const Vector3& from, const Vector3& to);
  static void DrawWireSphere(const Vector3& center, float radius);
  static void DrawWireCube(const Vector3& center, const Vector3& size);
};

}  // namespace engine
