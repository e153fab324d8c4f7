#include "engine/render/Graphics.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "engine/assets/Sprite.h"
#include "engine/assets/Texture2D.h"
#include "engine/gui/GUI.h"
#include "engine/input/Screen.h"
#include "engine/io/File.h"
#include "engine/render/Camera.h"
#include "engine/render/Gizmos.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/null/NullRenderer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"

namespace engine {

Graphics::Graphics(App& app) : m_App(app) {
  Screen& screen = app.Get<Screen>();
  m_Renderer = std::make_unique<NullRenderer>(screen.width(), screen.height());
  // The recorders close their frames in hooks of their own; made first, so ours runs after them.
  app.Get<GUIRecorder>();
  app.Get<GizmoRecorder>();
  m_Hook = app.AddHook(FramePhase::Render, [this] { Render(); });
}

Graphics::~Graphics() {
  m_App.RemoveHook(m_Hook);
}

Graphics& Graphics::Current() {
  return CurrentState<Graphics>("Graphics::Current");
}

// Passing null goes back to a null renderer of the screen's size, so m_Renderer is never null
// after construction.
void Graphics::SetRenderer(std::unique_ptr<Renderer> renderer) {
  if (!renderer) {
    Screen& screen = m_App.Get<Screen>();
    renderer = std::make_unique<NullRenderer>(screen.width(), screen.height());
  }
  m_Renderer = std::move(renderer);
}

void Graphics::DrawMesh(const WorldMesh& mesh, const glm::mat4& localToWorld) {
  // DrawWorld divides by the vertex count to find a mesh's centre, so empty meshes must not get
  // into the list.
  if (mesh.vertices.empty()) return;
  // The vertices and indices are copied, so the caller may change its mesh straight after the
  // call. The texture is shared.
  m_Meshes.push_back({mesh, localToWorld});
}

WorldView Graphics::MainView() const {
  Screen& screen = m_App.Get<Screen>();
  WorldView v;
  if (viewOverride && viewOverride(v)) return v;
  if (Camera* cam = Camera::main(); cam && !cam->targetTexture) {
    v.worldToCamera = cam->worldToCameraMatrix();
    v.projection = cam->projectionMatrix();
    v.width = screen.width();
    v.height = screen.height();
    Rect px = cam->pixelRect();  // lower-left origin
    // Turned to a top-left origin: on a screen 1280 high, a camera rectangle with y 0 and height
    // 640 gets a top edge at 1280 - 0 - 640 = 640.
    v.viewport = Rect{px.x, float(screen.height()) - px.y - px.height, px.width, px.height};
    return v;
  }
  return WorldView::Orthographic(Vector3(0, 0, -10), 5.0f, screen.width(), screen.height());
}

WorldView Graphics::TextureView(const Camera& cam) {
  WorldView v;
  v.worldToCamera = cam.worldToCameraMatrix();
  v.projection = cam.projectionMatrix();
  int h = cam.targetTexture ? cam.targetTexture->height() : 1;
  v.width = cam.targetTexture ? cam.targetTexture->width() : 1;
  v.height = h;
  Rect px = cam.pixelRect();  // lower-left origin
  v.viewport = Rect{px.x, float(h) - px.y - px.height, px.width, px.height};
  return v;
}

void Graphics::DrawTargets() {
  std::vector<Camera*> cameras;
  for (Camera* c : Camera::allCameras())
    if (c->targetTexture && !c->targetTexture->IsDestroyed() && c->targetTexture->width() > 0 &&
        c->targetTexture->height() > 0)
      cameras.push_back(c);
  // Lower depth first, so a texture drawn by one camera is current for the cameras after it.
  std::stable_sort(cameras.begin(), cameras.end(),
                   [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
  // Sized before the loop, so the references taken in it stay valid, with list i belonging to the
  // i-th camera in drawing order. A camera skipped for an empty viewport still leaves its list,
  // cleared.
  m_TargetLists.resize(cameras.size());
  m_TargetsDrawn = 0;
  for (size_t i = 0; i < cameras.size(); ++i) {
    Camera& cam = *cameras[i];
    DrawList& list = m_TargetLists[i];
    list.Clear();
    WorldView view = TextureView(cam);
    if (view.viewport.width <= 0 || view.viewport.height <= 0) continue;
    DrawWorld(list, view, cam.cullingMask);
    std::optional<Color32> clear;
    if (cam.ClearsTarget()) clear = Color32::From(cam.backgroundColor);
    // Only pictures the renderer reports as drawn are counted, so the count can be lower than the
    // number of lists.
    if (m_Renderer->DrawToTexture(list, cam.targetTexture, view.viewport, clear)) ++m_TargetsDrawn;
  }
}

void Graphics::Render() {
  Screen& screen = m_App.Get<Screen>();
  if (m_Renderer->width() != screen.width() || m_Renderer->height() != screen.height())
    m_Renderer->Resize(screen.width(), screen.height());
  // Targets come before the screen's frame, so a texture shown on screen holds this frame's
  // picture.
  DrawTargets();
  BuildFrame(m_List);
  Color clear = clearColor;
  if (Camera* cam = Camera::main(); cam && !cam->targetTexture)
    clear = Color(cam->backgroundColor.r, cam->backgroundColor.g, cam->backgroundColor.b, 1);
  m_Renderer->DrawFrame(m_List, Color32::From(clear));
  // Cleared only after the targets and the screen have both used the meshes. BuildFrame and
  // DrawTargets leave them in place, so either can be called alone without losing submissions.
  m_Meshes.clear();
  ++m_Frames;
}

void Graphics::BuildFrame(DrawList& list) {
  list.Clear();
  WorldView view = MainView();
  WorldView ignored;
  // MainView has already asked the override for the view; this second call only learns whether it
  // applied. The callback therefore runs twice per build and should answer the same both times.
  // With an override the main camera is ignored, and the mask is -1, every bit set.
  Camera* cam = viewOverride && viewOverride(ignored) ? nullptr : Camera::main();
  // A main camera drawing into a texture shows no world on the screen.
  if (!cam || !cam->targetTexture) DrawWorld(list, view, cam ? cam->cullingMask : -1);
  DrawUserInterface(list);
  DrawGizmos(list, view);
  DrawImmediate(list);
}

bool Graphics::SaveScreenshot(const std::string& path, std::string* error) {
  std::shared_ptr<Texture2D> pixels = m_Renderer->ReadPixels();
  if (!pixels) {
    if (error) *error = std::string("the ") + m_Renderer->name() + " renderer keeps no pixels";
    return false;
  }
  std::string why;
  Bytes png = pixels->EncodeToPNG(&why);
  if (!png) {
    if (error) *error = "PNG encoding failed: " + why;
    return false;
  }
  if (!WriteFileAtomic(path, png->view(), &why)) {
    if (error) *error = why;
    return false;
  }
  return true;
}

// ---- world ----

namespace {

// One thing to draw, with its sort keys. Exactly one of `sprite` and `mesh` is set. `mesh` is
// untyped because Submitted is private to Graphics and cannot be named here; it points into
// m_Meshes, which must not change while the items are in use.
struct WorldItem {
  int sortingOrder;
  float distance;
  size_t seq;
  const SpriteRenderer* sprite;  // or
  const void* mesh;
};

// A quad of the local plane (corners top-left, top-right, bottom-right, bottom-left) seen through
// the view.
void AddWorldQuad(DrawList& list, const WorldView& view, const glm::mat4& localToWorld,
                  const std::shared_ptr<Texture2D>& tex, const Vector3 (&local)[4], const Vector2 (&uv)[4],
                  Color32 col) {
  Vector2 p[4];
  for (int k = 0; k < 4; ++k) {
    Vector3 sp = view.ToScreen(Vector3(localToWorld * glm::vec4(local[k], 1)));
    p[k] = {sp.x, sp.y};
  }
  list.AddQuad(tex, p, uv, col);
}

// A sprite renderer with a material: the material's main texture, when set, is shown whole in
// place of the sprite's; the texture offset moves the texture coordinates (u right, v up) and the
// texture repeats, so the quad is cut at the seams into up to four parts, each drawn from one tile.
void DrawMaterialSprite(DrawList& list, const WorldView& view, const SpriteRenderer& r,
                        const glm::mat4& localToWorld, const glm::vec4& bounds) {
  const Material& mat = r.material;
  const std::shared_ptr<Texture2D>& tex = mat.mainTexture ? mat.mainTexture : r.sprite->texture();
  float tw = float(std::max(1, tex->width())), th = float(std::max(1, tex->height()));
  // The part of the texture shown, in texture units from the lower left.
  Rect sr = mat.mainTexture ? Rect{0, 0, tw, th} : r.sprite->rect();
  float u0 = sr.x / tw, du = sr.width / tw, v0 = sr.y / th, dv = sr.height / th;
  float ou = mat.mainTextureOffset.x - std::floor(mat.mainTextureOffset.x);
  float ov = mat.mainTextureOffset.y - std::floor(mat.mainTextureOffset.y);
  // Cuts along one axis: pieces of the quad (fractions 0..1 of it) with their texture range.
  struct Piece {
    float from, to, t0, t1;
  };
  auto cut = [](float start, float span, float offset, Piece out[2]) {
    // Texture coordinate at the quad's start is start + offset * span, wrapped into the shown range.
    float t = offset;
    if (t == 0 || span <= 0) {
      out[0] = {0, 1, start, start + span};
      return 1;
    }
    float seam = 1 - t;  // where the coordinate reaches the end of the range
    out[0] = {0, seam, start + t * span, start + span};
    out[1] = {seam, 1, start, start + t * span};
    return 2;
  };
  Piece us[2], vs[2];
  int nu = cut(u0, du, ou, us), nv = cut(v0, dv, ov, vs);
  float x0 = bounds.x, y0 = bounds.y, x1 = bounds.z, y1 = bounds.w;
  Color32 col = Color32::From(r.color);
  for (int i = 0; i < nu; ++i)
    for (int j = 0; j < nv; ++j) {
      float ax = x0 + (x1 - x0) * us[i].from, bx = x0 + (x1 - x0) * us[i].to;
      float ay = y0 + (y1 - y0) * vs[j].from, by = y0 + (y1 - y0) * vs[j].to;
      const Vector3 local[4] = {{ax, by, 0}, {bx, by, 0}, {bx, ay, 0}, {ax, ay, 0}};
      // Texture v counts from the top.
      float tu0 = us[i].t0, tu1 = us[i].t1, tvTop = 1 - vs[j].t1, tvBottom = 1 - vs[j].t0;
      const Vector2 uv[4] = {{tu0, tvTop}, {tu1, tvTop}, {tu1, tvBottom}, {tu0, tvBottom}};
      AddWorldQuad(list, view, localToWorld, tex, local, uv, col);
    }
}

// A sprite renderer's quad: its sprite's rectangle around the pivot, in units of pixelsPerUnit,
// flipped as asked; with a material, drawn as the material says.
void DrawSprite(DrawList& list, const WorldView& view, const SpriteRenderer& r) {
  const Material& mat = r.material;
  float ppu = r.pixelsPerUnit > 0 ? r.pixelsPerUnit : 100;
  // Without a sprite, the material's texture is the shape, pivoted at its centre.
  bool hasSprite = r.sprite && r.sprite->texture();
  Rect sr = hasSprite ? r.sprite->rect()
                      : Rect{0, 0, float(mat.mainTexture->width()), float(mat.mainTexture->height())};
  Vector2 pivot = hasSprite ? r.sprite->pivot() : Vector2(sr.width / 2, sr.height / 2);
  float x0 = -pivot.x / ppu, x1 = (sr.width - pivot.x) / ppu;
  float y0 = -pivot.y / ppu, y1 = (sr.height - pivot.y) / ppu;
  if (r.flipX) std::swap(x0, x1);
  if (r.flipY) std::swap(y0, y1);
  glm::mat4 m = r.node()->localToWorldMatrix();
  if (mat.mainTexture || mat.mainTextureOffset != Vector2(0, 0)) {
    DrawMaterialSprite(list, view, r, m, {x0, y0, x1, y1});
    return;
  }
  const std::shared_ptr<Texture2D>& tex = r.sprite->texture();
  float tw = float(std::max(1, tex->width())), th = float(std::max(1, tex->height()));
  // Sprite rectangles count from the texture's bottom; texture rows (and v) from its top.
  float u0 = sr.x / tw, u1 = (sr.x + sr.width) / tw;
  float v0 = 1.0f - (sr.y + sr.height) / th, v1 = 1.0f - sr.y / th;
  const Vector3 local[4] = {{x0, y1, 0}, {x1, y1, 0}, {x1, y0, 0}, {x0, y0, 0}};
  const Vector2 uv[4] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
  AddWorldQuad(list, view, m, tex, local, uv, Color32::From(r.color));
}

// A submitted mesh's triangles seen through the view (without indices, whole triangles of its
// vertices in order).
void DrawWorldMesh(DrawList& list, const WorldView& view, const WorldMesh& mesh,
                   const glm::mat4& localToWorld, std::vector<Vertex>& scratch) {
  scratch.resize(mesh.vertices.size());
  for (size_t i = 0; i < scratch.size(); ++i) {
    const WorldVertex& wv = mesh.vertices[i];
    Vector3 sp = view.ToScreen(Vector3(localToWorld * glm::vec4(wv.position, 1)));
    scratch[i] = {{sp.x, sp.y}, wv.color, wv.uv};
  }
  if (mesh.indices.empty()) {
    size_t whole = scratch.size() / 3 * 3;
    list.AddTriangles(mesh.texture, std::span<const Vertex>(scratch.data(), whole));
  } else {
    list.AddTriangles(mesh.texture, scratch, mesh.indices);
  }
}

}  // namespace

// The world's sprites and submitted meshes the camera's mask sees, by sorting order, then farthest
// first, then in the order they came.
void Graphics::DrawWorld(DrawList& list, const WorldView& view, int32_t cullingMask) {
  auto sees = [cullingMask](int layer) { return Camera::MaskHas(cullingMask, layer); };
  std::vector<WorldItem> items;
  size_t seq = 0;
  for (SceneObject* o : m_App.scene().objects()) {
    if (!o->activeInHierarchy() || !sees(o->layer)) continue;
    auto* r = o->GetComponent<SpriteRenderer>();
    if (!r || !r->enabled()) continue;
    if ((!r->sprite || !r->sprite->texture()) && !r->material.mainTexture) continue;
    float d = view.ToScreen(r->node()->position()).z;
    items.push_back({r->sortingOrder, d, seq++, r, nullptr});
  }
  for (const Submitted& m : m_Meshes) {
    if (!sees(m.mesh.layer)) continue;
    Vector3 c(0, 0, 0);
    for (const WorldVertex& v : m.mesh.vertices) c += v.position;
    c /= float(m.mesh.vertices.size());
    float d = view.ToScreen(Vector3(m.localToWorld * glm::vec4(c, 1))).z;
    items.push_back({m.mesh.sortingOrder, d, seq++, nullptr, &m});
  }
  std::stable_sort(items.begin(), items.end(), [](const WorldItem& a, const WorldItem& b) {
    if (a.sortingOrder != b.sortingOrder) return a.sortingOrder < b.sortingOrder;
    if (a.distance != b.distance) return a.distance > b.distance;
    return a.seq < b.seq;
  });

  std::vector<Vertex> scratch;
  for (const WorldItem& item : items) {
    if (item.sprite) {
      DrawSprite(list, view, *item.sprite);
    } else {
      const Submitted& sm = *static_cast<const Submitted*>(item.mesh);
      DrawWorldMesh(list, view, sm.mesh, sm.localToWorld, scratch);
    }
  }
}

// ---- gizmos ----

void Graphics::DrawGizmos(DrawList& list, const WorldView& view) {
  // Reads the calls still being recorded, which the recorder moves to lastFrame() only at the
  // frame's end.
  GizmoRecorder& g = m_App.Get<GizmoRecorder>();
  auto line = [&](const Vector3& a, const Vector3& b, Color32 c) {
    Vector3 p = view.ToScreen(a), q = view.ToScreen(b);
    // The width is in screen pixels, so lines look equally thick at any zoom or distance.
    list.AddLine({p.x, p.y}, {q.x, q.y}, c, 1.5f);
  };
  for (const GizmoCommand& c : g.current()) {
    Color32 col = Color32::From(c.color);
    switch (c.kind) {
      case GizmoCommand::Line:
        line(c.a, c.b, col);
        break;
      case GizmoCommand::WireSphere: {
        // Three great circles, segments enough to look round at the sphere's size on screen.
        float px = c.radius * view.PixelsPerUnit();
        // Half a segment per pixel of radius, within limits: 100 pixels give 50 segments, 10
        // pixels are raised to 12, and 400 pixels are held at 96.
        int segments = std::clamp(int(px * 0.5f), 12, 96);
        for (int plane = 0; plane < 3; ++plane) {
          Vector3 prev;
          // Runs one step past the last segment, back to the starting angle, to close the circle.
          // The first pass only sets `prev`.
          for (int i = 0; i <= segments; ++i) {
            float t = 2.0f * std::numbers::pi_v<float> * float(i) / float(segments);
            float s = std::sin(t) * c.radius, k = std::cos(t) * c.radius;
            Vector3 off = plane == 0 ? Vector3(k, s, 0) : plane == 1 ? Vector3(k, 0, s) : Vector3(0, k, s);
            Vector3 p = c.a + off;
            if (i > 0) line(prev, p, col);
            prev = p;
          }
        }
        break;
      }
      case GizmoCommand::WireCube: {
        Vector3 h = c.b * 0.5f;
        Vector3 v[8];
        // The bits of i choose the side on each axis, 1 for x, 2 for y and 4 for z: corner 5 is at
        // +x, -y, +z.
        for (int i = 0; i < 8; ++i)
          v[i] = c.a + Vector3(i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z);
        // Each edge joins two corners whose numbers differ in one bit: the first four run along x,
        // the next four along y, the last four along z.
        static constexpr int kEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                              {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
        for (auto& e : kEdges) line(v[e[0]], v[e[1]], col);
        break;
      }
    }
  }
}

}  // namespace engine
