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

namespace engine {
class App;
}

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

  // ---- layers and casts ----
  static int32_t GetMask(const std::vector<std::string>& layerNames);
  static std::vector<engine::RaycastHit> RaycastAll(float ox, float oy, float oz, float dx, float dy, float dz,
                                                    float maxDistance, int32_t layer);
  static bool Raycast(float ox, float oy, float oz, float dx, float dy, float dz, float maxDis,
                      engine::RaycastHit& hitInfo);

  // ---- play-area tests ----
  static bool PosIn1(const Node* n);
  static bool PosIn2(const Node* n);
  static bool PosIn3(const Node* n);
  static bool WithInRange(const Node* n);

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
