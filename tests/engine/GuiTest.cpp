// The immediate-mode interface: recording, layout and clicks.
#include <gtest/gtest.h>

#include "engine/gui/GUI.h"
#include "engine/input/Input.h"
#include "engine/input/Screen.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "tests/support/AppFixture.h"

using namespace engine;

namespace {

// An overlay drawn the way a debug view is: a tinted rectangle, an area with labels, a button row
// and a scroll view of details.
struct Overlay : Component {
  bool show = true;
  bool detail = true;
  int frames = 0;
  Vector2 scroll{0, 0};
  void OnGUI() override {
    ++frames;
    if (!show) return;
    GUI::DrawRect(Rect{0, 0, 200, 240}, Color{0, 0, 0, 0.5f});
    GUI::SetColor(Color::white());
    GUILayout::BeginArea(Rect{0, 0, 200, 240});
    GUILayout::Label("16.7 ms (60 fps)");
    GUILayout::Label("等待加载文件\t1");
    GUILayout::BeginHorizontal();
    // A click is known only while the button is being drawn, and show was already tested at the
    // top of OnGUI. The frame that takes the click therefore still records its details, and the
    // next one is the first to draw nothing.
    if (GUILayout::Button("隐藏/显示", {GUILayout::Width(100), GUILayout::Height(50)})) show = !show;
    GUILayout::EndHorizontal();
    if (detail) {
      // The scroll position lives in the component because the call takes the old position and
      // returns the one to pass in the next frame.
      scroll = GUILayout::BeginScrollView(scroll);
      GUILayout::Label("a.ab(100%)(ref:1)");
      GUILayout::EndScrollView();
    }
    GUILayout::EndArea();
  }
};

class GuiTest : public shoal::test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // The fixture's own SetUp has to run first, since the overlay goes into the scene of app.
    overlay = app->scene().CreateObject("ResourceManager")->AddComponent<Overlay>();
  }
  GUIRecorder& gui() { return app->Get<GUIRecorder>(); }
  Overlay* overlay = nullptr;
};

TEST_F(GuiTest, RecordsEachFrameWithLaidOutRectangles) {
  gui();
  app->Step();
  EXPECT_EQ(gui().Labels(),
            (std::vector<std::string>{"16.7 ms (60 fps)", "等待加载文件\t1", "a.ab(100%)(ref:1)"}));
  EXPECT_EQ(gui().Buttons(), std::vector<std::string>{"隐藏/显示"});
  const auto& cmds = gui().lastFrame();
  // Commands keep the order of the calls: the tinted rectangle is drawn first in OnGUI, so it must
  // lead the list.
  ASSERT_EQ(cmds.front().kind, GUICommand::Rectangle);
  EXPECT_EQ(cmds.front().color, (Color{0, 0, 0, 0.5f}));
  // Gives a copy of the first command with this text. A missing text fails the test but does not
  // stop it; the empty command lets the remaining comparisons run.
  auto find = [&](const std::string& text) {
    for (auto& c : cmds)
      if (c.text == text) return c;
    ADD_FAILURE() << "no " << text;
    return GUICommand{};
  };
  EXPECT_EQ(find("16.7 ms (60 fps)").rect.y, 0);
  EXPECT_EQ(find("等待加载文件\t1").rect.y, GUILayout::kLineHeight + GUILayout::kSpacing);
  GUICommand button = find("隐藏/显示");
  EXPECT_EQ(button.rect.width, 100);
  EXPECT_EQ(button.rect.height, 50);
  EXPECT_EQ(button.depth, 2);  // inside the area and the row
  // The row is as high as its button, so the details start 50 plus one gap below the button's top.
  // The scroll view adds no offset of its own.
  EXPECT_EQ(find("a.ab(100%)(ref:1)").rect.y, button.rect.y + 50 + GUILayout::kSpacing);
  // The rectangle's colour was an argument of that one call and does not carry over; the button
  // has the colour given to SetColor.
  EXPECT_EQ(button.color, Color::white());
  // Nothing drawn, nothing recorded.
  overlay->show = false;
  app->Step();
  EXPECT_TRUE(gui().lastFrame().empty());
  EXPECT_FALSE(log->Contains("not ended"));
}

TEST_F(GuiTest, ButtonsClickByTextOrByPointer) {
  gui().ClickButton("隐藏/显示");
  app->Step();
  EXPECT_FALSE(overlay->show);
  for (auto& c : gui().lastFrame())
    if (c.kind == GUICommand::Button) {
      EXPECT_TRUE(c.clicked);
    }
  // A click nobody draws is not kept.
  gui().ClickButton("隐藏/显示");
  // With show false no button is drawn and the click is dropped. Were it kept, the step after show
  // is set back would use it and turn show off again.
  app->Step();
  overlay->show = true;
  app->Step();
  EXPECT_TRUE(overlay->show);
  // The pointer released over the button (input counts y from the bottom).
  float h = float(app->Get<Screen>().height());
  Rect r;
  for (auto& c : gui().lastFrame())
    if (c.kind == GUICommand::Button) r = c.rect;
  Input& input = app->Get<Input>();
  // The y is mirrored because GUI rectangles count from the top: on a screen 720 high, a centre at
  // 65 becomes 655 for the input.
  input.QueuePointerDown({r.center().x, h - r.center().y});
  app->Step();
  // Pressing alone is no click; the button reports it when the pointer is released over it.
  EXPECT_TRUE(overlay->show);
  input.QueuePointerUp({r.center().x, h - r.center().y});
  app->Step();
  EXPECT_FALSE(overlay->show);
}

TEST_F(GuiTest, UnbalancedLayoutIsReported) {
  struct Broken : Component {
    void OnGUI() override { GUILayout::BeginArea(Rect{0, 0, 10, 10}); }
  };
  app->scene().CreateObject("b")->AddComponent<Broken>();
  app->Step();
  EXPECT_TRUE(log->Contains("GUI: an area, group or scroll view was begun and not ended this frame"));
  // An End without its Begin is known at the call itself, so it throws out of Step, while a group
  // left open shows at the end of the frame and is logged.
  struct Stray : Component {
    void OnGUI() override { GUILayout::EndHorizontal(); }
  };
  app->scene().CreateObject("s")->AddComponent<Stray>();
  EXPECT_THROW(app->Step(), std::logic_error);
}

}  // namespace
