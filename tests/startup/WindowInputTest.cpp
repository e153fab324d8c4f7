// SDL's events reaching the shell: a click on the consent panel's OK button, the back key, the
// window's close button. Events are pushed into SDL's queue as a window would; no display needed.
#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/input/Screen.h"
#include "engine/platform/Preferences.h"
#include "engine/platform/sdl/SdlEvents.h"
#include "engine/render/Graphics.h"
#include "startup/Main.h"
#include "tests/startup/StartupFixture.h"

using namespace shoal;

namespace {

class WindowInputTest : public test::StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    events = std::make_unique<engine::SdlEvents>(*app);
    app->Get<engine::Graphics>();  // drawn as in a run: canvases follow the screen
  }
  void TearDown() override {
    events.reset();
    StartupTest::TearDown();
  }
  // Window coordinates (top-left origin) of an object's centre.
  SDL_Point CentreOf(const char* path) {
    engine::Rect r = app->scene().Find(path)->rectNode()->worldRect();
    int h = engine::Screen::Current().height();
    return {int(r.x + r.width / 2), int(float(h) - (r.y + r.height / 2))};
  }
  static void Mouse(Uint32 type, SDL_Point p) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = p.x;
    e.button.y = p.y;
    e.button.clicks = 1;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }
  static void Key(Uint32 type, SDL_Keycode key) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = key;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }
  std::unique_ptr<engine::SdlEvents> events;
};

TEST_F(WindowInputTest, AClickOnTheOkButtonAcceptsTheConsent) {
  Scripts({{"main.lua", "function update() end"}});
  Main* m = Boot();
  app->RunFrames(5);
  ASSERT_EQ(m->stage(), Main::Stage::WaitingForConsent);
  // A click beside the button does nothing.
  SDL_Point ok = CentreOf("Canvas/Xieyi/OK");
  SDL_Point beside{ok.x, ok.y + 200};
  Mouse(SDL_MOUSEBUTTONDOWN, beside);
  Mouse(SDL_MOUSEBUTTONUP, beside);
  app->RunFrames(3);
  EXPECT_EQ(m->stage(), Main::Stage::WaitingForConsent);

  Mouse(SDL_MOUSEBUTTONDOWN, ok);
  app->RunFrames(1);
  EXPECT_FALSE(m->btnBool);  // agreed on release, as a click
  Mouse(SDL_MOUSEBUTTONUP, ok);
  app->RunFrames(1);
  EXPECT_TRUE(m->btnBool);
  EXPECT_EQ(log->Count("ln_private InitBtn agree!"), 1u);
  EXPECT_EQ(engine::Preferences::Current().GetInt("yinsixieyi", 0), 1);
  EXPECT_TRUE(RunToScripts(m));
}

TEST_F(WindowInputTest, TheBackKeyReachesTheShellAndTheCloseButtonQuits) {
  AgreeBeforehand();
  Scripts({{"main.lua", "function update() end"}});
  Main* m = Boot();
  ASSERT_TRUE(RunToScripts(m));
  app->RunFrames(60);
  // The Android back key, then Escape 0.2 s later: a double press.
  Key(SDL_KEYDOWN, SDLK_AC_BACK);
  Key(SDL_KEYUP, SDLK_AC_BACK);
  app->RunFrames(1);
  EXPECT_GT(m->backButtonPressTime, 0.0);
  app->RunFrames(12);
  Key(SDL_KEYDOWN, SDLK_ESCAPE);
  app->RunFrames(1);
  Key(SDL_KEYUP, SDLK_ESCAPE);
  app->RunFrames(2);
  EXPECT_EQ(Count(HostCalls(), "AndroidExit"), 1u);
  EXPECT_EQ(log->Count("双击返回按钮"), 1u);

  SDL_Event quit{};
  quit.type = SDL_QUIT;
  ASSERT_EQ(SDL_PushEvent(&quit), 1);
  int64_t frames = app->RunFrames(100);
  EXPECT_LT(frames, 100);  // the run ended
  EXPECT_TRUE(app->quitRequested());
  EXPECT_EQ(log->Count("ln_socket Main OnApplicationQuit"), 1u);
}

}  // namespace
