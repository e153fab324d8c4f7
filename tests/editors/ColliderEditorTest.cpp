// The collider editor: press and drag rules on a collider under the main camera, the size text, the
// green rectangle, the sprite search below the project folder.
#include <gtest/gtest.h>

#include "editors/ColliderEditor.h"
#include "engine/assets/Sprite.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "engine/render/Gizmos.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "tests/support/EditorFixture.h"

namespace shoal::test {
namespace {

namespace fs = std::filesystem;

// Plays pointer presses and drags against a loaded scene and checks what the editor keeps, writes
// and draws. Down, Move and Up turn world points into screen points through the main camera, queue
// them as input and step one frame, so each assertion reads the state after the editor has handled
// the event. The points land in PointList, and from there come the size text and the green lines
// read from the gizmo recorder. The remaining tests cover the sprite search, called directly and
// through the scene's button, and the number format, which needs no scene.
class ColliderEditorTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    Load(R"({"objects":[
      {"name":"Main Camera","tag":"MainCamera","position":[0,0,-10],
       "components":[{"type":"Camera","fields":{"orthographic":true,"orthographicSize":10}}]},
      {"name":"Board","components":[{"type":"BoxCollider","fields":{"size":[40,40,0.1]}}]},
      {"name":"Size","rect":true,"components":[{"type":"Text"}]},
      {"name":"Folder","rect":true,"components":[{"type":"InputField"}]},
      {"name":"Monster","components":[{"type":"SpriteRenderer"}]},
      {"name":"GameManager"},
      {"name":"Load","rect":true,"components":[{"type":"Button"}]},
      {"name":"Measure","components":[{"type":"ColliderEditor","fields":{
        "ShowText":{"ref":"Size"},"inputField":{"ref":"Folder"},"spRender":{"ref":"Monster"},"loadButton":{"ref":"Load"}}}]}]})");
    // Looked up only after Load, since the object comes from that JSON. The step after it gives
    // the scene one frame before input is queued.
    editor = engine::SceneObject::Find("Measure")->GetComponent<ColliderEditor>();
    app->Step();
  }
  engine::Vector2 Screen(float x, float y) {
    engine::Vector3 s = engine::Camera::main()->WorldToScreenPoint({x, y, 0});
    return {s.x, s.y};
  }
  void Down(float x, float y) {
    // Queued input has no effect until a frame runs, so the step belongs to the press.
    engine::Input::Current().QueuePointerDown(Screen(x, y));
    app->Step();
  }
  void Move(float x, float y) {
    engine::Input::Current().QueuePointerMove(Screen(x, y));
    app->Step();
  }
  void Up(float x, float y) {
    engine::Input::Current().QueuePointerUp(Screen(x, y));
    app->Step();
  }
  std::string Text() { return engine::SceneObject::Find("Size")->GetComponent<engine::Text>()->text(); }
  ColliderEditor* editor = nullptr;
};

TEST_F(ColliderEditorTest, PressAndReleaseWithoutMovingGivesADegenerateRectangle) {
  Down(1, 2);
  Up(1, 2);
  // The press supplies both corners at once, so a click without a drag still leaves two points.
  ASSERT_EQ(editor->PointList.size(), 2u);
  EXPECT_EQ(editor->PointList[0], editor->PointList[1]);
  EXPECT_EQ(Text(), "宽：0高：0");
  const auto& lines = app->Get<engine::GizmoRecorder>().lastFrame();
  // One line per edge, even for a rectangle of zero size.
  ASSERT_EQ(lines.size(), 4u);
  for (const auto& l : lines) {
    EXPECT_EQ(l.kind, engine::GizmoCommand::Line);
    EXPECT_EQ(l.color.g, 1);
    EXPECT_EQ(l.color.r, 0);
  }
  ASSERT_TRUE(editor->lineMaterial);
  EXPECT_FALSE(editor->lineMaterial->depthWrite);
}

TEST_F(ColliderEditorTest, DragMovesTheSecondPointAndAThirdPressStartsAgain) {
  Down(1, 2);
  Move(2, 3);
  Move(3, 5.5f);
  Up(3, 5.5f);
  ASSERT_EQ(editor->PointList.size(), 2u);
  EXPECT_NEAR(editor->PointList[0].x, 1, 1e-4);
  EXPECT_NEAR(editor->PointList[1].y, 5.5, 1e-4);
  // Through the camera's ray the hit points carry float noise; the text shows them as they are.
  EXPECT_EQ(Text(), ColliderEditor::SizeText(editor->PointList[0], editor->PointList[1]));
  // Searching backwards from position 0 is a starts-with test. The width is 3 - 1 = 2, and digits
  // after it may be noise.
  EXPECT_EQ(Text().rfind("宽：2", 0), 0u) << Text();
  const auto& lines = app->Get<engine::GizmoRecorder>().lastFrame();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NEAR(lines[0].b.x, 3, 1e-4);  // (p0.x, p0.y) -> (p1.x, p0.y)
  EXPECT_NEAR(lines[0].b.y, 2, 1e-4);
  EXPECT_NEAR(lines[2].b.x, 1, 1e-4);  // -> (p0.x, p1.y)
  EXPECT_NEAR(lines[2].b.y, 5.5, 1e-4);

  // The next press clears the old rectangle and starts one at the pressed point.
  Down(-4, -1);
  ASSERT_EQ(editor->PointList.size(), 2u);
  EXPECT_NEAR(editor->PointList[0].x, -4, 1e-4);
  EXPECT_EQ(editor->PointList[0], editor->PointList[1]);
  EXPECT_EQ(Text(), "宽：0高：0");
  Up(-4, -1);

  // A press beside every collider changes nothing.
  Down(100, 100);
  Up(100, 100);
  EXPECT_NEAR(editor->PointList[0].x, -4, 1e-4);
  EXPECT_EQ(editor->PointList.size(), 2u);
}

TEST_F(ColliderEditorTest, SpriteSearchBelowTheProjectFolder) {
  const fs::path root = tmp.path() / "project" / "Assets/Texture/StageMonster";
  WriteFile(root / "boss/sub/a.png", "x");
  WriteFile(root / "boss/readme.txt", "x");
  WriteFile(root / "empty/notes.txt", "x");
  // The result is relative to Assets and has no extension. The search goes down into sub and
  // passes over readme.txt.
  EXPECT_EQ(ColliderEditor::FindSpritePath(tmp.path() / "project", "boss"),
            "Texture/StageMonster/boss/sub/a");
  // A folder without an image fails in the same way as a folder that does not exist.
  EXPECT_THROW(ColliderEditor::FindSpritePath(tmp.path() / "project", "empty"), std::runtime_error);
  EXPECT_THROW(ColliderEditor::FindSpritePath(tmp.path() / "project", "none"), std::runtime_error);

  // A failed load keeps the sprite shown.
  EditorFolders::Current().projectPath = tmp.path() / "project";
  auto* shown = engine::SceneObject::Find("Monster")->GetComponent<engine::SpriteRenderer>();
  shown->sprite = engine::Sprite::Create(nullptr, "before");
  engine::SceneObject::Find("Folder")->GetComponent<engine::InputField>()->SetText("none");
  engine::SceneObject::Find("Load")->GetComponent<engine::Button>()->onClick.Invoke();  // the scene's button
  EXPECT_EQ(shown->sprite->name(), "before");
  // Behind the button the failure ends up in the log instead of reaching the caller as an
  // exception.
  EXPECT_TRUE(log->Contains("ColliderEditor: no folder"));
}

TEST(ColliderEditorText, FloatsInTheirDefaultForm) {
  // 2.5 - 1 gives 1.5 and 4 - 2 gives 2, with no trailing zero.
  EXPECT_EQ(ColliderEditor::SizeText({1, 2, 0}, {2.5f, 4, 0}), "宽：1.5高：2");
  EXPECT_EQ(ColliderEditor::SizeText({1, 2, 0}, {3, 5.5f, 0}), "宽：2高：3.5");
  // In floats this difference is about 2.1999998, so the text must be rounded to fewer digits than
  // the float can show.
  EXPECT_EQ(ColliderEditor::FloatText(3.3f - 1.1f), "2.2");
  EXPECT_EQ(ColliderEditor::FloatText(0), "0");
}

}  // namespace
}  // namespace shoal::test
