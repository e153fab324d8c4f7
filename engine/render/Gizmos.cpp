/*
 * Records gizmo calls for the current app's recorder and hands them over at the end of each frame.
 * The static Gizmos calls build a command, which Add stamps with the recorder's current colour and
 * stores.
 */
#include "engine/render/Gizmos.h"

#include <stdexcept>

namespace engine {

GizmoRecorder::GizmoRecorder(App& app) : m_App(app) {
  // Frame end: the renderer (a Render hook) has drawn this frame's calls by then.
  m_Hook = app.AddHook(FramePhase::FrameEnd, [this] { EndFrame(); });
}

GizmoRecorder::~GizmoRecorder() {
  m_App.RemoveHook(m_Hook);
}

void GizmoRecorder::EndFrame() {
  // Swapping before clearing keeps the finished frame readable and reuses the older frame's
  // storage.
  m_Last.swap(m_Current);
  m_Current.clear();
  color = Color::white();
}

namespace {
GizmoRecorder& Rec() {
  return CurrentState<GizmoRecorder>("Gizmos");
}
void Add(GizmoCommand c) {
  GizmoRecorder& r = Rec();
  if (!r.enabled) return;
  // The colour is fixed at the time of the call, so a later SetColor leaves recorded commands
  // unchanged.
  c.color = r.color;
  r.Add(c);
}
}  // namespace

Color Gizmos::color() {
  return Rec().color;
}
void Gizmos::SetColor(Color c) {
  Rec().color = c;
}
void Gizmos::DrawLine(const Vector3& from, const Vector3& to) {
  Add({GizmoCommand::Line, from, to});
}
void Gizmos::DrawWireSphere(const Vector3& center, float radius) {
  Add({GizmoCommand::WireSphere, center, {0, 0, 0}, radius});
}
void Gizmos::DrawWireCube(const Vector3& center, const Vector3& size) {
  Add({GizmoCommand::WireCube, center, size});
}

}  // namespace engine
