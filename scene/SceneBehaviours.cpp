#include "scene/SceneBehaviours.h"

#include <cmath>
#include <cstdio>

#include "engine/core/App.h"
#include "engine/gui/GUI.h"
#include "engine/scene/SceneObject.h"

namespace shoal {

using engine::Vector3;

// ---- follow ----

void follow::Update() {
  engine::Node* self = node();
  if (engine::Node* f = follower.get()) {
    if (f->gameObject()->activeInHierarchy()) {
      bool chest = f->gameObject()->name().find("baoxiangyao") != std::string::npos;
      self->SetPosition(f->position() + Vector3(0, chest ? -1.348f : -0.348f, -0.18f));
    } else {
      self->SetPosition(Vector3(0, 9999, 0));
    }
    return;
  }
  self->SetPosition(Vector3(0, 9999, 0));
}

// ---- GameCameraCtrl ----

void GameCameraCtrl::Start() {
  if (engine::Node* t = Target.get()) {
    Vector3 d = t->position() - node()->position();
    X = d.x;
    Y = d.y;
    Z = d.z;
  }
}

void GameCameraCtrl::Update() {
  engine::Node* t = Target.get();
  if (!t) return;
  Vector3 target = t->position();
  float x = frozeX ? node()->position().x : target.x - X;
  node()->SetPosition(Vector3(x, target.y - Y, target.z - Z));
}

// ---- Rotate ----

void Rotate::Start() { angle = node()->eulerAngles(); }

void Rotate::Update() {
  angle.y += 100.0f * static_cast<float>(app().time().deltaTime);
  node()->SetEulerAngles(angle);
}

// ---- FPSDisplay ----

std::string FPSDisplay::Format(float dt) {
  // The formats round half away from zero.
  double ms = std::round(static_cast<double>(dt) * 1000.0 * 10.0) / 10.0;
  double fps = std::round(1.0 / static_cast<double>(dt));
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f ms (%.0f fps)", ms, fps);
  return buf;
}

void FPSDisplay::Update() {
  deltaTime += (static_cast<float>(app().time().deltaTime) - deltaTime) * 0.1f;
}

void FPSDisplay::OnGUI() {
  float now = static_cast<float>(app().time().time);
  if (now - lastTime > 1.0f && deltaTime > 0) {
    text = Format(deltaTime);
    lastTime = now;
  }
  engine::GUI::Box(engine::Rect{0, 100, 130, 30}, text);
}

// ---- ProgressBar ----

void ProgressBar::Awake() {
  if (engine::RectNode* r = loading.get()) {
    all = r->sizeDelta.x;
    height = r->sizeDelta.y;
    m_Measured = true;
  }
}

void ProgressBar::Update() {
  engine::RectNode* r = loading.get();
  if (!r) return;
  if (!m_Measured) Awake();  // the fill was assigned after creation
  r->sizeDelta = engine::Vector2(all * value, height);
  r->Relayout();
}

// ---- UICompatibility ----

namespace {
struct GestureSettings {
  bool uiCompatibility = false;
};
GestureSettings& Gestures() {
  engine::App* app = engine::App::Current();
  if (!app) throw std::logic_error("UICompatibility: no app on this thread");
  return app->Get<GestureSettings>();
}
}  // namespace

void UICompatibility::SetCompatibility(bool value) { Gestures().uiCompatibility = value; }
bool UICompatibility::GetCompatibility() { return Gestures().uiCompatibility; }

}  // namespace shoal
