#pragma once
// One frame's drawing as the backends take it: textured, vertex-coloured triangles in screen pixels
// (origin at the top-left corner, y down), grouped into commands by texture and clip rectangle.
// Consecutive triangles with the same texture and clip merge into one command, so a frame of many
// sprites from one atlas is a handful of backend calls.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "engine/core/Color.h"
#include "engine/scene/Node.h"

namespace engine {

class Texture2D;

// Laid out as SDL_Vertex (position, colour, texture coordinates), so a backend can hand the list over
// without copying it.
struct Vertex {
  Vector2 position{0, 0};  // screen pixels, top-left origin
  Color32 color;
  Vector2 uv{0, 0};  // 0..1 across the texture, v down
};

struct DrawCommand {
  std::shared_ptr<Texture2D> texture;  // null: untextured (the vertex colours alone)
  int firstVertex = 0;
  int vertexCount = 0;
  int firstIndex = 0;
  int indexCount = 0;        // 0: not indexed, every three vertices are a triangle
  std::optional<Rect> clip;  // screen pixels, top-left origin; unset draws everywhere
};

class DrawList {
 public:
  void Clear();

  // Clip rectangles nest: a pushed rectangle is cut to the one in effect.
  void PushClip(const Rect& screenRect);
  void PopClip();
  const std::optional<Rect>& clip() const { return m_Clip; }

  // Triangles in screen pixels. With `indices` (relative to `vertices`) they index the vertices,
  // without them every three vertices are one triangle.
  void AddTriangles(const std::shared_ptr<Texture2D>& texture, std::span<const Vertex> vertices,
                    std::span<const int> indices = {});
  // An axis-aligned rectangle (top-left origin) showing `uv` of the texture.
  void AddRect(const std::shared_ptr<Texture2D>& texture, const Rect& screen, const Rect& uv, Color32 color);
  // A filled rectangle in one colour.
  void AddRect(const Rect& screen, Color32 color) { AddRect(nullptr, screen, Rect{0, 0, 1, 1}, color); }
  // A quad with corners in order (p0 p1 p2 p3 around the quad).
  void AddQuad(const std::shared_ptr<Texture2D>& texture, const Vector2 (&corners)[4],
               const Vector2 (&uvs)[4], Color32 color);
  // A line `width` pixels wide as a thin quad.
  void AddLine(Vector2 from, Vector2 to, Color32 color, float width = 1.0f);

  const std::vector<Vertex>& vertices() const { return m_Vertices; }
  const std::vector<int>& indices() const { return m_Indices; }
  const std::vector<DrawCommand>& commands() const { return m_Commands; }
  size_t triangleCount() const;
  bool empty() const { return m_Commands.empty(); }

 private:
  DrawCommand& CommandFor(const std::shared_ptr<Texture2D>& texture, bool indexed);

  std::vector<Vertex> m_Vertices;
  std::vector<int> m_Indices;
  std::vector<DrawCommand> m_Commands;
  std::vector<std::optional<Rect>> m_ClipStack;
  std::optional<Rect> m_Clip;
};

}  // namespace engine
