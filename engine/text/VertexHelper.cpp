/*
 * Keeps the mesh as a vertex list and an index list; quads and triangle streams are appended after
 * what is already there, so their indices are offset by the vertex count from before the append.
 */
#include "engine/text/VertexHelper.h"

namespace engine {

void VertexHelper::PopulateUIVertex(UIVertex& v, int i) const {
  if (i >= 0 && i < currentVertCount()) v = m_Vertices[i];
}

void VertexHelper::SetUIVertex(const UIVertex& v, int i) {
  if (i >= 0 && i < currentVertCount()) m_Vertices[i] = v;
}

void VertexHelper::AddTriangle(int a, int b, int c) {
  m_Indices.push_back(a);
  m_Indices.push_back(b);
  m_Indices.push_back(c);
}

void VertexHelper::AddUIVertexQuad(const UIVertex (&quad)[4]) {
  int base = currentVertCount();
  for (const UIVertex& v : quad) m_Vertices.push_back(v);
  AddTriangle(base, base + 1, base + 2);
  AddTriangle(base + 2, base + 3, base);
}

void VertexHelper::GetUIVertexStream(std::vector<UIVertex>& stream) const {
  stream.clear();
  stream.reserve(m_Indices.size());
  for (int i : m_Indices)
    if (i >= 0 && i < currentVertCount()) stream.push_back(m_Vertices[i]);
}

void VertexHelper::AddUIVertexTriangleStream(const std::vector<UIVertex>& stream) {
  // Read before the insert, so index 0 of the stream becomes the next free vertex. One or two
  // leftover vertices are stored without a triangle.
  int base = currentVertCount();
  m_Vertices.insert(m_Vertices.end(), stream.begin(), stream.end());
  for (int i = 0; i + 2 < static_cast<int>(stream.size()); i += 3)
    AddTriangle(base + i, base + i + 1, base + i + 2);
}

}  // namespace engine
