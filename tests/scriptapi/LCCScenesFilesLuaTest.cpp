// The LCC files, textures and scene helpers as scripts call them: real image files in the data
// folder, real colliders for the ray cast, the tween module, touches on a real joystick, a canvas and
// the main camera.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/VirtualJoystick.h"
#include "scene/TouchControls.h"
#include "scriptapi/LCC.h"
#include "scriptapi/LCC_lua.h"
#include "tests/support/LuaFixture.h"

namespace fs = std::filesystem;

namespace shoal::test {
namespace {

// Given to LCCScriptTest as its template argument, so it decides which groups of LCC functions the
// scripts below can call. A test that needs a function of another group has to bind that group
// here as well.
void BindFilesAndScene(lua::StaticTableBuilder& lcc) {
  BindLCC_Files(lcc);
  BindLCC_Scene(lcc);
}

class LCCScenesFilesLuaTest : public LCCScriptTest<&BindFilesAndScene> {
 protected:
  // Scripts join this with "/name" themselves, and the error check of CreateDirectory expects the
  // same joined text in the message.
  std::string DataDir() const { return app->options().dataDir.string(); }
};

TEST_F(LCCScenesFilesLuaTest, TexturesGoToFilesAndBack) {
  env->SetGlobal("dataDir", DataDir());
  EXPECT_EQ(Run(R"(
    local t = Texture2D.New(3, 2)
    t:SetPixel(2, 1, Color(1, 0, 0, 1))
    local png = dataDir .. "/pics/deep/red.png"
    LCC.CreateDirectory(dataDir .. "/pics/deep")
    LCC.CreateDirectory(dataDir .. "/pics/deep")  -- already there: nothing happens
    LCC.SaveTexture(png, t)
    LCC.SaveTexture(png, t)  -- replaces it
    local back = LCC.LoadTextureFromFile(png)
    assert(back.width == 3 and back.height == 2)
    local c = back:GetPixel(2, 1)
    assert(c.r == 1 and c.g == 0 and c.a == 1)
    first = LCC.SaveTexture(back)
    second = LCC.SaveTexture(back)
    assert(Sprite.Create(back).texture == back)
  )"),
            "");
  std::string first = env->GetGlobal<std::string>("first"), second = env->GetGlobal<std::string>("second");
  EXPECT_EQ(fs::path(first).parent_path(), app->options().dataDir);
  std::string name = fs::path(first).filename().string();
  EXPECT_EQ(name.substr(name.size() - 4), ".jpg");
  EXPECT_EQ(name.find_first_of("/ :"), std::string::npos);
  EXPECT_NE(first, second);  // the same second: not overwritten
  EXPECT_TRUE(LCC::LoadTextureFromFile(first));
  EXPECT_TRUE(LCC::LoadTextureFromFile(second));

  WriteFile(app->options().dataDir / "notes.txt", "not an image");
  // Bytes that do not decode give the 1 by 1 texture, and a log line naming the file.
  std::string err =
      Run("local t = LCC.LoadTextureFromFile(dataDir .. '/notes.txt')\n"
          "assert(t.width == 1 and t.height == 1)");
  EXPECT_EQ(err, "");
  EXPECT_TRUE(log->Contains("notes.txt does not decode as an image"));
  err = Run("LCC.LoadTextureFromFile(dataDir .. '/none.png')");
  EXPECT_NE(err.find("cannot read"), std::string::npos) << err;
  err = Run("LCC.CreateDirectory(dataDir .. '/notes.txt')");
  EXPECT_NE(err.find("CreateDirectory: " + DataDir() + "/notes.txt"), std::string::npos) << err;
}

// The parent stands at x = 10 without rotation while the world position is set, so world (11, 2,
// 3) must become local (1, 2, 3). The parent is turned only after that check. The child has no
// children itself, which makes it the error case at the end.
TEST_F(LCCScenesFilesLuaTest, NodesAreSetAndTheFirstChildIsLogged) {
  engine::SceneObject* parent = app->scene().CreateObject("Parent");
  parent->node()->SetPosition({10, 0, 0});
  app->scene().CreateObject("Kid", parent->node());
  engine::SceneObject* ui = app->scene().CreateObject("Panel", nullptr, true);
  EXPECT_EQ(Run(R"(
    local p = SceneObject.Find("Parent")
    local kid = LCC.GetTransfromChild(p)
    assert(kid.gameObject.name == "Kid")
    LCC.SetPosition(kid, 11, 2, 3)
    local l = kid.localPosition
    assert(l.x == 1 and l.y == 2 and l.z == 3)
    LCC.SetLocalPosition(kid, 0, 1, 0)
    LCC.SetLocalEularAngles(kid, 0, 90, 0)
    LCC.SetEularAngles(p.node, 0, 0, 45)
    LCC.SetAnchordPosition(SceneObject.Find("Panel").rectNode, 5, 6, 7)
    ok, err = pcall(LCC.GetTransfromChild, kid.gameObject)
    assert(not ok and err:find("has no child"), err)
  )"),
            "");
  EXPECT_TRUE(log->Contains("       1111 child   111     :Kid"));
  EXPECT_EQ(ui->rectNode()->anchoredPosition3D(), engine::Vector3(5, 6, 7));
  // The child's angle is read in local space, so the 45 degrees given to the parent do not enter
  // into it.
  EXPECT_NEAR(parent->node()->eulerAngles().z, 45, 1e-3);
  EXPECT_NEAR(parent->node()->GetChild(0)->localEulerAngles().y, 90, 1e-3);
}

// A box of size 2 centred at z = 10 has its near face at z = 9, which gives the distance, the hit
// point and a normal pointing back along the ray. The script gets two results, the success flag
// and the filled hit. The last cast has a mask with all bits set and still misses, because its
// length of 5 ends before 9; it also shows that nil is accepted as the hit.
TEST_F(LCCScenesFilesLuaTest, RayFunctionFillsTheHitAndHonoursTheLayerMask) {
  engine::SceneObject* box = app->scene().CreateObject("Crate");
  box->node()->SetPosition({0, 0, 10});
  // The layer is a bit index for the mask: 1 << 3 includes this box and 1 << 4 leaves it out.
  box->layer = 3;
  box->AddComponent<engine::BoxCollider>()->size = {2, 2, 2};
  EXPECT_EQ(Run(R"(
    local ray = Ray(Vector3(0, 0, 0), Vector3(0, 0, 1))
    local ok, hit = LCC.RayFunction(ray, RaycastHit(), 100, 1 << 3)
    assert(ok and hit.gameObject.name == "Crate" and math.abs(hit.distance - 9) < 1e-4, tostring(hit.distance))
    assert(math.abs(hit.point.z - 9) < 1e-4 and hit.normal.z == -1)
    ok = LCC.RayFunction(ray, RaycastHit(), 100, 1 << 4)
    assert(not ok)
    ok = LCC.RayFunction(ray, nil, 5, -1)  -- too short
    assert(not ok)
  )"),
            "");
}

TEST_F(LCCScenesFilesLuaTest, GlissaToTweensANumberThroughTheSetter) {
  // The table and the tween are globals because the setter goes on filling the table during the
  // frames run from C++, and the second chunk inspects both.
  EXPECT_EQ(Run(R"(
    values = {}
    tween = LCC.GlissaTo(function(v) values[#values + 1] = v end, 2, 4, 0.5)
    assert(tween:IsPlaying())
  )"),
            "");
  // Longer than the 0.5 second tween, so it has reached its end value and become inactive.
  app->RunSeconds(0.7);
  // The first value must lie in the first quarter of the way from 2 to 4, and no value may fall
  // below the one before it. The last one must be exactly 4, not just close to it.
  EXPECT_EQ(Run(R"(
    assert(#values > 10, #values)
    assert(values[#values] == 4)
    for i = 2, #values do assert(values[i] >= values[i - 1]) end
    assert(values[1] >= 2 and values[1] < 2.5)
    assert(not tween:IsActive())
    assert(not pcall(LCC.GlissaTo, nil, 0, 1, 1))
  )"),
            "");
}

// Taking each position as a centre, the joystick covers 100 to 300 on both axes and the button 255
// to 305. So (200, 200) touches the joystick alone, while (285, 285) lies in both.
TEST_F(LCCScenesFilesLuaTest, TouchUIIsTrueOnlyForATouchOnTheJoystickOverNoOtherElement) {
  engine::SceneObject* canvas = app->scene().CreateObject("Canvas", nullptr, true);
  canvas->AddComponent<engine::Canvas>();
  engine::SceneObject* area = app->scene().CreateObject("Joystick", canvas->node(), true);
  area->rectNode()->sizeDelta = {200, 200};
  area->node()->SetPosition({200, 200, 0});
  area->AddComponent<engine::Image>();
  area->AddComponent<engine::VirtualJoystick>();
  engine::SceneObject* button = app->scene().CreateObject("Fire", canvas->node(), true);
  button->rectNode()->sizeDelta = {50, 50};
  button->node()->SetPosition({280, 280, 0});
  button->AddComponent<engine::Image>();
  app->RunFrames(1);
  engine::Input& input = engine::Input::Current();

  EXPECT_EQ(Run("assert(LCC.touchUI() == false)"), "");  // no touch
  // Pointer events are queued, so a frame has to run before touchUI can see them.
  input.QueuePointerDown({200, 200});
  app->RunFrames(1);
  EXPECT_EQ(Run("assert(LCC.touchUI() == true)"), "");  // the joystick's own image does not count
  input.QueuePointerUp({200, 200});
  app->RunFrames(2);
  input.QueuePointerDown({285, 285});  // on the joystick's area, under the button
  app->RunFrames(1);
  EXPECT_EQ(Run("assert(LCC.touchUI() == false)"), "");
  EXPECT_TRUE(log->Contains("touchUI:Fire"));

  // The joystick of JoyMonoBehavior wins over the scene's first one.
  engine::SceneObject* other = app->scene().CreateObject("Joy", canvas->node(), true);
  other->rectNode()->sizeDelta = {50, 50};
  // This area spans 475 to 525 on both axes, while the pointer is still held down at (285, 285).
  other->node()->SetPosition({500, 500, 0});
  other->AddComponent<engine::VirtualJoystick>();
  other->AddComponent<JoyMonoBehavior>();
  EXPECT_EQ(Run("assert(LCC.touchUI() == false)"), "");  // the touch is not on that one's area
  // Still the one line from the touch under the button: a touch outside the joystick's area logs
  // no element.
  EXPECT_EQ(log->CountContaining("touchUI:"), 1u);

  // Both joysticks have to go, since either of them would be enough for touchUI to find one.
  app->scene().DestroyImmediate(other);
  app->scene().DestroyImmediate(area);
  EXPECT_NE(Run("LCC.touchUI()").find("no virtual joystick"), std::string::npos);
}

TEST_F(LCCScenesFilesLuaTest, ScreenToWorldPointMeetsTheCanvasPlaneFromTheMainCamera) {
  engine::SceneObject* canvas = app->scene().CreateObject("Canvas", nullptr, true);
  canvas->AddComponent<engine::Canvas>();
  app->RunFrames(1);
  float z = canvas->node()->position().z;
  engine::SceneObject* cam = app->scene().CreateObject("Main Camera");
  cam->tag = "MainCamera";
  engine::Camera* camera = cam->AddComponent<engine::Camera>();
  cam->node()->SetPosition({3, 4, z - 10});
  engine::Vector3 centre = camera->ViewportToScreenPoint({0.5f, 0.5f, 0});
  env->SetGlobal("cx", centre.x);
  env->SetGlobal("cy", centre.y);
  EXPECT_EQ(Run(R"(
    p = LCC.GetScreenToWroldPoint(Vector3(cx, cy, 123))
  )"),
            "");
  EXPECT_EQ(Run("assert(math.abs(p.x - 3) < 1e-3 and math.abs(p.y - 4) < 1e-3, tostring(p))"), "");
  EXPECT_TRUE(log->CountContaining("worldpoint----------"));
  // A canvas with a world camera: the point is projected with that camera first, so a point on the
  // canvas plane seen through the main camera comes back as itself.
  canvas->GetComponent<engine::Canvas>()->worldCamera = camera;
  env->SetGlobal("cz", z);
  EXPECT_EQ(Run(R"(
    q = LCC.GetScreenToWroldPoint(Vector3(4, 6, cz))
    assert(math.abs(q.x - 4) < 1e-3 and math.abs(q.y - 6) < 1e-3, tostring(q))
  )"),
            "");
  app->scene().DestroyImmediate(canvas);
  EXPECT_NE(Run("LCC.GetScreenToWroldPoint(Vector3(0, 0, 0))").find("\"Canvas\""), std::string::npos);
}

}  // namespace
}  // namespace shoal::test
