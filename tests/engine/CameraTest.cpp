// The camera: which one is main, and its conversions between world, viewport and screen points.
#include <gtest/gtest.h>

#include "engine/input/Screen.h"
#include "engine/render/Camera.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "tests/support/AppFixture.h"

using namespace engine;

namespace {

// Compares axis by axis, so a failure shows which component is off. The round-trip test passes a
// looser eps of 1e-3, since its points go through a conversion and back.
void ExpectNear(Vector3 a, Vector3 b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

class CameraTest : public shoal::test::AppTest {
 protected:
  // By default the camera sits 10 behind the origin looking along +z, so a world point at z = 0
  // has depth 10.
  Camera* Make(const char* name, bool tagged, Vector3 at = {0, 0, -10}) {
    SceneObject* o = app->scene().CreateObject(name);
    if (tagged) o->tag = "MainCamera";
    o->node()->SetPosition(at);
    return o->AddComponent<Camera>();
  }
};

TEST_F(CameraTest, MainIsTheFirstEnabledCameraTaggedMainCameraOnAnActiveObject) {
  EXPECT_EQ(Camera::main(), nullptr);
  Make("ui", false);
  EXPECT_EQ(Camera::main(), nullptr);
  Camera* a = Make("a", true);
  Camera* b = Make("b", true);
  EXPECT_EQ(Camera::main(), a);
  a->SetEnabled(false);
  EXPECT_EQ(Camera::main(), b);
  b->gameObject()->SetActive(false);
  EXPECT_EQ(Camera::main(), nullptr);
  a->SetEnabled(true);  // enabled again: now the last in line, and the only one
  EXPECT_EQ(Camera::main(), a);
  app->scene().DestroyImmediate(a->gameObject());
  EXPECT_EQ(Camera::main(), nullptr);
  // The untagged "ui" camera is the one left: a is destroyed, and b, though alive, is on an
  // inactive object and so not listed.
  EXPECT_EQ(Camera::allCameras().size(), 1u);
}

TEST_F(CameraTest, OrthographicPointsFollowSizeAndScreenAspect) {
  Camera* c = Make("cam", true);
  c->orthographic = true;
  c->orthographicSize = 5;
  app->Get<Screen>().SetResolution(1280, 720);
  // orthographicSize is half the view's height, so the side edge is 5 * 1280 / 720 = 8.89 units
  // from the centre. Half of that is viewport x 0.75, pixel 960 of 1280.
  float halfWidth = 5 * 1280.0f / 720.0f;
  ExpectNear(c->WorldToViewportPoint({0, 0, 0}), {0.5f, 0.5f, 10});
  ExpectNear(c->WorldToViewportPoint({halfWidth, 5, 3}), {1, 1, 13});
  ExpectNear(c->WorldToViewportPoint({-halfWidth, -5, 0}), {0, 0, 10});
  ExpectNear(c->WorldToScreenPoint({halfWidth / 2, 0, 0}), {960, 360, 10});
  // A portrait screen: the height stays 10 units, the width shrinks.
  app->Get<Screen>().SetResolution(1080, 2340);
  ExpectNear(c->WorldToViewportPoint({5 * 1080.0f / 2340.0f, 5, 0}), {1, 1, 10});
  Ray r = c->ScreenPointToRay({540, 2340, 0});
  ExpectNear(r.origin, {0, 5, -10 + c->nearClipPlane});
  ExpectNear(r.direction, {0, 0, 1});
}

TEST_F(CameraTest, PerspectivePointsFollowFieldOfView) {
  Camera* c = Make("cam", true, {0, 0, 0});
  // The angle is vertical: at 90 degrees the half height equals the depth, as tan 45 is 1. At
  // depth 10, y = 10 is the top edge, while x = 10 gives 0.5 + 0.5 / 1.78 = 0.78.
  c->fieldOfView = 90;
  app->Get<Screen>().SetResolution(1280, 720);
  float aspect = 1280.0f / 720.0f;
  ExpectNear(c->WorldToViewportPoint({0, 0, 10}), {0.5f, 0.5f, 10});
  ExpectNear(c->WorldToViewportPoint({10, 10, 10}), {0.5f + 0.5f / aspect, 1, 10});
  ExpectNear(c->WorldToViewportPoint({0, -2, 2}), {0.5f, 0, 2});
  ExpectNear(c->ViewportToWorldPoint({1, 1, 4}), {4 * aspect, 4, 4});
  Ray r = c->ScreenPointToRay({640, 720, 0});
  ExpectNear(r.direction, glm::normalize(Vector3(0, 1, 1)));
  EXPECT_NEAR(r.origin.z, c->nearClipPlane, 1e-5f);
}

TEST_F(CameraTest, ConversionsRoundTripForATurnedCamera) {
  for (bool ortho : {false, true}) {
    SCOPED_TRACE(ortho ? "orthographic" : "perspective");
    Camera* c = Make(ortho ? "o" : "p", true, {1, 12, -6});
    c->orthographic = ortho;
    c->node()->SetEulerAngles({50, 20, 5});
    c->rect = {0.25f, 0, 0.5f, 1};  // the middle half of the screen
    for (Vector3 p : {Vector3(0, 0, 0), Vector3(3, -1, 8), Vector3(-4, 2, 15)}) {
      Vector3 v = c->WorldToViewportPoint(p);
      ExpectNear(c->ViewportToWorldPoint(v), p, 1e-3f);
      Vector3 s = c->WorldToScreenPoint(p);
      ExpectNear(c->ScreenToWorldPoint(s), p, 1e-3f);
      // Viewport x runs across the camera's rect, not the whole screen: on 1280 pixels the rect
      // starts at 320 and is 640 wide.
      EXPECT_NEAR(s.x, 320 + v.x * 640, 1e-2f);
      // The ray through the point's screen position passes through the point.
      Ray r = c->ScreenPointToRay(s);
      // With a unit direction this is the distance to the ray's nearest point to p, which equals p
      // only if the ray passes through it.
      float along = glm::dot(p - r.origin, r.direction);
      ExpectNear(r.GetPoint(along), p, 1e-3f);
      // Measured along forward, because an off-axis perspective ray meets the near plane further
      // than nearClipPlane from the eye.
      EXPECT_NEAR(glm::dot(r.origin - c->node()->position(), c->node()->forward()), c->nearClipPlane, 1e-4f);
    }
    c->gameObject()->SetActive(false);
  }
}

}  // namespace
