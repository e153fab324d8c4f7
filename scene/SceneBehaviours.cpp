/*
 * Per-frame behaviours for scene objects: they read references and fields each frame and write a
 * position, rotation, size, texture or text back through the engine. Several take a baseline first
 * in Start or Awake, such as the camera offset, the starting angles, the full bar width or the
 * chosen shadow texture, and Update then works from that baseline. Node, camera and renderer
 * references are fetched with get() and tested, because they can be unset or gone.
 */
#include "scene/SceneBehaviours.h"

#include <cmath>
#include <cstdio>

#include "engine/assets/Texture2D.h"
#include "engine/core/App.h"
#include "engine/gui/GUI.h"
#include "engine/render/Camera.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/VirtualJoystick.h"
#include "scriptapi/PoolCache.h"

namespace shoal {

using engine::Vector3;

namespace {
// Returned by reference, so the setter below changes the shared settings object itself.
engine::GestureSettings& Gestures() {
  return engine::CurrentState<engine::GestureSettings>("UICompatibility");
}
}  // namespace

// ---- follow ----

void follow::Update() {
  engine::Node* self = node();
  if (engine::Node* f = follower.get()) {
    if (f->gameObject()->activeInHierarchy()) {
      bool chest = f->gameObject()->name().find("baoxiangyao") != std::string::npos;
      // With the follower at y 2, this object sits at 0.652 when the follower's name contains
      // "baoxiangyao" and at 1.652 otherwise.
      self->SetPosition(f->position() + Vector3(0, chest ? -1.348f : -0.348f, -0.18f));
    } else {
      self->SetPosition(Vector3(0, 9999, 0));
    }
    return;
  }
  if (gameObject()->name().find("Cloud") != std::string::npos) {
    // Return at once: after the hand-over the pool manages this object, so it must not be parked
    // as well.
    PoolCache::Instance()->RealseObj("Enemy/Cloud", gameObject());
    return;
  }
  self->SetPosition(Vector3(0, 9999, 0));
}

// ---- spriteshadow, spriteshadowEnemy, BackgroundScroller ----

namespace {
// Starts with one empty part, so [0] is valid even for empty text; "a//b" gives "a", "" and "b".
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (c == separator)
      parts.emplace_back();
    else
      parts.back() += c;
  }
  return parts;
}
}  // namespace

void spriteshadow::Update() {
  if (auto* r = GetComponent<engine::SpriteRenderer>()) r->material.mainTexture = t;
}

void spriteshadowEnemy::Start() {
  engine::Node* parent = node()->parent();
  engine::Node* grandparent = parent ? parent->parent() : nullptr;
  if (!grandparent) {
    app().log().Error("spriteshadowEnemy on \"" + gameObject()->name() +
                      "\": the object has no grandparent (the enemy)");
    return;
  }
  // "Enemy/Bat(Clone)" gives nameSplit[0] "Enemy/Bat" and name {"Enemy", "Bat"}, so the texture
  // looked for is "Bat".
  nameSplit = Split(grandparent->gameObject()->name(), '(');
  name = Split(nameSplit[0], '/');
  if (showTex.empty()) return;
  if (name.size() < 2) {
    app().log().Error("spriteshadowEnemy: the enemy's name \"" + grandparent->gameObject()->name() +
                      "\" has no \"/\" before any \"(\"");
    return;
  }
  // Null entries are skipped, and the loop runs on after a match, so the last texture of that name
  // wins.
  for (auto& tex : showTex)
    if (tex && tex->name() == name[1]) {
      if (engine::Camera* cam = ca.get()) cam->targetTexture = tex;
      tt = tex;
    }
}

void spriteshadowEnemy::Update() {
  // Written again each frame so that a turning parent does not carry g1 along.
  if (engine::Node* g = g1.get()) g->SetRotation(q);
  if (auto* r = GetComponent<engine::SpriteRenderer>()) r->material.mainTexture = tt;
}

engine::Material* BackgroundScroller::material() const {
  engine::SpriteRenderer* r = m_Renderer.get();
  return r ? &r->material : nullptr;
}

void BackgroundScroller::Awake() {
  m_Renderer = GetComponent<engine::SpriteRenderer>();
}

void BackgroundScroller::Update() {
  if (!m_Renderer) Awake();  // a renderer added after this component
  if (engine::Material* m = material())
    m->mainTextureOffset += scrollVelocity * static_cast<float>(app().time().deltaTime);
}

// ---- GameCameraCtrl ----

void GameCameraCtrl::Start() {
  // The offset is target minus camera: target y 5 and camera y 2 give Y 3, which Update subtracts
  // again.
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

void Rotate::Start() {
  angle = node()->eulerAngles();
}

void Rotate::Update() {
  // The angles accumulate in the field, not read back from the node; a 0.02 s frame adds 2
  // degrees.
  angle.y += 100.0f * static_cast<float>(app().time().deltaTime);
  node()->SetEulerAngles(angle);
}

// ---- FPSDisplay ----

std::string FPSDisplay::Format(float dt) {
  // The formats round half away from zero.
  double ms = std::round(static_cast<double>(dt) * 1000.0 * 10.0) / 10.0;
  // A dt of 0.0167 gives "16.7 ms (60 fps)"; dt must not be zero.
  double fps = std::round(1.0 / static_cast<double>(dt));
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f ms (%.0f fps)", ms, fps);
  return buf;
}

void FPSDisplay::Update() {
  // Moves a tenth of the way to the newest frame time: from 0, two 0.02 s frames give 0.002, then
  // 0.0038.
  deltaTime += (static_cast<float>(app().time().deltaTime) - deltaTime) * 0.1f;
}

void FPSDisplay::OnGUI() {
  float now = static_cast<float>(app().time().time);
  // The deltaTime test keeps Format from dividing by zero before the first Update.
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
  // Measured once, before the width is first overwritten; measuring later would take the shortened
  // fill for the full width.
  if (!m_Measured) Awake();  // the fill was assigned after creation
  r->sizeDelta = engine::Vector2(all * value, height);
  r->Relayout();
}

// ---- UICompatibility ----

void UICompatibility::SetCompatibility(bool value) {
  Gestures().uiCompatibility = value;
}
bool UICompatibility::GetCompatibility() {
  return Gestures().uiCompatibility;
}

}  // namespace shoal
