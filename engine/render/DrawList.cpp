/*
 * Collects a frame's triangles into one shared vertex array and one index array, with commands
 * that mark off ranges of them. AddLine and AddRect work out corners and pass them to AddQuad,
 * which goes through AddTriangles, so the culling and index checks there cover every shape.
 * AddTriangles asks CommandFor for a command to extend, then appends to it. The current clip is
 * stamped on a command when it is made, so pushing or popping a clip affects only triangles added
 * afterwards.
 */
#include "engine/render/DrawList.h"

#include <algorithm>

namespace engine {

// Drops the clip state too, so a push left without its pop cannot cut the next frame. The vectors
// keep their capacity, which spares a reused list most allocations.
void DrawList::Clear() {
  m_Vertices.clear();
  m_Indices.clear();
  m_Commands.clear();
  m_ClipStack.clear();
  m_Clip.reset();
}

void DrawList::PushClip(const Rect& r) {
  // Saves the clip in effect even when it is unset, so the matching pop restores exactly that
  // state.
  m_ClipStack.push_back(m_Clip);
  Rect c = r;
  if (m_Clip) {
    float x0 = std::max(c.x, m_Clip->x), y0 = std::max(c.y, m_Clip->y);
    float x1 = std::min(c.x + c.width, m_Clip->x + m_Clip->width);
    float y1 = std::min(c.y + c.height, m_Clip->y + m_Clip->height);
    // Rectangles that don't meet would give a negative size: x ranges 0..100 and 150..200 give x0
    // = 150 and x1 = 100, stored as width 0. AddTriangles drops everything under such a clip.
    c = Rect{x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
  }
  m_Clip = c;
}

void DrawList::PopClip() {
  if (m_ClipStack.empty()) {
    m_Clip.reset();
    return;
  }
  m_Clip = m_ClipStack.back();
  m_ClipStack.pop_back();
}

namespace {
bool SameClip(const std::optional<Rect>& a, const std::optional<Rect>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || (a->x == b->x && a->y == b->y && a->width == b->width && a->height == b->height);
}
}  // namespace

// The reference points into m_Commands, so it holds only until the next command is added. Indexed
// and plain triangles never share a command, because an indexCount of 0 is what marks a command as
// not indexed.
DrawCommand& DrawList::CommandFor(const std::shared_ptr<Texture2D>& texture, bool indexed) {
  if (!m_Commands.empty()) {
    DrawCommand& last = m_Commands.back();
    if (last.texture == texture && SameClip(last.clip, m_Clip) && (last.indexCount > 0) == indexed &&
        last.firstVertex + last.vertexCount == static_cast<int>(m_Vertices.size()))
      return last;
  }
  DrawCommand c;
  c.texture = texture;
  c.firstVertex = static_cast<int>(m_Vertices.size());
  c.firstIndex = static_cast<int>(m_Indices.size());
  c.clip = m_Clip;
  m_Commands.push_back(std::move(c));
  return m_Commands.back();
}

void DrawList::AddTriangles(const std::shared_ptr<Texture2D>& texture, std::span<const Vertex> vertices,
                            std::span<const int> indices) {
  if (vertices.empty()) return;
  if (m_Clip && (m_Clip->width <= 0 || m_Clip->height <= 0)) return;  // clipped away entirely
  bool indexed = !indices.empty();
  DrawCommand& c = CommandFor(texture, indexed);
  // Stored indices count from the command's first vertex, not from the start of the array. With
  // firstVertex 8 and 12 vertices present, base is 4 and index 2 is stored as 6. This must be read
  // before the insert below changes the size.
  int base = static_cast<int>(m_Vertices.size()) - c.firstVertex;
  m_Vertices.insert(m_Vertices.end(), vertices.begin(), vertices.end());
  c.vertexCount += static_cast<int>(vertices.size());
  if (indexed) {
    int n = static_cast<int>(vertices.size());
    for (int i : indices)
      if (i >= 0 && i < n)
        m_Indices.push_back(base + i);
      else
        m_Indices.push_back(base);  // a bad index degenerates its triangle instead of reading off the end
    c.indexCount += static_cast<int>(indices.size());
  }
}

void DrawList::AddQuad(const std::shared_ptr<Texture2D>& texture, const Vector2 (&p)[4],
                       const Vector2 (&uv)[4], Color32 color) {
  const Vertex v[4] = {
      {p[0], color, uv[0]}, {p[1], color, uv[1]}, {p[2], color, uv[2]}, {p[3], color, uv[3]}};
  static constexpr int kQuad[6] = {0, 1, 2, 2, 3, 0};
  AddTriangles(texture, v, kQuad);
}

void DrawList::AddRect(const std::shared_ptr<Texture2D>& texture, const Rect& r, const Rect& uv,
                       Color32 color) {
  const Vector2 p[4] = {
      {r.x, r.y}, {r.x + r.width, r.y}, {r.x + r.width, r.y + r.height}, {r.x, r.y + r.height}};
  const Vector2 t[4] = {
      {uv.x, uv.y}, {uv.x + uv.width, uv.y}, {uv.x + uv.width, uv.y + uv.height}, {uv.x, uv.y + uv.height}};
  AddQuad(texture, p, t, color);
}

void DrawList::AddLine(Vector2 a, Vector2 b, Color32 color, float width) {
  Vector2 d = b - a;
  float len = std::sqrt(d.x * d.x + d.y * d.y);
  // A line of no length has no direction, and the division below would be by zero.
  if (len <= 0) return;
  // Perpendicular to the line and half the width long, so the quad straddles it. For d = (3, 4)
  // and width 10, len is 5 and n is (-4, 3), whose length is 5.
  Vector2 n = Vector2(-d.y, d.x) * (width * 0.5f / len);
  const Vector2 p[4] = {a + n, b + n, b - n, a - n};
  const Vector2 t[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  AddQuad(nullptr, p, t, color);
}

size_t DrawList::triangleCount() const {
  size_t n = 0;
  for (auto& c : m_Commands) n += (c.indexCount > 0 ? c.indexCount : c.vertexCount) / 3;
  return n;
}

}  // namespace engine
