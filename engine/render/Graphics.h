#pragma once
// The frame's drawing: in FramePhase::Render it first lets every camera with a target texture draw
// the world it sees (its culling mask) into that texture, by depth (lower first), then builds one
// DrawList for the screen from the scene and hands it to the backend, in this order (later over
// earlier):
//   1. the world: SpriteRenderer components and meshes submitted with DrawMesh, through the main view
//      (the main camera's culling mask), by sorting order, then farthest first, then submission order;
//   2. the user interface: root canvases by sorting order, each tree depth-first (a later sibling over
//      an earlier one), clipped by RectMask2D/Mask rectangles;
//   3. gizmos (editor lines and spheres);
//   4. the immediate-mode interface (OnGUI boxes, labels, buttons, scroll views).
// The backend is the null one until another is set (SetRenderer). One per App: App::Get<Graphics>().
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/App.h"
#include "engine/render/DrawList.h"
#include "engine/render/Renderer.h"
#include "engine/render/WorldView.h"

namespace engine {

class Camera;
class SpriteRenderer;

class Texture2D;

struct WorldVertex {
  Vector3 position{0, 0, 0};  // world units
  Color32 color;
  Vector2 uv{0, 0};  // 0..1, v down
};

// Textured triangles in world space (a skeleton's mesh, a trail): drawn this frame with the sprites.
struct WorldMesh {
  std::shared_ptr<Texture2D> texture;  // null: vertex colours only
  std::vector<WorldVertex> vertices;
  std::vector<int> indices;  // empty: every three vertices a triangle
  int sortingOrder = 0;
  int layer = 0;  // of the object it belongs to, matched against cameras' culling masks
};

class Graphics {
 public:
  explicit Graphics(App& app);
  ~Graphics();

  Renderer& renderer() { return *m_Renderer; }
  void SetRenderer(std::unique_ptr<Renderer> renderer);

  // Submits a world mesh for this frame only (call it every frame it is to be seen). Positions are
  // taken through `localToWorld`.
  void DrawMesh(const WorldMesh& mesh, const glm::mat4& localToWorld = glm::mat4(1.0f));

  // The view world space is drawn with: `viewOverride`'s when it gives one, else the main camera's
  // (Camera::main()), else an orthographic view of the screen, 5 world units from its centre to its
  // top, centred on the origin. A main camera with a target texture draws there, not on the screen:
  // then the screen shows no world and this is the default view.
  WorldView MainView() const;
  // The view a camera draws its target texture with (the texture's pixels, top-left origin).
  static WorldView TextureView(const Camera& camera);
  std::function<bool(WorldView&)> viewOverride;
  // The frame is cleared to the main camera's background colour (opaque), or to this without one.
  Color clearColor = Color::black();

  // The list drawn in the last frame.
  const DrawList& lastFrame() const { return m_List; }
  int64_t framesDrawn() const { return m_Frames; }
  // Pictures drawn into target textures in the last frame (one per camera with a target), and the
  // lists they were drawn from, in drawing order.
  int targetsDrawn() const { return m_TargetsDrawn; }
  const std::vector<DrawList>& lastTargetLists() const { return m_TargetLists; }

  // Writes the last frame as a PNG (atomically). False with a reason when the backend keeps no pixels
  // or the file cannot be written.
  bool SaveScreenshot(const std::string& path, std::string* error = nullptr);

  // Builds this frame's list without drawing it (the Render hook calls it; benchmarks too).
  void BuildFrame(DrawList& out);
  // Draws every camera's target texture now (the Render hook calls it before the screen's frame).
  void DrawTargets();
  // Builds and draws a frame now.
  void Render();

  static Graphics& Current();

 private:
  struct Submitted {
    WorldMesh mesh;
    glm::mat4 localToWorld;
  };
  void DrawWorld(DrawList& list, const WorldView& view, int32_t cullingMask);
  void DrawUserInterface(DrawList& list);
  void DrawGizmos(DrawList& list, const WorldView& view);
  void DrawImmediate(DrawList& list);

  App& m_App;
  App::HookId m_Hook;
  std::unique_ptr<Renderer> m_Renderer;
  std::vector<Submitted> m_Meshes;
  DrawList m_List;
  std::vector<DrawList> m_TargetLists;
  int m_TargetsDrawn = 0;
  int64_t m_Frames = 0;
};

}  // namespace engine
