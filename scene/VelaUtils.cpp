/*
 * Backs the static helpers that scripts call on scene objects: an id registry, node moves, ray
 * casts, screen placement, tweens and play-area tests. The registry and the debug rays are state
 * fetched through engine::CurrentState, while the other helpers work directly on the nodes,
 * camera, physics world or tweens they reach. Node arguments that are used go through Need first,
 * and bad input is reported by exceptions. World-space labels take one path: a world point goes
 * through the main camera to a canvas position, which is then set on a rect node.
 */
#include "scene/VelaUtils.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "engine/core/App.h"
#include "engine/input/Input.h"
#include "engine/input/Screen.h"
#include "engine/render/Camera.h"
#include "engine/render/Gizmos.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "scriptapi/PoolCache.h"

namespace shoal {

using engine::Quaternion;
using engine::Ref;

namespace {

// The registry `objs`: id -> object. It does not keep objects alive; a destroyed object's entry
// stays until it is disposed and reads as absent.
struct VelaUtilsState {
  std::unordered_map<int32_t, Ref<engine::SceneObject>> objs;
};

VelaUtilsState& State() {
  return engine::CurrentState<VelaUtilsState>("VelaUtils");
}

// Looked up again on each call, so a camera switch takes effect at once. Callers get a reference
// and need no null check; without a main camera the exception ends the helper.
engine::Camera& MainCamera() {
  engine::Camera* cam = engine::Camera::main();
  if (!cam) throw std::runtime_error("no main camera (an enabled camera tagged \"MainCamera\")");
  return *cam;
}

// Rays of DrawRay, drawn again every frame until they expire.
class DebugRays {
 public:
  explicit DebugRays(engine::App& app) : m_App(app) {
    // The hook captures `this`, so the object must stay at one address until the destructor
    // removes the hook.
    m_Hook = app.AddHook(engine::FramePhase::AfterTasks, [this] { Draw(); });
  }
  ~DebugRays() { m_App.RemoveHook(m_Hook); }
  // The expiry is an absolute time on the app's clock: a ray added at 10 s with duration 2 is
  // dropped once the clock has passed 12 s.
  void Add(const engine::Vector3& from, const engine::Vector3& to, float duration) {
    m_Rays.push_back({from, to, m_App.time().time + duration});
  }

 private:
  struct Line {
    engine::Vector3 from, to;
    double until;
  };
  void Draw() {
    double now = m_App.time().time;
    // The comparison is strict, so a ray of duration 0 is still drawn while the clock shows the
    // time at which it was added.
    std::erase_if(m_Rays, [now](const Line& l) { return l.until < now; });
    if (m_Rays.empty()) return;
    // The gizmo colour is shared drawing state, so it is put back for whoever draws next.
    engine::Color keep = engine::Gizmos::color();
    engine::Gizmos::SetColor(engine::Color(1, 0, 0, 1));
    for (const Line& l : m_Rays) engine::Gizmos::DrawLine(l.from, l.to);
    engine::Gizmos::SetColor(keep);
  }
  engine::App& m_App;
  engine::App::HookId m_Hook;
  std::vector<Line> m_Rays;
};

// The engine's vector normalisation: a vector too short to normalise gives zero.
engine::Vector3 Normalised(const engine::Vector3& v) {
  float m = glm::length(v);
  return m > 1e-5f ? v / m : engine::Vector3(0);
}

}  // namespace

// Added by GetGameObjectID to each object it registers, so that destroying the object also removes
// its registry entry.
void VelaUtilBehaviour::OnDestroy() {
  if (engine::SceneObject* o = gameObject()) VelaUtils::DisposeGameObject(o->GetInstanceID());
}

void VelaUtils::Missing(const char* what) {
  throw std::invalid_argument(std::string("no ") + what + " (nil)");
}

// ---- registry ----

int32_t VelaUtils::GetGameObjectID(SceneObject* obj) {
  Need(obj, "object");
  int32_t id = obj->GetInstanceID();
  auto& objs = State().objs;
  auto it = objs.find(id);
  // An id whose entry reads as null is registered afresh, just like an unknown one.
  if (it == objs.end() || !it->second) {
    // After an explicit DisposeGameObject the object still carries the behaviour, so registering
    // it again must not add a second one.
    if (!obj->GetComponent<VelaUtilBehaviour>()) obj->AddComponent<VelaUtilBehaviour>();
    objs[id] = obj;
  }
  return id;
}

// Uses Find instead of State() because this also runs from OnDestroy: with no current app or no
// registry there is nothing to erase, and the call does nothing. An unknown id is ignored as well.
void VelaUtils::DisposeGameObject(int32_t id) {
  if (engine::App* app = engine::App::Current())
    if (auto* s = app->Find<VelaUtilsState>()) s->objs.erase(id);
}

// Null means either that the id was never registered or that its object is gone; IsRegistered
// tells these apart, as it counts an entry whose object has been destroyed.
engine::SceneObject* VelaUtils::Lookup(int32_t id) {
  auto& objs = State().objs;
  auto it = objs.find(id);
  return it == objs.end() ? nullptr : it->second.get();
}

bool VelaUtils::IsRegistered(int32_t id) {
  return State().objs.count(id) != 0;
}
size_t VelaUtils::RegistrySize() {
  return State().objs.size();
}

// ---- node operations ----

void VelaUtils::Translate(Node* n, float x, float y, float z, int type) {
  // Only type 1 passes true; every other value behaves like 0.
  Need(n)->Translate(Vector3(x, y, z), type == 1);
}

void VelaUtils::LookAt(Node* n, float x, float y, float z) {
  Need(n)->LookAt(Vector3(x, y, z));
}

void VelaUtils::Rotate(Node* n, float x, float y, float z) {
  Need(n)->Rotate(Vector3(x, y, z), false);
}

void VelaUtils::SetLocalPosition(Node* n, float x, float y, float z) {
  Need(n)->SetLocalPosition({x, y, z});
}

void VelaUtils::SetPosition(Node* n, float x, float y, float z) {
  Need(n)->SetPosition({x, y, z});
}

void VelaUtils::SetEularAngles(Node* n, float x, float y, float z) {
  Need(n)->SetEulerAngles({x, y, z});
}

void VelaUtils::SetLocalEularAngles(Node* n, float x, float y, float z) {
  Need(n)->SetLocalEulerAngles({x, y, z});
}

void VelaUtils::SetAnchordPosition(RectNode* n, float x, float y, float z) {
  Need(n, "rect node")->SetAnchoredPosition3D({x, y, z});
}

engine::Vector3 VelaUtils::GetPosition(const Node* n) {
  return Need(n)->position();
}
engine::Vector3 VelaUtils::GetLocalPosition(const Node* n) {
  return Need(n)->localPosition();
}
engine::Vector3 VelaUtils::GetEulerAngles(const Node* n) {
  return Need(n)->eulerAngles();
}
engine::Vector3 VelaUtils::GetLocalEulerAngles(const Node* n) {
  return Need(n)->localEulerAngles();
}
engine::Vector3 VelaUtils::GetForward(const Node* n) {
  return Need(n)->forward();
}

// ---- node-only operations ----

void VelaUtils::SetPositionAndRotation(Node* trans, float x1, float x2, float x3, float q1, float q2,
                                       float q3, float q4) {
  Need(trans, "trans")->SetPosition({x1, x2, x3});
  // Callers pass q1 to q4, but the constructor takes q4 first. Keep this reordering, or scripts
  // get a different rotation.
  trans->SetRotation(Quaternion(q4, q1, q2, q3));
}

void VelaUtils::AddlocalEulerAngles(Node* trans, float z) {
  // The object expression is evaluated before the argument, so Need sees `trans` before its angles
  // are read.
  Need(trans, "trans")->SetLocalEulerAngles(trans->localEulerAngles() + Vector3(0, 0, z));
}

void VelaUtils::SetlocalScale(Node* trans, float x, float y, float z) {
  Need(trans, "trans")->SetLocalScale({x, y, z});
}

// Copies from the first node to the second: trans2 moves and trans1 stays where it is.
void VelaUtils::SetPos(Node* trans1, Node* trans2) {
  Need(trans2, "trans2")->SetPosition(Need(trans1, "trans1")->position());
}

void VelaUtils::SetPosZero(Node* trans) {
  Need(trans, "trans")->SetLocalPosition({0, 0, 0});
}

void VelaUtils::SetPos9999(Node* trans) {
  Need(trans, "trans")->SetLocalPosition({0, 9999, 0});
}

float VelaUtils::GetDistance(Node* trans1, Node* trans2) {
  return glm::distance(Need(trans1, "trans1")->position(), Need(trans2, "trans2")->position());
}

// ---- vectors ----

float VelaUtils::Distance(float x1, float y1, float z1, float x2, float y2, float z2) {
  return glm::distance(Vector3(x1, y1, z1), Vector3(x2, y2, z2));
}

engine::Vector3 VelaUtils::GetNormalized(float x, float y, float z) {
  return Normalised({x, y, z});
}

engine::Vector3 VelaUtils::Reflect(float x1, float y1, float z1, float x2, float y2, float z2) {
  Vector3 d(x1, y1, z1), n(x2, y2, z2);
  // The normal must have unit length, as it is not normalised here. With d = (1, -1, 0) and n =
  // (0, 1, 0) the dot product is -1, which gives (1, 1, 0).
  return d - 2.0f * glm::dot(d, n) * n;
}

// The angle in degrees between the world x axis and the direction from the second point to the
// first. It is unsigned, 0 to 180: from the origin, both (0, 0, 1) and (0, 0, -1) give 90.
// Coinciding points give 0.
float VelaUtils::Vector3_Angle(float x, float y, float z, float x1, float y1, float z1) {
  Vector3 from(1, 0, 0), to(x - x1, y - y1, z - z1);
  float denom = std::sqrt(glm::dot(from, from) * glm::dot(to, to));
  if (denom < 1e-15f) return 0;
  // Rounding can push the quotient just past 1, where acos would return NaN.
  float dot = std::clamp(glm::dot(from, to) / denom, -1.0f, 1.0f);
  return std::acos(dot) * 57.29578f;
}

engine::Quaternion VelaUtils::GetEurle(float x, float y, float z) {
  return engine::QuaternionFromEuler({x, y, z});
}

engine::Vector3 VelaUtils::WorldToViewportPoint(float x, float y, float z) {
  return MainCamera().WorldToViewportPoint({x, y, z});
}

// ---- layers and casts ----

int32_t VelaUtils::GetMask(const std::vector<std::string>& layerNames) {
  uint32_t mask = 0;
  // Names without a layer are skipped, so a list with no known name gives mask 0. Layers 0 and 3
  // together give 1 + 8 = 9.
  for (const std::string& n : layerNames)
    if (int layer = engine::LayerMask::NameToLayer(n); layer >= 0) mask |= 1u << layer;
  return static_cast<int32_t>(mask);
}

std::vector<engine::RaycastHit> VelaUtils::RaycastAll(float ox, float oy, float oz, float dx, float dy,
                                                      float dz, float maxDistance, int32_t layer) {
  return engine::Physics::world().RaycastAll(engine::Ray({ox, oy, oz}, {dx, dy, dz}), maxDistance, layer);
}

bool VelaUtils::Raycast(float ox, float oy, float oz, float dx, float dy, float dz, float maxDis,
                        engine::RaycastHit& hitInfo) {
  // Cleared first so that a miss does not leave the caller with the hit of an earlier cast.
  hitInfo = {};
  return engine::Physics::Raycast(engine::Ray({ox, oy, oz}, {dx, dy, dz}), maxDis,
                                  engine::LayerMask::kDefaultRaycastLayers, hitInfo);
}

std::vector<engine::RaycastHit> VelaUtils::SphereCastAll(float ox, float oy, float oz, float radus, float dx,
                                                         float dy, float dz, float maxDistance,
                                                         int32_t layer) {
  return engine::Physics::SphereCastAll(engine::Ray({ox, oy, oz}, {dx, dy, dz}), radus, maxDistance, layer);
}

engine::Ray VelaUtils::ScreenPointToRay(float x, float y, float z) {
  return MainCamera().ScreenPointToRay({x, y, z});
}

void VelaUtils::DrawRay(float ox, float oy, float oz, float dx, float dy, float dz, float duration) {
  Vector3 o(ox, oy, oz);
  // The direction is used as an offset and not normalised, so its length is the length of the
  // drawn line.
  engine::CurrentState<DebugRays>("VelaUtils.DrawRay").Add(o, o + Vector3(dx, dy, dz), duration);
}

engine::Vector3 VelaUtils::Press(Node*) {
  // The mouse, or on a touch screen the first finger on it.
  const engine::Input& input = engine::Input::Current();
  engine::Vector2 pointer = input.touchCount() > 0 ? input.touches().front().position : input.mousePosition();
  engine::Ray ray = MainCamera().ScreenPointToRay({pointer.x, pointer.y, 0});
  engine::RaycastHit hit;
  // Only the "Ground" layer is tested, up to a distance of 1000. A miss returns the zero vector,
  // which is also what a hit exactly at the origin gives.
  if (engine::Physics::Raycast(ray, 1000, GetMask({"Ground"}), hit)) return hit.point;
  return {0, 0, 0};
}

// ---- screen-space placement and labels ----

engine::Vector3 VelaUtils::CanvasPosition(const Vector3& world) {
  Vector3 v = MainCamera().WorldToViewportPoint(world);
  engine::Screen& screen = engine::Screen::Current();
  if (screen.width() <= 0) throw std::runtime_error("the screen has no width");
  // The canvas is taken as 720 wide, with its height following the screen's proportions. A 1080 x
  // 1920 screen gives 1920 * 720 / 1080 = 1280, so the viewport centre maps to (360, 640).
  // Multiplying before the integer division matters: 1920 / 1080 alone would truncate to 1.
  int h = (screen.height() * 720) / screen.width();
  return {v.x * 720, v.y * static_cast<float>(h), 0};
}

namespace {
engine::RectNode* AsRect(engine::Node* n, const char* what) {
  auto* r = dynamic_cast<engine::RectNode*>(VelaUtils::Need(n, what));
  if (!r)
    throw std::invalid_argument(std::string(what) + " \"" + n->name() + "\" is not a user-interface element");
  return r;
}
}  // namespace

void VelaUtils::SetDesPos(Node* trans, Node* Text, float y) {
  // The offset is in world units and is added before projection, so its size on screen depends on
  // the camera.
  Vector3 p = Need(trans, "trans")->position() + Vector3(0, y, 0);
  AsRect(Text, "Text")->SetAnchoredPosition3D(CanvasPosition(p));
}

void VelaUtils::SetQipaoDesPos(Node* trans, Node* qipao, float x, float y, float z) {
  Vector3 p = Need(trans, "trans")->position() + Vector3(x, y, z);
  AsRect(qipao, "qipao")->SetAnchoredPosition3D(CanvasPosition(p));
}

void VelaUtils::ShowText(Node* trans1, Node* trans2, float y, float _gold) {
  // The amount, the position and the parent are all checked before a label is taken from the pool,
  // so a bad argument does not leave a label taken and unused.
  std::string amount = GoldNumberText(_gold);
  Vector3 at = CanvasPosition(Need(trans1, "trans1")->position() + Vector3(0, y, 0));
  Need(trans2, "trans2");
  SceneObject* label = PoolCache::Instance()->GetCacheByName("EffectPrefabs/JinbiText", 1.5f);
  if (!label) return;  // the pool has logged why
  label->node()->SetParent(trans2, true);
  // Set after SetParent, because an anchored position is relative to the parent.
  if (engine::RectNode* r = label->rectNode()) r->SetAnchoredPosition3D(at);
  engine::Text* text = label->GetComponent<engine::Text>();
  if (!text) text = label->GetComponentInChildren<engine::Text>(true);
  if (text) text->SetText("+" + amount);
  // Up to 1.3 and back to 1, both with the default ease; the label is held weakly by the tweens.
  engine::Node* n = label->node();
  engine::Ref<engine::Node> ref(n);
  engine::tween::DOScale(n, Vector3(1.3f), 0.3f)->OnComplete([ref] {
    if (engine::Node* l = ref.get()) engine::tween::DOScale(l, Vector3(1), 0.2f);
  });
}

// ---- tweened motion and colour ----

engine::TweenPtr VelaUtils::DoMove(Node* trans, float x, float y, float z, float delay, SceneCallback<> fn,
                                   int ease) {
  // `delay` is the length of the move, not a wait before it: it goes in the same place where
  // PosIn4 passes distance / speed.
  auto t = engine::tween::DOMove(Need(trans, "trans"), {x, y, z}, delay);
  t->SetEase(engine::EaseFromCode(ease));
  if (fn) t->OnComplete(std::move(fn));
  return t;
}

engine::TweenPtr VelaUtils::DoMoveInQuart(Node* trans, float x, float y, float z, float delay) {
  // The ease travels as an int through DoMove, so EaseFromCode must map the enum's own value back
  // to InQuart.
  return DoMove(trans, x, y, z, delay, nullptr, static_cast<int>(engine::Ease::InQuart));
}

engine::TweenPtr VelaUtils::PosIn4(float x, float y, float z, float speed, Node* trans, SceneCallback<> fn) {
  Need(trans, "trans");
  if (!fn) throw std::invalid_argument("PosIn4 needs a function to call on arrival");
  // The shift comes before the distance is measured, so the duration covers the path from the
  // shifted position. Both argument checks come earlier still, so a rejected call leaves the node
  // unmoved.
  trans->Translate(Vector3(0, 0, -0.3f), true);
  // Tweens already running on the node are stopped so that they do not pull against the new one.
  engine::tween::Kill(trans, false);
  Vector3 target(x, y, z);
  float d = glm::distance(target, trans->position());
  auto t = engine::tween::DOMove(trans, target, d / speed);
  // Linear easing keeps the speed constant: a distance of 10 at speed 5 takes 2 seconds.
  t->SetEase(engine::Ease::Linear);
  t->OnComplete(std::move(fn));
  return t;
}

// Travel time from where the node is now. PosIn4 shifts the node before measuring, so its duration
// can differ from this one.
float VelaUtils::gettime(float x, float y, float z, Node* trans, float speed) {
  return glm::distance(Vector3(x, y, z), Need(trans, "trans")->position()) / speed;
}

engine::TweenPtr VelaUtils::DOLocalRotate(Node* trans, float x, float y, float z, float duration, int mode) {
  // Checked before the cast, so that no value outside 0..3 reaches the tween as a RotateMode.
  if (mode < 0 || mode > 3)
    throw std::invalid_argument("rotate mode " + std::to_string(mode) + " is not 0..3");
  return engine::tween::DOLocalRotate(Need(trans, "trans"), {x, y, z}, duration,
                                      static_cast<engine::RotateMode>(mode));
}

void VelaUtils::SetSpriteColor(engine::SpriteRenderer* sprite, float r, float g, float b, float a) {
  Need(sprite, "sprite renderer")->color = engine::Color(r, g, b, a);
}

// A new call kills the tweens on the sprite, so a repeated hit restarts the flash instead of
// overlapping it. The flash lasts 3 * 0.3 = 0.9 seconds and ends on white, whatever colour the
// sprite had before.
void VelaUtils::HurtColor(engine::SpriteRenderer* sprite) {
  const engine::Color red(1, 0, 0, 1), white(1, 1, 1, 1);
  Need(sprite, "sprite renderer")->color = red;
  engine::tween::Kill(sprite, false);
  engine::Ref<engine::SpriteRenderer> ref(sprite);
  // Three times from red to white; each repetition starts again from red.
  engine::tween::To<engine::Color>(
      sprite, [ref] { return ref ? ref->color : engine::Color(1, 1, 1, 1); },
      [ref](const engine::Color& c) {
        if (ref) ref->color = c;
      },
      white, 0.3f)
      ->SetLoops(3, engine::LoopType::Restart);
}

// ---- play-area tests ----

bool VelaUtils::PosIn1(const Node* n) {
  Vector3 p = Need(n)->position();
  // Bounded on the left only; PosIn2 is the mirror image, bounded on the right. The comparison in
  // double matters at the edge: the float nearest to -2.8 is about -2.79999995, so it counts as
  // inside, while a float comparison would reject it. The z limits themselves are outside.
  return static_cast<double>(p.x) > -2.8 && p.z > 2.0f && p.z < 16.5f;
}

bool VelaUtils::PosIn2(const Node* n) {
  Vector3 p = Need(n)->position();
  return static_cast<double>(p.x) < 2.8 && p.z > 2.0f && p.z < 16.5f;
}

bool VelaUtils::PosIn3(const Node* n) {
  return PosIn2(n);
}

bool VelaUtils::WithInRange(const Node* n) {
  double x = Need(n)->position().x;
  return x > -3.6 && x < 3.6;
}

bool VelaUtils::compz(float z, const Node* trans1) {
  float a = Need(trans1, "trans1")->position().z;
  float b = MainCamera().node()->position().z + 19.9f;
  return z > a ? z < b : z > b;
}

// ---- user interface ----

std::string VelaUtils::currentSelectedGameObject() {
  engine::App* app = engine::App::Current();
  if (!app) return "";
  // No app, no event system and no selection all give an empty string.
  auto* es = app->Find<engine::EventSystem>();
  SceneObject* o = es ? es->currentSelectedGameObject() : nullptr;
  return o ? o->name() : "";
}

// ---- ShowText's number ----

std::string VelaUtils::GoldNumberText(float gold) {
  // Infinity and NaN print as letters, which the loop below would skip, turning them into "0".
  if (!std::isfinite(gold)) throw std::invalid_argument("the gold amount is not a finite number");
  char buf[48];
  // Seven significant digits, with an exponent for large and very small values: 12345678 prints as
  // "1.234568E+07". The rest of the method rewrites that as a plain decimal.
  std::snprintf(buf, sizeof buf, "%.7G", static_cast<double>(gold));
  // Digits of the mantissa and where the decimal point falls after applying the exponent.
  std::string text(buf), digits;
  bool negative = false;
  int point = -1;
  long exponent = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '-') {
      negative = true;
    } else if (c == '.') {
      point = static_cast<int>(digits.size());
    } else if (c >= '0' && c <= '9') {
      digits += c;
    } else if (c == 'E') {
      exponent = std::strtol(text.c_str() + i + 1, nullptr, 10);
      break;
    }
  }
  if (point < 0) point = static_cast<int>(digits.size());
  // `point` counts the digits before the decimal point and may become negative or exceed the digit
  // count. "1.234568E+07" gives 1 + 7 = 8 with seven digits.
  point += static_cast<int>(exponent);
  // Leading zeros of the integer part go; so do zeros after the last significant fraction digit.
  size_t lead = 0;
  // Stopping at point 0 keeps the zeros of the fraction: "0.05" starts as digits "005" with point
  // 1 and ends as "05" with point 0.
  while (lead < digits.size() && digits[lead] == '0' && point > 0) {
    ++lead;
    --point;
  }
  digits.erase(0, lead);
  std::string out;
  // Three cases: "1E-05" has point -4 and becomes 0.00001; seven digits with point 8 get one zero
  // appended, giving 12345680; "125" with point 2 is split into 12.5.
  if (point <= 0) {
    out = "0." + std::string(static_cast<size_t>(-point), '0') + digits;
  } else if (static_cast<size_t>(point) >= digits.size()) {
    out = digits + std::string(static_cast<size_t>(point) - digits.size(), '0');
  } else {
    out = digits.substr(0, static_cast<size_t>(point)) + "." + digits.substr(static_cast<size_t>(point));
  }
  // Zeros are trimmed only when there is a decimal point, or 100 would shrink to 1. A zero amount
  // arrives here as "0." and leaves as "0".
  if (out.find('.') != std::string::npos) {
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
  }
  if (out.empty()) out = "0";
  if (out == "0") negative = false;  // a decimal has no negative zero
  return negative ? "-" + out : out;
}

}  // namespace shoal
