#pragma once
// Position, rotation and scale of a scene object in the hierarchy. Axes are left-handed (x right,
// y up, z forward); Euler angles are degrees applied z, then x, then y.
#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/scene/Component.h"
#include "engine/scene/SceneObject.h"

namespace engine {

using Vector2 = glm::vec2;
using Vector3 = glm::vec3;
using Vector4 = glm::vec4;
using Quaternion = glm::quat;

Quaternion QuaternionFromEuler(const Vector3& degrees);
// Angles in [0, 360).
Vector3 EulerFromQuaternion(const Quaternion& q);

class Node : public Component {
 public:
  const char* TypeName() const override { return "Node"; }
  bool WantsFrameCalls() const override { return false; }

  Node* parent() const { return m_Parent; }
  const std::vector<Node*>& children() const { return m_Children; }
  int childCount() const { return static_cast<int>(m_Children.size()); }
  Node* GetChild(int index) const;
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsFirstSibling() { SetSiblingIndex(0); }
  void SetAsLastSibling();
  // Changes the parent; with worldPositionStays the world position, rotation and scale are kept.
  void SetParent(Node* parent, bool worldPositionStays = true);
  Node* root();
  // A child by name, or a descendant by path of names ("bg/bar").
  Node* Find(std::string_view path) const;
  bool IsChildOf(const Node* other) const;

  const Vector3& localPosition() const { return m_LocalPosition; }
  virtual void SetLocalPosition(const Vector3& p) { m_LocalPosition = p; }
  const Quaternion& localRotation() const { return m_LocalRotation; }
  void SetLocalRotation(const Quaternion& q) { m_LocalRotation = glm::normalize(q); }
  const Vector3& localScale() const { return m_LocalScale; }
  void SetLocalScale(const Vector3& s) { m_LocalScale = s; }
  Vector3 localEulerAngles() const { return EulerFromQuaternion(m_LocalRotation); }
  void SetLocalEulerAngles(const Vector3& degrees) { SetLocalRotation(QuaternionFromEuler(degrees)); }

  Vector3 position() const;
  void SetPosition(const Vector3& world);
  Quaternion rotation() const;
  void SetRotation(const Quaternion& world);
  Vector3 eulerAngles() const { return EulerFromQuaternion(rotation()); }
  void SetEulerAngles(const Vector3& degrees) { SetRotation(QuaternionFromEuler(degrees)); }
  Vector3 lossyScale() const;

  glm::mat4 localToWorldMatrix() const;
  glm::mat4 worldToLocalMatrix() const { return glm::inverse(localToWorldMatrix()); }
  Vector3 TransformPoint(const Vector3& p) const;
  Vector3 InverseTransformPoint(const Vector3& p) const;
  Vector3 TransformDirection(const Vector3& d) const { return rotation() * d; }
  Vector3 forward() const { return rotation() * Vector3(0, 0, 1); }
  Vector3 up() const { return rotation() * Vector3(0, 1, 0); }
  Vector3 right() const { return rotation() * Vector3(1, 0, 0); }
  void Translate(const Vector3& delta, bool worldSpace = false);
  void Rotate(const Vector3& eulerDegrees, bool worldSpace = false);
  void LookAt(const Vector3& worldTarget, const Vector3& worldUp = Vector3(0, 1, 0));

 protected:
  Vector3 m_LocalPosition{0, 0, 0};
  Quaternion m_LocalRotation{1, 0, 0, 0};
  Vector3 m_LocalScale{1, 1, 1};

 private:
  friend class SceneObject;
  friend class Scene;
  void DetachFromParent();
  static void RelayoutBelow(Node* node);
  Node* m_Parent = nullptr;
  std::vector<Node*> m_Children;
};

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  Vector2 min() const { return {x, y}; }
  Vector2 max() const { return {x + width, y + height}; }
  Vector2 size() const { return {width, height}; }
  Vector2 center() const { return {x + width / 2, y + height / 2}; }
  bool Contains(Vector2 p) const { return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height; }
};

// The node of a user-interface element: an anchored position and a size inside the parent's rectangle.
// The local position follows from the anchors, the pivot and the anchored position.
class RectNode : public Node {
 public:
  const char* TypeName() const override { return "RectNode"; }

  Vector2 anchorMin{0.5f, 0.5f};
  Vector2 anchorMax{0.5f, 0.5f};
  Vector2 pivot{0.5f, 0.5f};
  Vector2 sizeDelta{100, 100};

  Vector2 anchoredPosition() const { return {m_Anchored.x, m_Anchored.y}; }
  void SetAnchoredPosition(const Vector2& p) { SetAnchoredPosition3D({p.x, p.y, m_Anchored.z}); }
  Vector3 anchoredPosition3D() const { return m_Anchored; }
  void SetAnchoredPosition3D(const Vector3& p);
  void SetLocalPosition(const Vector3& p) override;

  // Own rectangle in local coordinates (pivot at the origin).
  Rect rect() const;
  // Recomputes the local position from the anchors (after the parent's size changed).
  void Relayout();
  // Screen-space rectangle, taking the world position and scale (canvas in pixels).
  Rect worldRect() const;

 private:
  Vector2 AnchorReference() const;
  Vector3 m_Anchored{0, 0, 0};
};

}  // namespace engine
