#pragma once
// The mesh of a user-interface element while it is built: vertices in the element's local units
// (y up, pivot at the origin) and triangles indexing them. Widgets fill it one quad per character or
// image piece (4 vertices, corners 0 and 2 opposite, triangles 0-1-2 and 2-3-0); mesh modifiers then
// read and rewrite it, by vertex (quad form) or as a triangle stream (6 vertices per quad).
#include <vector>

#include "engine/core/Color.h"
#include "engine/scene/Node.h"

namespace engine {

struct UIVertex {
  Vector3 position{0, 0, 0};
  Color32 color;
  Vector2 uv0{0, 0};  // texture coordinates, v down

  static UIVertex At(Vector3 p, Color32 c, Vector2 uv = {0, 0}) {
    UIVertex v;
    v.position = p;
    v.color = c;
    v.uv0 = uv;
    return v;
  }
};

class VertexHelper {
 public:
  void Clear() {
    m_Vertices.clear();
    m_Indices.clear();
  }
  int currentVertCount() const { return static_cast<int>(m_Vertices.size()); }
  int currentIndexCount() const { return static_cast<int>(m_Indices.size()); }

  // Vertex i (quad form); out-of-range indices leave `v` as it was / change nothing.
  void PopulateUIVertex(UIVertex& v, int i) const;
  void SetUIVertex(const UIVertex& v, int i);
  void AddVert(const UIVertex& v) { m_Vertices.push_back(v); }
  void AddTriangle(int a, int b, int c);
  // Four corners in order around the quad.
  void AddUIVertexQuad(const UIVertex (&quad)[4]);

  // The triangles expanded, three vertices each (6 per quad).
  void GetUIVertexStream(std::vector<UIVertex>& stream) const;
  // Appends a triangle stream as it is (every three vertices one triangle).
  void AddUIVertexTriangleStream(const std::vector<UIVertex>& stream);

  const std::vector<UIVertex>& vertices() const { return m_Vertices; }
  const std::vector<int>& indices() const { return m_Indices; }

 private:
  std::vector<UIVertex> m_Vertices;
  std::vector<int> m_Indices;
};

// A component beside a text or image that rewrites its mesh every time the element rebuilds it.
class IMeshModifier {
 public:
  virtual ~IMeshModifier() = default;
  virtual void ModifyMesh(VertexHelper& vh) = 0;
};

}  // namespace engine
