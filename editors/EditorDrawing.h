#pragma once
// What the editors ask to be drawn in the editor view: lines and solid spheres in world space, in
// order, with their colour. The window's renderer draws the list; headless runs and tests read it.
#include <vector>

#include "engine/core/Color.h"
#include "engine/scene/Node.h"

namespace shoal {

struct EditorLine {
  engine::Vector3 from, to;
  engine::Color color;
};

struct EditorSphere {
  engine::Vector3 center;
  float radius = 0;
  engine::Color color;
};

struct EditorDrawList {
  // In the order asked; a line and a sphere keep their relative order through `order`.
  enum class Kind { Line, Sphere };
  std::vector<Kind> order;
  std::vector<EditorLine> lines;
  std::vector<EditorSphere> spheres;

  void Line(const engine::Vector3& from, const engine::Vector3& to, const engine::Color& color) {
    order.push_back(Kind::Line);
    lines.push_back({from, to, color});
  }
  void Sphere(const engine::Vector3& center, float radius, const engine::Color& color) {
    order.push_back(Kind::Sphere);
    spheres.push_back({center, radius, color});
  }
  void Clear() {
    order.clear();
    lines.clear();
    spheres.clear();
  }
  bool empty() const { return order.empty(); }
};

}  // namespace shoal
