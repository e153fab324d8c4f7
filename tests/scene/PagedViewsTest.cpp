/*
 * Tests three paging widgets: a swiped page view, a row moved by arrow buttons and a tab bar. For
 * the page view, a swipe or call picks a page, frames move the scroll position there, and the
 * callbacks record the change in one shared list. The widgets are built inactive and switched on
 * once their fields are set, so their start-up work finds everything in place. Time advances only
 * by the frames a test runs, which makes positions halfway through a move predictable.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/input/Input.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Selectable.h"
#include "scene/PagedViews.h"
#include "tests/support/AppFixture.h"

using namespace shoal;

namespace {

// A 1000-unit page view over content 3000 units wide with three pages, frames of 1/8 s.
class PageViewTest : public test::AppTest {
 protected:
  // 0.125 is exact in binary, so 0.25 s is exactly two frames and end positions can be compared
  // without drift.
  void Configure(engine::AppOptions& o) override { o.manualStep = 0.125; }
  void SetUp() override {
    AppTest::SetUp();
    canvas = app->scene().CreateObject("Canvas", nullptr, true);
    canvas->AddComponent<engine::Canvas>();
    engine::SceneObject* view = app->scene().CreateObject("view", canvas->node(), true);
    // Kept inactive until the content, its children and the callbacks are attached; started
    // earlier, the page view would find no pages to place.
    view->SetActive(false);
    view->rectNode()->sizeDelta = {1000, 500};
    view->AddComponent<engine::Image>();
    scroll = view->AddComponent<engine::ScrollRect>();
    engine::SceneObject* content = app->scene().CreateObject("content", view->node(), true);
    // The content is 2000 units wider than the view, and that is the whole scroll range: 200 units
    // are 0.1 of the normalized position.
    content->rectNode()->sizeDelta = {3000, 500};
    for (int i = 0; i < 3; ++i) app->scene().CreateObject("page" + std::to_string(i), content->node(), true);
    scroll->content = content->rectNode();
    scroll->vertical = false;
    pages = view->AddComponent<PageView>();
    // Both callbacks write to the same list under different prefixes, so a test can check their
    // order as well as their arguments.
    pages->OnPageChanged = [this](const std::string& i) { changes.push_back("changed " + i); };
    pages->SetPageIndexLua = [this](const std::string& i) { changes.push_back("lua " + i); };
    view->SetActive(true);
    app->RunFrames(1);
  }
  float position() const { return scroll->horizontalNormalizedPosition(); }
  // A swipe through the event system from the view's centre, `dx` pixels to the right.
  void Swipe(float dx) {
    // Press, move and release are queued before a single frame, so that frame handles the whole
    // swipe and also takes the first snap step. A negative dx pulls the content left and raises
    // the position.
    auto& input = app->Get<engine::Input>();
    engine::Vector2 c = scroll->rectNode()->worldRect().center();
    input.QueuePointerDown(c, 1);
    input.QueuePointerMove(c + engine::Vector2(dx, 0), 1);
    input.QueuePointerUp(c + engine::Vector2(dx, 0), 1);
    app->RunFrames(1);
  }

  engine::SceneObject* canvas = nullptr;
  engine::ScrollRect* scroll = nullptr;
  PageView* pages = nullptr;
  std::vector<std::string> changes;
};

// Three pages are spread evenly over the range, at 0, 1/2 and 1.
TEST_F(PageViewTest, PagePositionsFollowTheContentWidth) {
  EXPECT_EQ(pages->posList, (std::vector<float>{0, 0.5f, 1}));
  // RefreshStart starts the list again; fewer than two children still give 0 and 1.
  engine::Node* content = scroll->content.get();
  // DestroyImmediate lowers the child count before RefreshStart reads it. The last child goes
  // first so that index 1 still means the middle page.
  app->scene().DestroyImmediate(content->GetChild(2)->gameObject());
  app->scene().DestroyImmediate(content->GetChild(1)->gameObject());
  pages->RefreshStart();
  EXPECT_EQ(pages->posList, (std::vector<float>{0, 1}));
}

// The drag of 0.1 times sensitivity 2 is added to 0.6, giving 0.8, which is 0.2 from page 2 and
// 0.3 from page 1.
TEST_F(PageViewTest, SwipeProjectsBySensitivityAndSnapsInOneOverSmootingSeconds) {
  scroll->SetHorizontalNormalizedPosition(0.5f);
  pages->sensitivity = 2;
  // Dragging the content 200 px left moves the view to 0.6: projected to 0.8, page 2 wins.
  Swipe(-200);
  EXPECT_EQ(pages->currentPageIndex, 2);
  EXPECT_EQ(changes, (std::vector<std::string>{"changed 2", "lua 2"}));
  // This 0.8 is not the projected value but 0.6 plus half of the remaining 0.4. A step of 0.125 s
  // gives the factor 0.5, so the second frame reaches 1 and sets stopMove.
  EXPECT_NEAR(position(), 0.8f, 1e-4);  // the release frame's snap step: halfway at factor 0.5
  EXPECT_FALSE(pages->stopMove);
  app->RunFrames(1);
  EXPECT_FLOAT_EQ(position(), 1);
  EXPECT_TRUE(pages->stopMove);

  // Without sensitivity the same swipe from 0.5 stays on page 1.
  scroll->SetHorizontalNormalizedPosition(0.5f);
  // With no projection the release point stays 0.6, which is 0.1 from page 1 and 0.4 from page 2.
  pages->sensitivity = 0;
  Swipe(-200);
  EXPECT_EQ(pages->currentPageIndex, 1);
  app->RunFrames(2);
  EXPECT_FLOAT_EQ(position(), 0.5f);
}

// 0.25 is equally far from pages 0 and 0.5. The drag handlers are called directly with no movement
// between them, so nothing is projected and the tie remains.
TEST_F(PageViewTest, ATieChoosesTheLowerPageAndTheSameIndexCallsNothing) {
  scroll->SetHorizontalNormalizedPosition(0.25f);
  engine::PointerEventData d;
  pages->OnBeginDrag(d);
  pages->OnEndDrag(d);
  EXPECT_EQ(pages->currentPageIndex, 0);
  // The drag has already reported the change to page 0; clearing the list lets the next check see
  // only what SetPageIndex adds.
  changes.clear();
  pages->SetPageIndex(0);
  EXPECT_TRUE(changes.empty());
}

// The index starts at -1. From there downPage has nowhere to go, while upPage leads to page 0.
// UpPageIndexLua is told when the move starts, OnPageChanged and SetPageIndexLua when it ends.
TEST_F(PageViewTest, CallsTurnPagesThroughATweenAndReportAtTheEnd) {
  std::vector<std::string> ups, downs;
  pages->UpPageIndexLua = [&](const std::string& i) { ups.push_back(i); };
  pages->DownPageIndexLua = [&](const std::string& i) { downs.push_back(i); };
  pages->downPage();  // no page yet: nothing at all
  EXPECT_TRUE(downs.empty());
  pages->upPage();  // from -1 to page 0, reported at once
  EXPECT_EQ(ups, (std::vector<std::string>{"0"}));
  EXPECT_TRUE(changes.empty());  // the page itself changes when the tween ends
  app->RunSeconds(0.5);
  EXPECT_EQ(changes, (std::vector<std::string>{"changed 0", "lua 0"}));

  struct Case {
    int index;
    float position;
  } cases[] = {{2, 1}, {1, 0.5f}, {0, 0}};
  // The tween lasts as long as the time run, two frames, so the position must be exact on its last
  // frame. The rows go from page 0 to the far end and back one page at a time.
  for (const Case& c : cases) {
    pages->pageTo(c.index, 0.25f);
    app->RunSeconds(0.25);
    EXPECT_FLOAT_EQ(position(), c.position) << c.index;
    EXPECT_EQ(pages->currentPageIndex, c.index);
  }
  pages->pageTo(3, 0);
  pages->pageTo(-1, 0);
  auto warnings = log->Texts(engine::LogLevel::Warning);
  // The assertion guards the index below: size() - 2 is unsigned and would wrap with fewer than
  // two warnings. Only the last two are read, so earlier ones don't matter.
  ASSERT_GE(warnings.size(), 2u);
  EXPECT_EQ(warnings[warnings.size() - 2], "页码不存在  3");
  EXPECT_EQ(warnings.back(), "页码不存在  -1");
  pages->downPage();  // at page 0: nothing
  EXPECT_TRUE(downs.empty());
}

// A click takes effect only while the row is ready. The first one starts a move of 600 and the
// second is dropped; if both counted, the row would end at -1200.
TEST_F(PageViewTest, ArrowRowMovesOncePerHalfSecond) {
  engine::SceneObject* row = app->scene().CreateObject("row", canvas->node(), true);
  engine::SceneObject* left = app->scene().CreateObject("left", canvas->node(), true);
  engine::SceneObject* right = app->scene().CreateObject("right", canvas->node(), true);
  auto* lb = left->AddComponent<engine::Button>();
  auto* rb = right->AddComponent<engine::Button>();
  engine::SceneObject* holder = app->scene().CreateObject("holder");
  holder->SetActive(false);
  auto* vw = holder->AddComponent<UItestVW>();
  vw->target = row->node();
  vw->left_btn = lb;
  vw->right_btn = rb;
  holder->SetActive(true);
  // Two clicks within half a second: one move of 600 to the left.
  rb->onClick.Invoke();
  rb->onClick.Invoke();
  app->RunSeconds(0.5);
  EXPECT_FLOAT_EQ(row->node()->localPosition().x, -600);
  app->RunFrames(2);
  EXPECT_TRUE(vw->ready);
  // The left arrow moves the row back right; at x > -200 it has reached its start.
  lb->onClick.Invoke();
  app->RunSeconds(0.6);
  EXPECT_FLOAT_EQ(row->node()->localPosition().x, 0);
  // The row is at 0, above -200, so this click leaves it there and must not leave ready stuck at
  // false.
  lb->onClick.Invoke();
  app->RunSeconds(0.6);
  EXPECT_FLOAT_EQ(row->node()->localPosition().x, 0);
  EXPECT_TRUE(vw->ready);
}

// Builds its own app instead of using the fixture. Buttons and images are parallel lists in the
// order of the names, so bag_btn is index 1, the state expected after its click.
TEST(UIbottomMoveTest, ClickingATabShowsItsImageAndHidesItsButton) {
  engine::AppOptions o;
  o.manualClock = true;
  engine::App app(o);
  engine::SceneObject* canvas = app.scene().CreateObject("Canvas", nullptr, true);
  canvas->AddComponent<engine::Canvas>();
  engine::SceneObject* bar = app.scene().CreateObject("bar", canvas->node(), true);
  bar->SetActive(false);
  auto* tabs = bar->AddComponent<UIbottomMove>();
  const char* names[] = {"shop_btn", "bag_btn", "fuben_btn", "exchange_btn", "activity_btn"};
  for (const char* n : names) {
    engine::SceneObject* b = app.scene().CreateObject(n, bar->node(), true);
    b->AddComponent<engine::Image>();
    b->AddComponent<engine::Button>();
    tabs->buttons.emplace_back(b->node());
    tabs->images.emplace_back(app.scene().CreateObject(std::string(n) + "_on", bar->node(), true));
  }
  bar->SetActive(true);
  // The state starts at 3 although image 0 is still shown: the starting state is not applied to
  // the images until a click.
  EXPECT_EQ(tabs->state, 3);
  // Nothing changes before the first click.
  EXPECT_TRUE(tabs->images[0]->activeSelf());

  auto& es = app.Get<engine::EventSystem>();
  ASSERT_EQ(es.Press("Canvas/bar/bag_btn"), engine::PressResult::Pressed);
  EXPECT_EQ(tabs->state, 1);
  // The images were created active, so finding the other four hidden shows that one click updates
  // the whole bar, not just the clicked tab.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(tabs->images[i]->activeSelf(), i == 1) << i;
    EXPECT_EQ(tabs->buttons[i]->gameObject()->activeSelf(), i != 1) << i;
  }
}

}  // namespace
