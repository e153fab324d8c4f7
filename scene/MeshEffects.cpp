/*
 * Three mesh modifiers rewrite the vertices of a rebuilt text or image, and a registration
 * function exposes their settings to scene documents. Each modifier leaves the mesh alone when it
 * is disabled or has nothing to work on; otherwise it reads vertices from the helper, moves or
 * recolours them and writes them back. Spacing treats six stream vertices as one character and
 * replaces the whole mesh, while bending takes four vertices as one quad and, like the gradient,
 * overwrites vertices at their own index.
 */
#include "scene/MeshEffects.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/SceneFormatRegistry.h"

namespace shoal {

using engine::UIVertex;
using engine::VertexHelper;

// ---- TextSpacing ----

void TextSpacing::ModifyMesh(VertexHelper& vh) {
  if ((spacing_x == 0 && spacing_y == 0) || !isActiveAndEnabled() || vh.currentVertCount() == 0) return;
  if (!mVertexList) mVertexList = std::make_unique<std::vector<UIVertex>>();
  std::vector<UIVertex>& list = *mVertexList;
  vh.GetUIVertexStream(list);
  const size_t n = list.size();
  if (n < size_t(VERTEXT_RANGE)) return;  // not a text's stream: left as it is

  // The smallest x of the six corners is the left edge, whichever corner the triangles begin with.
  auto minX = [&](size_t start) {
    float m = list[start].position.x;
    for (size_t k = 1; k < size_t(VERTEXT_RANGE); ++k) m = std::min(m, list[start + k].position.x);
    return m;
  };
  float lineStartX = minX(0);
  int line = 1;
  int column = 2;
  if (n > size_t(VERTEXT_RANGE)) {
    for (size_t i = VERTEXT_RANGE; i + VERTEXT_RANGE <= n; i += VERTEXT_RANGE) {
      float m = minX(i);
      // Both edges are read before their character is shifted, so the added spacing cannot disturb
      // line detection. With a line starting at 0, a left edge at 12 gives -12 and stays on the
      // line; one at 8 gives -8 and starts a new line.
      if (lineStartX - m >= -10.0f) {
        line = line + 1;
        column = 1;
        lineStartX = m;
      }
      float dx = float(column - 1) * spacing_x;
      float dy = float(line - 1) * spacing_y;
      for (size_t k = 0; k < size_t(VERTEXT_RANGE); ++k) {
        list[i + k].position.x += dx;
        list[i + k].position.y -= dy;
      }
      column = column + 1;
    }
  }
  // The old geometry has to go first, or the moved copy would be added to it.
  vh.Clear();
  vh.AddUIVertexTriangleStream(list);
}

// ---- UICircleText ----

void UICircleText::ModifyMesh(VertexHelper& vh) {
  // A zero radius would be a divisor below, and fewer than four vertices hold no complete quad.
  if (!isActiveAndEnabled() || radius == 0 || vh.currentVertCount() < 4) return;
  constexpr float kHalfPi = 1.5707964f;
  constexpr float kPi = 3.1415927f;
  const float r = float(radius);
  for (int k = 0; k < vh.currentVertCount() / 4; ++k) {
    UIVertex p[4];
    for (int j = 0; j < 4; ++j) vh.PopulateUIVertex(p[j], 4 * k + j);
    engine::Vector3 c = (p[0].position + p[2].position) * 0.5f;
    // For radius 100, factor 1 and a centre at x = 50, theta is about 1.071: the quad's centre
    // lands at x = 47.9, sinks by 12.2 and turns 28.6 degrees clockwise.
    float theta = kHalfPi - c.x * spaceCoff / r;
    engine::Vector3 pos(r * std::cos(theta), r * std::sin(theta), 0.0f);
    // M = T(pos) * Rz(degrees) * T(-c)
    float degrees = theta * 180.0f / kPi - 90.0f;
    float rad = degrees * (kPi / 180.0f);
    float cs = std::cos(rad), sn = std::sin(rad);
    for (int j = 0; j < 4; ++j) {
      engine::Vector3 q = p[j].position - c;
      float x = cs * q.x - sn * q.y + pos.x;
      float y = sn * q.x + cs * q.y + pos.y;
      float z = q.z + pos.z;
      p[j].position = engine::Vector3(x, c.y + (y - r), z);
      vh.SetUIVertex(p[j], 4 * k + j);
    }
  }
}

// ---- ImageGradient ----

void ImageGradient::ModifyMesh(VertexHelper& vh) {
  if (!isActiveAndEnabled() || vh.currentVertCount() == 0) return;
  std::vector<UIVertex> verts = vh.vertices();
  float top = verts[0].position.y, bottom = verts[0].position.y;
  for (size_t i = 1; i < verts.size(); ++i) {
    float y = verts[i].position.y;
    if (y > top)
      top = y;
    else if (y < bottom)
      bottom = y;
  }
  const float height = top - bottom;
  auto lerp = [](uint8_t a, uint8_t b, float t) {
    // The difference is taken as a signed int because b may be below a. From 0 to 255 at t = 0.5
    // the result is 127.
    return static_cast<uint8_t>(float(a) + float(int(b) - int(a)) * t);
  };
  for (size_t i = 0; i < verts.size(); ++i) {
    float t = height != 0 ? (verts[i].position.y - bottom) / height : 1.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    UIVertex& v = verts[i];
    // The gradient replaces the vertex colour, alpha included, so an earlier tint does not
    // survive.
    v.color = engine::Color32(lerp(bottomColor.r, topColor.r, t), lerp(bottomColor.g, topColor.g, t),
                              lerp(bottomColor.b, topColor.b, t), lerp(bottomColor.a, topColor.a, t));
    vh.SetUIVertex(v, int(i));
  }
}

// ---- registry ----

void RegisterMeshEffects(engine::ComponentRegistry& registry) {
  registry.Register<TextSpacing>("TextSpacing")
      .Field("spacing_x", &TextSpacing::spacing_x)
      .Field("spacing_y", &TextSpacing::spacing_y);
  registry.Register<UICircleText>("UICircleText")
      .Field("radius", &UICircleText::radius)
      .Field("spaceCoff", &UICircleText::spaceCoff);
  // Colours in documents as the other colours are: channels 0..1.
  registry.Register<ImageGradient>("ImageGradient")
      .Property<ImageGradient, engine::Color>(
          "topColor", [](const ImageGradient& g) { return g.topColor.ToColor(); },
          [](ImageGradient& g, engine::Color c) { g.topColor = engine::Color32::From(c); })
      .Property<ImageGradient, engine::Color>(
          "bottomColor", [](const ImageGradient& g) { return g.bottomColor.ToColor(); },
          [](ImageGradient& g, engine::Color c) { g.bottomColor = engine::Color32::From(c); });
}

}  // namespace shoal
