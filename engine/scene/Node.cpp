/*
 * Keeps the tree of nodes and derives world transforms from it. Only local position, rotation and
 * scale are stored; each world value is worked out by walking up the parents, and world setters
 * convert back to local values first. RectNode adds a layout on top: its local position and its
 * anchored position describe the same place, and each setter updates both. A change of parent
 * therefore has to save the world values, relink, restore and lay out again, in that order.
 */
#include "engine/scene/Node.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

namespace engine {

namespace {
constexpr float kDeg = 3.14159265358979323846f / 180.0f;

// Brings an angle into 0 up to 360: -90 becomes 270 and 725 becomes 5. Values within 0.0001 below
// 360 become 0, so rounding noise around zero does not show up as almost a full turn.
float Wrap360(float a) {
  a = std::fmod(a, 360.0f);
  if (a < 0) a += 360.0f;
  if (a >= 360.0f - 1e-4f) a = 0;
  return a;
}
}  // namespace

// Applied to a vector, the product turns about z first, then x, then y. EulerFromQuaternion relies
// on this same order.
Quaternion QuaternionFromEuler(const Vector3& d) {
  Quaternion qx = glm::angleAxis(d.x * kDeg, Vector3(1, 0, 0));
  Quaternion qy = glm::angleAxis(d.y * kDeg, Vector3(0, 1, 0));
  Quaternion qz = glm::angleAxis(d.z * kDeg, Vector3(0, 0, 1));
  return glm::normalize(qy * qx * qz);
}

Vector3 EulerFromQuaternion(const Quaternion& q) {
  glm::mat3 m = glm::mat3_cast(glm::normalize(q));
  // glm is column-major: m[col][row]. R = Ry * Rx * Rz.
  float r12 = m[2][1], r02 = m[2][0], r22 = m[2][2], r10 = m[0][1], r11 = m[1][1];
  // Rounding can push the value slightly past 1, where asin would return NaN.
  float sx = std::clamp(-r12, -1.0f, 1.0f);
  float x = std::asin(sx);
  float y, z;
  if (std::abs(sx) < 0.99999f) {
    y = std::atan2(r02, r22);
    z = std::atan2(r10, r11);
  } else {
    // With x near 90 or -90 degrees, y and z turn about the same axis and cannot be told apart. z
    // is set to 0 and y takes the whole turn: (90, 50, 20) comes back as about (90, 30, 0).
    float r20 = m[0][2], r00 = m[0][0];
    y = std::atan2(-r20, r00);
    z = 0;
  }
  return {Wrap360(x / kDeg), Wrap360(y / kDeg), Wrap360(z / kDeg)};
}

Node* Node::GetChild(int index) const {
  if (index < 0 || index >= childCount()) return nullptr;
  return m_Children[index];
}

int Node::GetSiblingIndex() const {
  if (!m_Parent) return 0;
  auto& sib = m_Parent->m_Children;
  return static_cast<int>(std::find(sib.begin(), sib.end(), this) - sib.begin());
}

void Node::SetSiblingIndex(int index) {
  if (!m_Parent) return;
  auto& sib = m_Parent->m_Children;
  sib.erase(std::find(sib.begin(), sib.end(), this));
  // The index counts places after the node has been taken out: in A, B, C, moving A to 1 gives B,
  // A, C. SetAsLastSibling passes 3 there, which is clamped to 2, the end.
  index = std::clamp(index, 0, static_cast<int>(sib.size()));
  sib.insert(sib.begin() + index, this);
}

void Node::SetAsLastSibling() {
  if (m_Parent) SetSiblingIndex(m_Parent->childCount());
}

void Node::DetachFromParent() {
  if (!m_Parent) return;
  auto& sib = m_Parent->m_Children;
  sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
  m_Parent = nullptr;
}

bool Node::IsChildOf(const Node* other) const {
  for (const Node* n = this; n; n = n->m_Parent)
    if (n == other) return true;
  return false;
}

void Node::SetParent(Node* parent, bool worldPositionStays) {
  if (parent == m_Parent) return;
  // IsChildOf also counts the node itself, so a node cannot become its own parent.
  if (parent && parent->IsChildOf(this)) return;  // no cycles
  bool wasActive = gameObject()->activeInHierarchy();
  // The world values depend on the old parent and have to be read before detaching.
  Vector3 wp = position();
  Quaternion wr = rotation();
  Vector3 ws = lossyScale();
  DetachFromParent();
  m_Parent = parent;
  if (parent) parent->m_Children.push_back(this);
  if (worldPositionStays) {
    SetPosition(wp);
    SetRotation(wr);
    Vector3 ps = parent ? parent->lossyScale() : Vector3(1);
    // Divides out the new parent's scale per axis: world scale 3 under a parent of scale 2 gives
    // 1.5. An axis where the parent is 0 keeps the world value.
    m_LocalScale = Vector3(ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y,
                           ps.z != 0 ? ws.z / ps.z : ws.z);
  }
  // A rect node is laid out again in its new parent from its anchors (keeping its anchored position,
  // or, when its world position stays, the one that keeps it there), and so is every rect node below
  // it, whose parents' sizes may have changed with it.
  if (auto* r = dynamic_cast<RectNode*>(this)) {
    if (!worldPositionStays) r->Relayout();
    RelayoutBelow(this);
  }
  bool nowActive = gameObject()->activeInHierarchy();
  if (wasActive != nowActive) gameObject()->PropagateActive(nowActive);
}

void Node::RelayoutBelow(Node* node) {
  for (Node* child : node->m_Children) {
    // Plain nodes are passed through too, since rect nodes may sit below them.
    if (auto* r = dynamic_cast<RectNode*>(child)) r->Relayout();
    RelayoutBelow(child);
  }
}

Node* Node::root() {
  Node* n = this;
  while (n->m_Parent) n = n->m_Parent;
  return n;
}

// Each part is matched against direct children, taking the first live one in sibling order without
// trying a later namesake. Empty parts are skipped, so "/a//b" equals "a/b", and an empty path
// gives the node itself.
Node* Node::Find(std::string_view path) const {
  const Node* current = this;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (part.empty()) continue;
    const Node* next = nullptr;
    for (Node* c : current->m_Children)
      if (!c->IsDestroyed() && c->gameObject()->name() == part) {
        next = c;
        break;
      }
    if (!next) return nullptr;
    current = next;
  }
  return const_cast<Node*>(current);
}

glm::mat4 Node::localToWorldMatrix() const {
  glm::mat4 local = glm::translate(glm::mat4(1), m_LocalPosition) * glm::mat4_cast(m_LocalRotation) *
                    glm::scale(glm::mat4(1), m_LocalScale);
  return m_Parent ? m_Parent->localToWorldMatrix() * local : local;
}

Vector3 Node::position() const {
  return m_Parent ? Vector3(m_Parent->localToWorldMatrix() * Vector4(m_LocalPosition, 1)) : m_LocalPosition;
}

void Node::SetPosition(const Vector3& world) {
  SetLocalPosition(m_Parent ? Vector3(m_Parent->worldToLocalMatrix() * Vector4(world, 1)) : world);
}

Quaternion Node::rotation() const {
  return m_Parent ? m_Parent->rotation() * m_LocalRotation : m_LocalRotation;
}

void Node::SetRotation(const Quaternion& world) {
  SetLocalRotation(m_Parent ? glm::inverse(m_Parent->rotation()) * world : world);
}

Vector3 Node::lossyScale() const {
  return m_Parent ? m_Parent->lossyScale() * m_LocalScale : m_LocalScale;
}

Vector3 Node::TransformPoint(const Vector3& p) const {
  return Vector3(localToWorldMatrix() * Vector4(p, 1));
}
Vector3 Node::InverseTransformPoint(const Vector3& p) const {
  return Vector3(worldToLocalMatrix() * Vector4(p, 1));
}

void Node::Translate(const Vector3& delta, bool worldSpace) {
  if (worldSpace)
    SetPosition(position() + delta);
  else
    SetPosition(position() + rotation() * delta);
}

void Node::Rotate(const Vector3& eulerDegrees, bool worldSpace) {
  Quaternion r = QuaternionFromEuler(eulerDegrees);
  // Multiplying on the left turns about the world's axes, on the right about the node's own.
  if (worldSpace)
    SetRotation(r * rotation());
  else
    SetLocalRotation(m_LocalRotation * r);
}

void Node::LookAt(const Vector3& target, const Vector3& worldUp) {
  Vector3 f = target - position();
  if (glm::length(f) < 1e-6f) return;
  f = glm::normalize(f);
  Vector3 r = glm::cross(worldUp, f);
  // Looking straight along worldUp leaves a zero vector, which cannot be normalized.
  if (glm::length(r) < 1e-6f) r = Vector3(1, 0, 0);
  r = glm::normalize(r);
  Vector3 u = glm::cross(f, r);
  glm::mat3 m(r, u, f);
  SetRotation(glm::quat_cast(m));
}

// ---- RectNode ----

Vector2 RectNode::AnchorReference() const {
  const RectNode* p = parent() ? dynamic_cast<const RectNode*>(parent()) : nullptr;
  if (!p) return {0, 0};
  Rect pr = p->rect();
  // The pivot picks the point between the two anchors. For a 200 by 100 parent with a centred
  // pivot, both anchors at (1, 1) give the reference point (100, 50).
  Vector2 anchor = anchorMin + (anchorMax - anchorMin) * pivot;
  return pr.min() + pr.size() * anchor;
}

void RectNode::SetAnchoredPosition3D(const Vector3& p) {
  m_Anchored = p;
  Vector2 ref = AnchorReference();
  m_LocalPosition = Vector3(ref.x + p.x, ref.y + p.y, p.z);
}

// The inverse of SetAnchoredPosition3D: with the reference at (100, 50), local (90, 40) is stored
// as anchored (-10, -10), which Relayout later starts from.
void RectNode::SetLocalPosition(const Vector3& p) {
  m_LocalPosition = p;
  Vector2 ref = AnchorReference();
  m_Anchored = Vector3(p.x - ref.x, p.y - ref.y, p.z);
}

void RectNode::Relayout() {
  SetAnchoredPosition3D(m_Anchored);
}

// sizeDelta is added to the span between the anchors: anchors 0 to 1 in a 200 wide parent with a
// delta of -20 give 180, and a pivot of 0.5 puts x at -90.
Rect RectNode::rect() const {
  Vector2 size = sizeDelta;
  if (const RectNode* p = parent() ? dynamic_cast<const RectNode*>(parent()) : nullptr)
    size += p->rect().size() * (anchorMax - anchorMin);
  return Rect{-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
}

Rect RectNode::worldRect() const {
  Rect r = rect();
  Vector3 a = TransformPoint(Vector3(r.x, r.y, 0));
  Vector3 b = TransformPoint(Vector3(r.x + r.width, r.y + r.height, 0));
  // A negative scale swaps the corners; min and abs keep the size positive.
  return Rect{std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

}  // namespace engine
