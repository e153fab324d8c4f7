#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/input/Input.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "scene/TouchControls.h"
#include "tests/support/AppFixture.h"

using namespace shoal;

namespace {

// A 200 x 100 button at the screen's centre with a ButtonTriggerListener; frames of 1/8 s, so the
// sums of frame times are exact.
class TriggerTest : public test::AppTest {
 protected:
  void Configure(engine::AppOptions& o) override { o.manualStep = 0.125; }
  void SetUp() override {
    AppTest::SetUp();
    engine::SceneObject* canvas = app->scene().CreateObject("Canvas", nullptr, true);
    canvas->AddComponent<engine::Canvas>();
    button = app->scene().CreateObject("btn", canvas->node(), true);
    button->rectNode()->sizeDelta = {200, 100};
    button->AddComponent<engine::Image>();
    listener = button->AddComponent<ButtonTriggerListener>();
    listener->onClick.AddListener([this] { events.push_back("click@" + Now()); });
    listener->onDoubleClick.AddListener([this] { events.push_back("double@" + Now()); });
    listener->onPress.AddListener([this] { events.push_back("press@" + Now()); });
    app->RunFrames(1);  // the first frame, at t = 0
  }
  std::string Now() {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.3f", app->time().time);
    return buf;
  }
  engine::Input& input() { return app->Get<engine::Input>(); }
  engine::Vector2 centre() { return button->rectNode()->worldRect().center(); }
  void Down(int finger = 1) { input().QueuePointerDown(centre(), finger); }
  void Up(int finger = 1) { input().QueuePointerUp(centre(), finger); }
  // A quick tap: down and up within the next frame.
  void Click() {
    Down();
    Up();
    app->RunFrames(1);
  }

  engine::SceneObject* button = nullptr;
  ButtonTriggerListener* listener = nullptr;
  std::vector<std::string> events;
};

TEST_F(TriggerTest, LongPressIsStrictAndRepeatsUnlessOnceOnly) {
  // Down at the frame of t = 0.125, whose Update already counts its 1/8 s.
  Down();
  app->RunFrames(4);  // held 0.5 s exactly: not yet
  EXPECT_TRUE(events.empty());
  app->RunFrames(1);
  EXPECT_EQ(events, (std::vector<std::string>{"press@0.625"}));
  app->RunFrames(2);  // every frame after the threshold
  EXPECT_EQ(events.size(), 3u);
  // Released over the element: the click that ends the long press is swallowed.
  Up();
  app->RunFrames(10);
  EXPECT_EQ(events, (std::vector<std::string>{"press@0.625", "press@0.750", "press@0.875"}));
  EXPECT_FALSE(listener->isPress);

  events.clear();
  listener->responseOnceByPress = true;
  Down();
  app->RunFrames(12);
  EXPECT_EQ(events.size(), 1u);
  Up();
  app->RunFrames(10);
  EXPECT_EQ(events.size(), 1u);
}

TEST_F(TriggerTest, ThreeQuickClicksAreOneDoubleClick) {
  Click();  // t = 0.125
  Click();
  Click();
  app->RunFrames(3);
  EXPECT_EQ(events, (std::vector<std::string>{"double@0.500"}));
}

TEST_F(TriggerTest, ClicksFurtherApartAreTwoClicksEachReportedAfterTheInterval) {
  Click();  // t = 0.125
  app->RunFrames(2);
  EXPECT_TRUE(events.empty());
  app->RunFrames(1);
  EXPECT_EQ(events, (std::vector<std::string>{"click@0.500"}));
  app->RunFrames(1);
  Click();  // t = 0.75
  app->RunFrames(5);
  EXPECT_EQ(events, (std::vector<std::string>{"click@0.500", "click@1.125"}));
}

TEST_F(TriggerTest, ScaleEffectShrinksWhileHeld) {
  auto* effect = button->AddComponent<UIBtnScaleEffect>();
  effect->_downScale = 0.8f;
  Down();
  app->RunFrames(1);
  EXPECT_EQ(button->node()->localScale(), engine::Vector3(0.8f));
  Up();
  app->RunFrames(1);
  EXPECT_EQ(button->node()->localScale(), engine::Vector3(1));
}

}  // namespace
