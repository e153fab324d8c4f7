// The game in a real window on a virtual X display of the test's own, played with real X input
// (xdotool's XTest clicks, presses and drags): an instant click on a button, the demo's fire button,
// stick and shop, and the error screen's pixels.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/assets/Texture2D.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/XServer.h"

namespace fs = std::filesystem;
using shoal::test::ChildProcess;
using shoal::test::ReadFile;
using shoal::test::TempDir;
using shoal::test::WriteFile;
using shoal::test::Xdotool;
using shoal::test::XServer;

namespace {

// Positions in the game's 720 x 1280 window, from its top-left corner: the consent panel's OK, and in
// the demo's battle its fire button (the hud's lower-right corner), its stick (lower left, above the
// tab bar), the shop's tab and a place on the open field.
struct Spot {
  int x, y;
};
constexpr Spot kConsentOk{520, 860}, kFire{625, 1185}, kStick{120, 1080}, kShopTab{230, 1240},
    kField{360, 520};

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(x.ok()) << x.error(); }
  // The game's window, once it is mapped (bounded wait).
  std::string Window(ChildProcess& game) {
    for (int i = 0; i < 100; ++i) {
      std::string error;
      std::string out = Xdotool({"search", "--onlyvisible", "--name", "^shoal$"}, &error);
      if (!out.empty()) return out.substr(0, out.find('\n'));
      game.ReadUntil("\n", std::chrono::milliseconds(100));
    }
    ADD_FAILURE() << "no game window appeared\n" << game.output;
    return "";
  }
  void Do(const std::vector<std::string>& args) {
    std::string error;
    Xdotool(args, &error);
    EXPECT_TRUE(error.empty()) << error;
  }
  void MoveTo(const std::string& w, Spot s) {
    Do({"mousemove", "--sync", "--window", w, std::to_string(s.x), std::to_string(s.y)});
  }
  // Press and release at once, as a quick click does (both arrive within one frame).
  void Click(const std::string& w, Spot s) {
    MoveTo(w, s);
    Do({"click", "1"});
  }
  static size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
  // Reads the game's output for a while (the game runs on the real clock).
  static void Settle(ChildProcess& game, int ms) {
    game.ReadUntil("\x01never\x01", std::chrono::milliseconds(ms));
  }
  XServer x;
  TempDir tmp;
};

TEST_F(WindowTest, AnInstantClickPressesTheConsentButton) {
  ChildProcess game({SHOAL_EXE, "run", "--scripts", std::string(SHOAL_SOURCE_DIR) + "/demo/scripts",
                     "--package", std::string(SHOAL_SOURCE_DIR) + "/demo/scene", "--data-dir",
                     (tmp / "data").string(), "--game-server", "127.0.0.1:1", "--seconds", "60"});
  ASSERT_TRUE(game.ReadUntil("ln_private Btngo start")) << game.output;
  const std::string w = Window(game);
  ASSERT_FALSE(w.empty());
  Settle(game, 1000);  // the panel comes in
  Click(w, kConsentOk);
  EXPECT_TRUE(game.ReadUntil("ln_private InitBtn agree!", std::chrono::seconds(10))) << game.output;
  EXPECT_TRUE(game.ReadUntil("demo start, Main.Instance is set", std::chrono::seconds(10))) << game.output;
  game.Signal(SIGTERM);
  game.Wait();
}

// The demo's battle in a window: what the fire button, the stick and the shop take is not a press on
// the field, and an instant click on the fire button fires one shot.
TEST_F(WindowTest, TheDemosInterfaceTakesItsPressesAndAnInstantTapFiresOnce) {
  ChildProcess game({SHOAL_EXE, "demo", "--rate", "0", "--seconds", "120", "--out", (tmp / "out").string()});
  ASSERT_TRUE(game.ReadUntil("ln_private Btngo start")) << game.output;
  const std::string w = Window(game);
  ASSERT_FALSE(w.empty());
  Settle(game, 1000);  // the consent panel comes in; in a window the player answers it
  Click(w, kConsentOk);
  ASSERT_TRUE(game.ReadUntil("demo battle ready", std::chrono::seconds(60))) << game.output;
  // The notice page lies over the game: its link closes it (reached with the keyboard).
  std::string page;
  for (int i = 0; i < 100 && page.empty(); ++i) {
    std::string error;
    std::istringstream found(Xdotool({"search", "--onlyvisible", "--name", "^shoal$"}, &error));
    for (std::string id; std::getline(found, id);)
      if (!id.empty() && id != w) page = id;
    if (page.empty()) Settle(game, 100);
  }
  ASSERT_FALSE(page.empty()) << "no notice page\n" << game.output;
  // The page may still be loading: a few tries, each a second and a half apart.
  bool closed = false;
  for (int attempt = 0; attempt < 6 && !closed; ++attempt) {
    Settle(game, 1000);
    Do({"windowfocus", "--sync", page});
    Do({"key", "--window", page, "Tab", "Return"});
    closed = game.ReadUntil("demo notice says", std::chrono::milliseconds(1500));
  }
  ASSERT_TRUE(closed) << game.output;
  Settle(game, 500);
  const std::string shot = "received: {\"Opcode\":2,";

  // An instant click on the fire button: one shot (reported half a second later, as a click is), and
  // the cannon does not turn to the button.
  size_t before = Count(game.output, shot);
  size_t aims = Count(game.output, "at a press on the field");
  Click(w, kFire);
  Settle(game, 1200);
  EXPECT_EQ(Count(game.output, shot), before + 1) << game.output;
  EXPECT_NE(game.output.find("demo fire button: tap"), std::string::npos) << game.output;
  EXPECT_EQ(Count(game.output, "at a press on the field"), aims)
      << "the fire button's press aimed the cannon";

  // An instant press on the stick fires nothing.
  before = Count(game.output, shot);
  Click(w, kStick);
  Settle(game, 800);
  EXPECT_EQ(Count(game.output, shot), before) << "a press on the stick fired";
  EXPECT_EQ(Count(game.output, "at a press on the field"), aims);

  // A press on the field aims there and fires.
  Click(w, kField);
  Settle(game, 600);
  EXPECT_EQ(Count(game.output, "at a press on the field"), aims + 1) << game.output;

  // The shop open, a swipe over its pages fires nothing.
  Click(w, kShopTab);
  ASSERT_TRUE(game.ReadUntil("demo shop opened", std::chrono::seconds(10))) << game.output;
  Settle(game, 500);
  before = Count(game.output, shot);
  MoveTo(w, {560, 640});
  Do({"mousedown", "1"});
  for (int x = 520; x >= 160; x -= 40) {
    MoveTo(w, {x, 640});
    Settle(game, 30);
  }
  Do({"mouseup", "1"});
  Settle(game, 800);
  EXPECT_EQ(Count(game.output, shot), before) << "the swipe over the shop fired";
  EXPECT_EQ(Count(game.output, "at a press on the field"), aims + 1);
  game.Signal(SIGTERM);
  game.Wait();
}

// The demo's battle run from its script folder with --watch, on the device a demo left: after each of
// three reloads the new joystick takes the mouse and turns the cannon, as after the first start.
TEST_F(WindowTest, AfterEachReloadTheBattlesJoystickWorks) {
  shoal::test::ProcessResult kept =
      shoal::test::RunProcess({SHOAL_EXE, "demo", "--headless", "--session", "2", "--first-release-only",
                               "--keep", "--out", (tmp / "out").string()},
                              tmp.path());
  ASSERT_EQ(kept.code, 0) << kept.out << kept.err;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(kept.out, m, std::regex(R"(\[demo\] kept (\S+) )"))) << kept.out;
  const fs::path work = m[1].str();
  // The script folder holds what the content's two script archives hold: the scripts and their data.
  fs::copy(fs::path(SHOAL_BINARY_DIR) / "demo-src/scripts", tmp / "scripts", fs::copy_options::recursive);
  fs::copy(fs::path(SHOAL_BINARY_DIR) / "demo-src/luadata", tmp / "scripts",
           fs::copy_options::recursive | fs::copy_options::skip_existing);
  ChildProcess game({SHOAL_EXE, "run", "--scripts", (tmp / "scripts").string(), "--watch", "--package",
                     (work / "package").string(), "--data-dir", (work / "data").string(), "--settings",
                     (work / "settings.json").string(), "--game-server", "127.0.0.1:1", "--seconds", "120"});
  ASSERT_TRUE(game.ReadUntil("demo battle ready", std::chrono::seconds(30))) << game.output;
  const std::string w = Window(game);
  ASSERT_FALSE(w.empty());
  auto driveTheStick = [&](int round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const size_t aimed = Count(game.output, "demo joystick aims the cannon");
    Settle(game, 500);
    MoveTo(w, kStick);
    Do({"mousedown", "1"});
    for (int dx = 10; dx <= 70; dx += 20) {
      MoveTo(w, {kStick.x + dx, kStick.y});
      Settle(game, 50);
    }
    Settle(game, 300);
    Do({"mouseup", "1"});
    Settle(game, 300);
    EXPECT_EQ(Count(game.output, "demo joystick aims the cannon"), aimed + 1) << game.output;
  };
  driveTheStick(0);
  for (int round = 1; round <= 3; ++round) {
    const size_t started = Count(game.output, "[watch] the scripts started again");
    std::string battle = ReadFile(tmp / "scripts/demo/battle.lua");
    WriteFile(tmp / "scripts/demo/battle.lua", battle + "\n-- reload " + std::to_string(round) + "\n");
    for (int i = 0; i < 100 && Count(game.output, "[watch] the scripts started again") == started; ++i)
      Settle(game, 100);
    ASSERT_EQ(Count(game.output, "[watch] the scripts started again"), started + 1) << game.output;
    EXPECT_NE(game.output.rfind("demo joystick ready, activated true"), std::string::npos);
    driveTheStick(round);
  }
  EXPECT_EQ(game.output.find("[error screen]"), std::string::npos) << game.output;
  game.Signal(SIGTERM);
  game.Wait();
  fs::remove_all(work);
}

// A syntax error in a window run under --watch: the error screen shows over the game, in the window's
// own screenshot.
TEST_F(WindowTest, ASyntaxErrorShowsTheErrorScreenInTheWindow) {
  WriteFile(tmp / "scripts/main.lua", "local shop = require('demo.shop')\nfunction start() end\n");
  WriteFile(tmp / "scripts/demo/shop.lua", "local M = {}\n\nlocal x = = 2\nreturn M\n");
  ChildProcess game({SHOAL_EXE, "run", "--scripts", (tmp / "scripts").string(), "--watch", "--package",
                     std::string(SHOAL_SOURCE_DIR) + "/demo/scene", "--data-dir", (tmp / "data").string(),
                     "--game-server", "127.0.0.1:1", "--press", "Canvas/Xieyi/OK@0.3", "--screenshot",
                     (tmp / "error.png").string() + "@2", "--seconds", "60"});
  ASSERT_TRUE(game.ReadUntil("[error screen] Script error: main did not load", std::chrono::seconds(20)))
      << game.output;
  EXPECT_NE(game.output.find("demo/shop.lua:3: unexpected symbol near '='"), std::string::npos)
      << game.output;
  ASSERT_FALSE(Window(game).empty());
  ASSERT_TRUE(game.ReadUntil("[screenshot] " + (tmp / "error.png").string(), std::chrono::seconds(20)))
      << game.output;
  game.Signal(SIGTERM);
  game.Wait();
  std::string error;
  auto png = engine::DecodeTexture(ReadFile(tmp / "error.png"), "error.png", &error);
  ASSERT_TRUE(png) << error;
  int title = 0, shade = 0, samples = 0;
  for (int y = 0; y < png->height(); y += 4)
    for (int x = 0; x < png->width(); x += 4, ++samples) {
      const uint32_t p = png->GetPixel(x, y);
      const int r = int(p >> 24), g = int((p >> 16) & 0xff), b = int((p >> 8) & 0xff);
      if (y < 80 && r > 190 && r - g > 70 && b < 150) ++title;
      if (r < 45 && g < 25 && b < 30) ++shade;
    }
  EXPECT_GT(title, 10) << "no title at the top";
  EXPECT_GT(shade * 2, samples) << "no shade over the window";
}

}  // namespace
