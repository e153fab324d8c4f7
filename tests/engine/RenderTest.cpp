// The drawing layer without pixels: draw lists, the world pass through the default view, gizmos.
#include <gtest/gtest.h>

#include "engine/assets/Sprite.h"
#include "engine/input/Screen.h"
#include "engine/render/Camera.h"
#include "engine/render/DrawList.h"
#include "engine/render/Gizmos.h"
#include "engine/render/Graphics.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/null/NullRenderer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "tests/support/AppFixture.h"

using namespace engine;

namespace {

class RenderTest : public shoal::test::AppTest {};

TEST(DrawListTest, MergesRunsOfOneTextureAndClipAndCutsNestedClips) {
  auto tex = std::make_shared<Texture2D>(4, 4);
  DrawList list;
  list.AddRect(tex, {0, 0, 10, 10}, {0, 0, 1, 1}, {});
  list.AddRect(tex, {10, 0, 10, 10}, {0, 0, 1, 1}, {});
  list.AddRect({0, 0, 5, 5}, Color32(255, 0, 0));  // another texture: a new command
  list.PushClip({0, 0, 100, 100});
  list.PushClip({50, 50, 100, 100});
  list.AddRect({0, 0, 5, 5}, Color32(255, 0, 0));
  ASSERT_TRUE(list.clip().has_value());
  EXPECT_EQ(list.clip()->width, 50);
  EXPECT_EQ(list.clip()->height, 50);
  list.PopClip();
  list.PopClip();
  EXPECT_FALSE(list.clip().has_value());
  list.PushClip({200, 200, 10, 10});
  list.PushClip({0, 0, 10, 10});  // no overlap: nothing drawn
  list.AddRect({0, 0, 5, 5}, Color32(255, 0, 0));
  list.PopClip();
  list.PopClip();

  ASSERT_EQ(list.commands().size(), 3u);
  EXPECT_EQ(list.commands()[0].indexCount, 12);
  EXPECT_EQ(list.commands()[0].vertexCount, 8);
  // Indices of the merged second quad point at its own vertices.
  EXPECT_EQ(list.indices()[6], 4);
  EXPECT_EQ(list.triangleCount(), 8u);
}

TEST(DrawListTest, TriangleStreamsAndBadIndices) {
  DrawList list;
  Vertex v[3];
  v[1].position = {10, 0};
  v[2].position = {0, 10};
  list.AddTriangles(nullptr, v);
  const int bad[3] = {0, 1, 7};
  list.AddTriangles(nullptr, v, bad);
  ASSERT_EQ(list.commands().size(), 2u);
  EXPECT_EQ(list.commands()[0].indexCount, 0);
  EXPECT_EQ(list.commands()[1].firstVertex, 3);
  // Out of range: the triangle degenerates onto its first vertex.
  EXPECT_EQ(list.indices()[2], 0);
}

TEST_F(RenderTest, WorldSpritesProjectThroughTheDefaultViewInSortingThenDistanceOrder) {
  app->Get<Screen>().SetResolution(720, 1280);
  auto tex = std::make_shared<Texture2D>(100, 100);
  auto sprite = Sprite::Create(tex);
  auto make = [&](const char* name, Vector3 pos, int order) {
    SceneObject* o = app->scene().CreateObject(name);
    o->node()->SetLocalPosition(pos);
    auto* r = o->AddComponent<SpriteRenderer>();
    r->sprite = sprite;
    r->sortingOrder = order;
    return r;
  };
  make("front", {0, 0, 0}, 1);
  make("far", {1, 0, 5}, 0);
  make("near", {2, 0, 1}, 0);
  Graphics& g = app->Get<Graphics>();
  app->RunFrames(1);

  const DrawList& list = g.lastFrame();
  ASSERT_EQ(list.vertices().size(), 12u);
  // 100 px at 100 px per unit is one unit; the screen is 10 units tall, 1280 px: 128 px per unit.
  auto centre = [&](int quad) {
    Vector2 c(0, 0);
    for (int i = 0; i < 4; ++i) c += list.vertices()[quad * 4 + i].position;
    return c / 4.0f;
  };
  EXPECT_NEAR(centre(0).x, 360 + 128, 0.01);  // far first, then near, then the higher order
  EXPECT_NEAR(centre(1).x, 360 + 256, 0.01);
  EXPECT_NEAR(centre(2).x, 360, 0.01);
  EXPECT_NEAR(centre(2).y, 640, 0.01);
  EXPECT_NEAR(list.vertices()[8].position.x, 360 - 64, 0.01);
  EXPECT_NEAR(list.vertices()[8].position.y, 640 - 64, 0.01);  // top-left corner, y down
  auto* null = dynamic_cast<NullRenderer*>(&g.renderer());
  ASSERT_NE(null, nullptr);
  EXPECT_EQ(null->lastList().vertices().size(), 12u);
  EXPECT_EQ(null->width(), 720);
}

TEST_F(RenderTest, TheMainCameraSetsTheViewInItsPartOfTheScreen) {
  app->Get<Screen>().SetResolution(400, 200);
  SceneObject* camObject = app->scene().CreateObject("Main Camera");
  camObject->tag = "MainCamera";
  camObject->node()->SetLocalPosition({3, 1, -10});
  auto* cam = camObject->AddComponent<Camera>();
  cam->orthographic = true;
  cam->orthographicSize = 2;           // 200 px for 4 units: 50 px per unit
  cam->rect = Rect{0.5f, 0, 0.5f, 1};  // the right half of the screen
  Graphics& g = app->Get<Graphics>();
  WorldMesh mesh;
  mesh.vertices.resize(3);
  mesh.vertices[0].position = {3, 1, 0};  // the camera's centre
  mesh.vertices[1].position = {4, 1, 0};
  mesh.vertices[2].position = {3, 2, 0};
  g.DrawMesh(mesh);
  app->RunFrames(1);
  const auto& v = g.lastFrame().vertices();
  ASSERT_EQ(v.size(), 3u);
  EXPECT_NEAR(v[0].position.x, 300, 0.01);  // centre of the right half
  EXPECT_NEAR(v[0].position.y, 100, 0.01);
  EXPECT_NEAR(v[1].position.x, 350, 0.01);  // the view's own aspect: 50 px per unit across too
  EXPECT_NEAR(v[2].position.y, 50, 0.01);
}

TEST_F(RenderTest, MeshesAreDrawnForTheFrameTheyAreSubmittedIn) {
  Graphics& g = app->Get<Graphics>();
  WorldMesh mesh;
  mesh.vertices.resize(4);
  for (int i = 0; i < 4; ++i) mesh.vertices[i].position = {float(i & 1), float(i >> 1), 0};
  mesh.indices = {0, 1, 2, 2, 1, 3};
  glm::mat4 m(1.0f);
  m[3] = glm::vec4(2, 0, 0, 1);
  g.DrawMesh(mesh, m);
  app->RunFrames(1);
  ASSERT_EQ(g.lastFrame().triangleCount(), 2u);
  // Screen 1280x720: 72 px per unit, origin at the centre.
  EXPECT_NEAR(g.lastFrame().vertices()[0].position.x, 640 + 144, 0.01);
  app->RunFrames(1);
  EXPECT_TRUE(g.lastFrame().empty());
}

TEST_F(RenderTest, GizmosAreRecordedPerFrameAndDrawnOverTheScene) {
  Graphics& g = app->Get<Graphics>();
  Gizmos::SetColor(Color::red());
  Gizmos::DrawLine({0, 0, 0}, {1, 1, 0});
  Gizmos::DrawWireSphere({0, 0, 0}, 1);
  Gizmos::SetColor(Color::green());
  Gizmos::DrawWireCube({0, 0, 0}, {1, 1, 1});
  app->RunFrames(1);
  GizmoRecorder& rec = app->Get<GizmoRecorder>();
  ASSERT_EQ(rec.lastFrame().size(), 3u);
  EXPECT_EQ(rec.lastFrame()[0].kind, GizmoCommand::Line);
  EXPECT_EQ(rec.lastFrame()[0].color, Color::red());
  EXPECT_EQ(rec.lastFrame()[1].radius, 1);
  EXPECT_EQ(rec.lastFrame()[2].color, Color::green());
  EXPECT_TRUE(rec.current().empty());
  // Line, three circles, twelve edges; every segment a quad.
  EXPECT_GT(g.lastFrame().vertices().size(), 4u * (1 + 3 * 12 + 12) - 1);
  EXPECT_EQ(g.lastFrame().vertices()[0].color, Color32(255, 0, 0));
  app->RunFrames(1);
  EXPECT_TRUE(rec.lastFrame().empty());
  EXPECT_EQ(Gizmos::color(), Color::white());  // the colour resets every frame
}

}  // namespace
