#pragma once
// Scene helpers for scripts: move, turn, measure and probe scene objects with plain numbers, so the
// scripts create no vector or rotation values of their own. Objects are addressed by node, by scene
// object, or by the id that GetGameObjectID registers; an id that is not registered (or whose object
// is gone) makes setters do nothing and getters give zeros.
//
// The play-area tests compare exactly as the game was tuned: the x thresholds in double precision
// against the float coordinate, the z thresholds in single precision, every comparison strict.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/Object.h"
#include "engine/physics/Physics.h"
#include "engine/scene/Component.h"
#include "engine/scene/Node.h"
#include "engine/tween/Tween.h"
#include "scene/SceneCallbacks.h"

namespace engine {
class App;
class SpriteRenderer;
}  // namespace engine

namespace shoal {

// Attached to every registered object; takes the object's id out of the registry when it goes.
class VelaUtilBehaviour final : public engine::Component {
 public:
  const char* TypeName() const override { return "VelaUtilBehaviour"; }
  bool WantsFrameCalls() const override { return false; }
  void OnDestroy() override;
};

class VelaUtils {
 public:
  using Vector3 = engine::Vector3;
  using Node = engine::Node;
  using RectNode = engine::RectNode;
  using SceneObject = engine::SceneObject;

  // ---- registry ----
  // The object's instance id; registers it (adding a VelaUtilBehaviour) the first time.
  static int32_t GetGameObjectID(SceneObject* obj);
  static void DisposeGameObject(int32_t id);
  // The registered live object, else null.
  static SceneObject* Lookup(int32_t id);
  static bool IsRegistered(int32_t id);
  static size_t RegistrySize();

  // ---- node operations (a null node is an error; the id forms resolve through Lookup) ----
  // `type` 1 moves along the world axes, anything else along the node's own.
  static void Translate(Node* n, float x, float y, float z, int type);
  static void LookAt(Node* n, float x, float y, float z);
  static void Rotate(Node* n, float x, float y, float z);
  static void SetLocalPosition(Node* n, float x, float y, float z);
  static void SetPosition(Node* n, float x, float y, float z);
  static void SetEularAngles(Node* n, float x, float y, float z);
  static void SetLocalEularAngles(Node* n, float x, float y, float z);
  static void SetAnchordPosition(RectNode* n, float x, float y, float z);
  static Vector3 GetPosition(const Node* n);
  static Vector3 GetLocalPosition(const Node* n);
  static Vector3 GetEulerAngles(const Node* n);
  static Vector3 GetLocalEulerAngles(const Node* n);
  static Vector3 GetForward(const Node* n);

  // ---- node-only operations ----
  static void SetPositionAndRotation(Node* trans, float x1, float x2, float x3, float q1, float q2, float q3,
                                     float q4);
  static void AddlocalEulerAngles(Node* trans, float z);
  static void SetlocalScale(Node* trans, float x, float y, float z);
  static void SetPos(Node* trans1, Node* trans2);
  static void SetPosZero(Node* trans);
  static void SetPos9999(Node* trans);
  static float GetDistance(Node* trans1, Node* trans2);

  // ---- vectors ----
  static float Distance(float x1, float y1, float z1, float x2, float y2, float z2);
  static Vector3 GetNormalized(float x, float y, float z);
  static Vector3 Reflect(float x1, float y1, float z1, float x2, float y2, float z2);
  static float Vector3_Angle(float x, float y, float z, float x1, float y1, float z1);
  static engine::Quaternion GetEurle(float x, float y, float z);

  // The main camera's viewport point of a world point; throws std::runtime_error without a main camera.
  static Vector3 WorldToViewportPoint(float x, float y, float z);

  // ---- layers and casts ----
  static int32_t GetMask(const std::vector<std::string>& layerNames);
  static std::vector<engine::RaycastHit> RaycastAll(float ox, float oy, float oz, float dx, float dy,
                                                    float dz, float maxDistance, int32_t layer);
  static bool Raycast(float ox, float oy, float oz, float dx, float dy, float dz, float maxDis,
                      engine::RaycastHit& hitInfo);
  static std::vector<engine::RaycastHit> SphereCastAll(float ox, float oy, float oz, float radus, float dx,
                                                       float dy, float dz, float maxDistance, int32_t layer);
  static engine::Ray ScreenPointToRay(float x, float y, float z);
  // A red line along the ray (its direction's length) in the development drawing for `duration` s.
  static void DrawRay(float ox, float oy, float oz, float dx, float dy, float dz, float duration);
  // The point on the layer "Ground" under the pointer; zeros when nothing is hit.
  static Vector3 Press(Node* trans);

  // ---- screen-space placement and labels ----
  // Anchored position on the 720-unit-wide canvas over a world point: (v.x * 720, v.y * h, 0) with
  // v the viewport point and h = screen height * 720 / screen width in integer arithmetic.
  static Vector3 CanvasPosition(const Vector3& world);
  static void SetDesPos(Node* trans, Node* Text, float y);
  static void SetQipaoDesPos(Node* trans, Node* qipao, float x, float y, float z);
  // The floating gold label "+<amount>" over trans1 in the layer trans2, from the pool for 1.5 s.
  static void ShowText(Node* trans1, Node* trans2, float y, float _gold);

  // ---- tweened motion and colour ----
  static engine::TweenPtr DoMove(Node* trans, float x, float y, float z, float delay, SceneCallback<> fn,
                                 int ease);
  static engine::TweenPtr DoMoveInQuart(Node* trans, float x, float y, float z, float delay);
  static engine::TweenPtr PosIn4(float x, float y, float z, float speed, Node* trans, SceneCallback<> fn);
  static float gettime(float x, float y, float z, Node* trans, float speed);
  static engine::TweenPtr DOLocalRotate(Node* trans, float x, float y, float z, float duration, int mode);
  static void SetSpriteColor(engine::SpriteRenderer* sprite, float r, float g, float b, float a);
  static void HurtColor(engine::SpriteRenderer* sprite);

  // ---- play-area tests ----
  static bool PosIn1(const Node* n);
  static bool PosIn2(const Node* n);
  static bool PosIn3(const Node* n);
  static bool WithInRange(const Node* n);
  // True when z lies between trans1's world z and the main camera's world z + 19.9 (either order).
  static bool compz(float z, const Node* trans1);

  // ---- user interface ----
  // Name of the object the event system holds as selected; "" when none.
  static std::string currentSelectedGameObject();

  // ---- ShowText's number ----
  // `_gold` in the float's general format with at most 7 significant digits, re-read as a decimal
  // and written without an exponent: 1500 -> "1500", 0.5 -> "0.5", 12345678 -> "12345680".
  static std::string GoldNumberText(float gold);

  // Throws std::invalid_argument naming `what` when `n` is null.
  template <class T>
  static T* Need(T* n, const char* what = "node") {
    if (!n) Missing(what);
    return n;
  }

 private:
  [[noreturn]] static void Missing(const char* what);
};

}  // namespace shoal
