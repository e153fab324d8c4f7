/*
 * Boots the start-up scene with small scripts and drives it frame by frame, judging the result
 * from Main's stage and public members, the log and the recorded host calls. A typical test stores
 * consent, supplies scripts, boots and then runs until the scripts are bound; the consent tests
 * leave out the first step and press the panel's buttons instead. The order matters, because the
 * start routine reads consent and script data as it advances. Stored preferences and the table of
 * script files outlive a restart, which one test relies on and another has to undo.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/platform/Preferences.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "startup/Main.h"
#include "tests/startup/StartupFixture.h"

using namespace shoal;

namespace {

// Scripts that say what the shell did to them.
const char* kRecordingMain = R"(
print("top Instance " .. (Main.Instance == nil and "empty" or "set"))
local frames = 0
function start() print("start Instance " .. (Main.Instance == nil and "empty" or "set")) end
function update()
  frames = frames + 1
  print("update " .. frames)
  if frames == 2 then error("update fails on frame two") end
end
function FixedUpdate() print("fixed") end
)";

class MainTest : public test::StartupTest {
 protected:
  // Visibility here is the panel's scale, one or zero, and is independent of its active flag. An
  // empty reference or any other scale is neither shown nor hidden, so the two checks are not
  // opposites.
  bool Shown(const engine::Ref<engine::SceneObject>& panel) const {
    return panel && panel->node()->localScale() == engine::Vector3(1, 1, 1);
  }
  bool Hidden(const engine::Ref<engine::SceneObject>& panel) const {
    return panel && panel->node()->localScale() == engine::Vector3(0, 0, 0);
  }
};

// Consent is deliberately not stored beforehand, so the first start has to stop at the gate.
TEST_F(MainTest, FirstStartWaitsForConsentAndTheNextStartSkipsTheGate) {
  Scripts({{"main.lua", kRecordingMain}});
  Main* m = Boot();
  ASSERT_NE(m, nullptr);
  app->RunFrames(30);
  EXPECT_EQ(m->stage(), Main::Stage::WaitingForConsent);
  EXPECT_TRUE(Hidden(m->obj_go));
  EXPECT_TRUE(Shown(m->xieyiObj));
  EXPECT_EQ(log->Count("ln_private need to choice!"), 1u);
  EXPECT_EQ(log->Count("ln_private Btngo start"), 1u);
  EXPECT_FALSE(log->Contains("start Instance"));
  EXPECT_EQ(Count(HostCalls(), "InitChannel"), 0u);  // nothing runs before consent

  // The sub-panels open and close; declining only asks for confirmation.
  auto& events = engine::EventSystem::Current();
  EXPECT_EQ(events.Press("Canvas/Xieyi/yinsi"), engine::PressResult::Pressed);
  EXPECT_TRUE(m->type1->activeSelf());
  EXPECT_EQ(events.Press("Canvas/Xieyi/type1/btn"), engine::PressResult::Pressed);
  EXPECT_FALSE(m->type1->activeSelf());
  EXPECT_EQ(events.Press("Canvas/Xieyi/yonghu"), engine::PressResult::Pressed);
  EXPECT_TRUE(m->type2->activeSelf());
  EXPECT_EQ(events.Press("Canvas/Xieyi/type2/btn"), engine::PressResult::Pressed);
  EXPECT_FALSE(m->type2->activeSelf());
  // Declining opens a second view on top and leaves the stage as it was, so the player can still
  // go back and accept.
  EXPECT_EQ(events.Press("Canvas/Xieyi/Cancel"), engine::PressResult::Pressed);
  EXPECT_TRUE(m->yinsiView2->activeSelf());
  EXPECT_EQ(events.Press("Canvas/Xieyi/view2/ui/canelBtn"), engine::PressResult::Pressed);
  EXPECT_FALSE(m->yinsiView2->activeSelf());
  app->RunFrames(5);
  EXPECT_EQ(m->stage(), Main::Stage::WaitingForConsent);

  EXPECT_EQ(events.Press("Canvas/Xieyi/OK"), engine::PressResult::Pressed);
  EXPECT_EQ(log->Count("ln_private InitBtn agree!"), 1u);
  EXPECT_TRUE(Shown(m->obj_go));
  // Accepting deactivates the consent panel, while a start with stored consent leaves it at zero
  // scale. That is why the second half checks Hidden instead of activeSelf.
  EXPECT_FALSE(m->xieyiObj->activeSelf());
  ASSERT_TRUE(RunToScripts(m));
  EXPECT_EQ(log->Count("ln_private Btngo over"), 1u);
  EXPECT_EQ(log->Count("ln_private choice over!"), 1u);

  // Stored at once: a store opened on the same file sees it.
  {
    engine::Preferences other(engine::Preferences::Current().file());
    EXPECT_EQ(other.GetInt("yinsixieyi", 0), 1);
  }

  // Consent is not set again here: the restarted application has to find what the OK button
  // stored. The exact counts below also depend on the log starting empty after the restart.
  Restart();
  Scripts({{"main.lua", kRecordingMain}});
  m = Boot();
  app->RunFrames(2);
  EXPECT_EQ(log->Count("ln_private already agree!"), 1u);
  EXPECT_FALSE(log->Contains("ln_private need to choice!"));
  EXPECT_TRUE(Shown(m->obj_go));
  EXPECT_TRUE(Hidden(m->xieyiObj));
  EXPECT_TRUE(m->btnBool);
  EXPECT_TRUE(RunToScripts(m));
}

TEST_F(MainTest, StartUpSendsItsAndroidCommandsInOrder) {
  engine::DesktopHostConfig c;
  c.channel = "7";
  c.versionName = "1.2.0";
  // The host is installed before Boot, because the start routine asks it for the channel and
  // version while it runs.
  InstallHost(c);
  AgreeBeforehand();
  Scripts({{"main.lua", kRecordingMain}});
  Main* m = Boot();
  ASSERT_TRUE(RunToScripts(m));
  // The device id request is delayed by 0.2 seconds, so half a second of game time is needed
  // before the last command shows up in the list.
  app->RunSeconds(0.5);
  EXPECT_EQ(HostCalls(), (std::vector<std::string>{"GetAndroidBuildMode", "GetChannel", "InitChannel",
                                                   "LoadMsaoaidsec", "GetChannel", "getDeviceIds"}));
  EXPECT_EQ(m->text_Channel->text(), "v1.2.0.7");
  EXPECT_EQ(log->Count("ln_device DelayedGetDeviceIDAction executed after 0.2 second!"), 1u);
  EXPECT_EQ(log->Count(R"( call android  function str  : {"cmd":"getDeviceIds"})"), 1u);
  EXPECT_EQ(log->Count("ln_channel Main Start over"), 1u);
  // The count of two matches the two GetChannel commands above, as each one logs its result.
  EXPECT_EQ(log->Count("ln_channel GetQDCode native return QDCode:7"), 2u);
  EXPECT_FLOAT_EQ(m->bar->value(), 1.0f);
  // The order of the start routine's own lines.
  std::vector<std::string> order;
  // Matching at position 0 keeps lines that begin with these prefixes. Other "ln_channel" lines,
  // such as the GetQDCode ones, are left out of the order check.
  for (const std::string& line : log->Texts())
    if (line.rfind("ln_channel Main Start", 0) == 0 || line.rfind("ln_private", 0) == 0)
      order.push_back(line);
  EXPECT_EQ(order, (std::vector<std::string>{"ln_private InitBtn start.", "ln_private already agree!",
                                             "ln_private choice over!", "ln_channel Main Start 400",
                                             "ln_channel Main Start 444", "ln_channel Main Start 555",
                                             "ln_channel Main Start over"}));
}

// Top-level script code runs before Main publishes itself, so scripts may use Main.Instance from
// start onwards but not while main.lua is loading.
TEST_F(MainTest, InstanceIsEmptyAtTopLevelAndAnUpdateErrorDoesNotStopTheNextFrame) {
  AgreeBeforehand();
  Scripts({{"main.lua", kRecordingMain}});
  Main* m = Boot();
  ASSERT_TRUE(RunToScripts(m));
  EXPECT_EQ(Main::Instance(), m);
  app->RunFrames(4);
  EXPECT_EQ(log->Count("top Instance empty"), 1u);
  EXPECT_EQ(log->Count("start Instance set"), 1u);
  // The counter is raised before the error, so "update 3" appearing once means that the failed
  // call was neither repeated nor the last.
  for (const char* line : {"update 1", "update 2", "update 3", "update 4"})
    EXPECT_EQ(log->Count(line), 1u) << line;
  size_t errors = 0;
  for (const auto& l : log->Lines())
    if (l.level == engine::LogLevel::Error && l.text.find("update fails on frame two") != std::string::npos)
      ++errors;
  EXPECT_EQ(errors, 1u);
  // FixedUpdate follows the physics steps: 50 per second of game time.
  log->Clear();
  app->RunSeconds(1.0);
  // One step of slack allows for where the one-second window falls between two physics steps.
  EXPECT_NEAR(static_cast<double>(log->Count("fixed")), 50.0, 1.0);
}

// File names act as literal keys: case counts, and a dot in a module name is not turned into a
// directory separator.
TEST_F(MainTest, RequireKeysAreExact) {
  struct Case {
    std::map<std::string, std::string> files;
    bool starts;
    const char* expect;  // a log fragment
  } cases[] = {
      {{{"main.lua", "function start() print('started') end"}}, true, "started"},
      {{{"Main.lua", "function start() print('started') end"}}, false, "module 'main' not found"},
      {{{"main.lua", "require 'a.b'"}, {"a.b.lua", "print('dotted key')"}}, true, "dotted key"},
      {{{"main.lua", "require 'a.b'"}, {"a/b.lua", "print('slashed key')"}}, false, "module 'a.b' not found"},
  };
  for (const Case& c : cases) {
    Restart();
    // The table of script files is static and survives the restart. Left filled, the "main.lua" of
    // the first case could satisfy the second, which must fail because it has just "Main.lua".
    CheckResource::LuaFileData().clear();
    AgreeBeforehand();
    Scripts(c.files);
    Main* m = Boot();
    // Waiting for either outcome lets a failing case end early; 300 frames is the limit if neither
    // is reached.
    RunUntil([m] { return m->stage() == Main::Stage::Running || m->stage() == Main::Stage::ScriptsFailed; },
             300);
    EXPECT_EQ(m->stage(), c.starts ? Main::Stage::Running : Main::Stage::ScriptsFailed) << c.expect;
    EXPECT_TRUE(log->Contains(c.expect)) << c.expect;
    if (!c.starts) {
      // The loading screen stays and nothing is bound.
      EXPECT_EQ(Main::Instance(), nullptr);
      EXPECT_FALSE(m->startCB);
      EXPECT_TRUE(m->obj_go->activeInHierarchy());
    }
  }
}

// A missing start and an update that is a number both leave an empty callback, but the wrong type
// is also logged. The two real functions are still bound, so one bad entry does not spoil the
// others.
TEST_F(MainTest, EntryPointsThatAreMissingOrNotFunctionsStayUnbound) {
  AgreeBeforehand();
  Scripts({{"main.lua",
            "update = 5\nfunction nativeCallBack(s) print('cb ' .. s) end\nfunction socketSended(k) "
            "print('key ' .. math.type(k) .. ' ' .. k) end"}});
  Main* m = Boot();
  ASSERT_TRUE(RunToScripts(m));
  EXPECT_FALSE(m->startCB);
  EXPECT_FALSE(m->updateCB);
  EXPECT_TRUE(log->Contains("entry point update left unbound"));
  ASSERT_TRUE(m->nativeCallBack);
  ASSERT_TRUE(m->socketSendedCB);
  // The callback is called directly, without a session, to show that a 64-bit key reaches Lua as
  // an integer.
  m->socketSendedCB(int64_t(1) << 40);
  EXPECT_EQ(log->Count("key integer 1099511627776"), 1u);
  app->RunFrames(10);  // nothing unbound is called
  EXPECT_EQ(log->Count("ln_channel Main Start over"), 1u);
}

// Press times are seconds after a common base, in ascending order, and exits is the number of exit
// commands they should cause together.
struct BackCase {
  std::vector<double> presses;
  size_t exits;
};

class BackKeyTest : public MainTest, public ::testing::WithParamInterface<BackCase> {};

TEST_P(BackKeyTest, DoublePressWithinHalfASecondExits) {
  AgreeBeforehand();
  Scripts({{"main.lua", "function update() end"}});
  Main* m = Boot();
  ASSERT_TRUE(RunToScripts(m));
  // Starting a second later keeps the first press well clear of the start-up, so it cannot pair
  // with anything earlier.
  double base = app->time().time + 1.0;
  for (double t : GetParam().presses) {
    // The small tolerance stops rounding in the accumulated frame time from pushing a press one
    // frame too late, which would change the gap under test.
    RunUntil([&] { return app->time().time >= base + t - 1e-9; });
    engine::Input::Current().QueueKeyPress(engine::KeyCode::Escape);
    app->RunFrames(1);
  }
  app->RunFrames(3);
  EXPECT_EQ(Count(HostCalls(), "AndroidExit"), GetParam().exits);
  EXPECT_EQ(log->Count("双击返回按钮"), GetParam().exits);
}

TEST_F(MainTest, ASinglePressRightAfterTheStartIsNotAPair) {
  AgreeBeforehand();
  Scripts({{"main.lua", "function update() end"}});
  Main* m = Boot();
  // At 0.1 seconds the clock is still within the half-second threshold of zero. An initial press
  // time of zero must therefore not count as a first press.
  app->RunFrames(6);  // 0.1 s of game time
  engine::Input::Current().QueueKeyPress(engine::KeyCode::Escape);
  app->RunFrames(3);
  EXPECT_EQ(Count(HostCalls(), "AndroidExit"), 0u);
  // The press was noticed and remembered, so the missing exit is not just a lost key.
  EXPECT_GT(m->backButtonPressTime, 0.0);
}

// The threshold is 0.5 seconds, so a gap of 0.4 exits and 0.6 does not. In the third case the pair
// at 0.0 and 0.2 uses up both presses; otherwise 0.2 and 0.4 would form a second pair and exit
// twice.
INSTANTIATE_TEST_SUITE_P(Pairs, BackKeyTest,
                         ::testing::Values(BackCase{{0.0, 0.4}, 1}, BackCase{{0.0, 0.6}, 0},
                                           BackCase{{0.0, 0.2, 0.4}, 1}));

TEST_F(MainTest, StopgcSuspendsTheMaintenanceCountdown) {
  AgreeBeforehand();
  Scripts({{"main.lua", "function update() end"}});
  Main* m = Boot();
  ASSERT_TRUE(RunToScripts(m));
  app->RunSeconds(2.0);
  // The countdown starts at 5, so about 3 is left after two seconds; the bounds allow for a few
  // frames spent on reaching the scripts.
  float before = m->gccd;
  EXPECT_LT(before, 3.1f);
  EXPECT_GT(before, 2.9f);
  m->stopgc = true;
  app->RunSeconds(10.0);
  EXPECT_FLOAT_EQ(m->gccd, before);
  m->stopgc = false;
  app->RunSeconds(2.5);  // resumes with what was left
  EXPECT_NEAR(m->gccd, before - 2.5f, 0.05f);
  app->RunSeconds(1.0);  // and starts over at 5 once it runs out
  // With 3.0 before the pause, 0.5 is left after 2.5 seconds. The next second uses that up and
  // takes 0.5 from the new 5, which gives 4.5.
  EXPECT_NEAR(m->gccd, 5.0f - (1.0f - (before - 2.5f)), 0.05f);
}

TEST_F(MainTest, ASecondStartUpObjectIsDestroyedOnceScriptsRun) {
  AgreeBeforehand();
  Scripts({{"main.lua", "function update() end"}});
  Main* m = Boot();
  ASSERT_TRUE(RunToScripts(m));
  // The same scene is loaded again while the first Main is already the instance. The newcomer has
  // to give way, and two frames leave time for its removal.
  LoadStartupScene(*app);
  app->RunFrames(2);
  size_t mains = 0;
  for (engine::SceneObject* o : app->scene().objects())
    if (o->GetComponent<Main>()) ++mains;
  EXPECT_EQ(mains, 1u);
  EXPECT_EQ(Main::Instance(), m);
}

TEST_F(MainTest, QuittingFromTheDeclineConfirmationEndsTheRun) {
  Scripts({{"main.lua", kRecordingMain}});
  Main* m = Boot();
  app->RunFrames(3);
  auto& events = engine::EventSystem::Current();
  EXPECT_EQ(events.Press("Canvas/Xieyi/Cancel"), engine::PressResult::Pressed);
  EXPECT_FALSE(app->quitRequested());
  EXPECT_EQ(events.Press("Canvas/Xieyi/view2/ui/okBtn"), engine::PressResult::Pressed);
  EXPECT_TRUE(app->quitRequested());
  EXPECT_EQ(m->stage(), Main::Stage::WaitingForConsent);
  // Nothing was stored, so the next start would ask for consent again.
  EXPECT_EQ(engine::Preferences::Current().GetInt("yinsixieyi", 0), 0);
}

TEST_F(MainTest, ScriptsReachMainsPublicMembers) {
  AgreeBeforehand();
  Scripts({{"main.lua",
            "function start() Main.Instance.stopgc = true; Main.Instance:SetProgress(0.25) "
            "print('threshold ' .. Main.Instance.doubleClickTimeThreshold) end"}});
  Main* m = Boot();
  ASSERT_TRUE(RunToScripts(m));
  EXPECT_TRUE(m->stopgc);
  // The value set from start is still there afterwards, so the start routine does not write to the
  // bar once it has called the script's start.
  EXPECT_FLOAT_EQ(m->bar->value(), 0.25f);
  EXPECT_EQ(log->Count("threshold 0.5"), 1u);
}

TEST_F(MainTest, ProgressWithoutBarIsReported) {
  AgreeBeforehand();
  Scripts({{"main.lua", ""}});
  Main* m = Boot();
  // The bar is cleared after Boot, so the null can only be met by the call below, which logs it
  // and returns normally.
  m->bar = nullptr;
  m->SetProgress(0.5f);
  EXPECT_EQ(log->Count("ln_private bar is  null"), 1u);
}

}  // namespace
