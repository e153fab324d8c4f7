// `shoal run` drawing headless: the screen size, screenshots of the loading screen and the game, and
// bad display options refused before anything runs.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/assets/Texture2D.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using shoal::test::ReadFile;
using shoal::test::TempDir;

namespace {

// Runs the built executable as a child process on the demo's scripts and scene, and judges it by
// its exit code, its two output streams and the files it leaves. Run puts a test's own options
// after a fixed headless command line. The screenshots are then decoded and compared by size and
// content, while refused options are checked by their message and by the absence of a data folder.
// Files go under a temporary folder that belongs to the fixture, so each test starts with its own.
class RunScreenshotTest : public ::testing::Test {
 protected:
  shoal::test::ProcessResult Run(std::vector<std::string> extra, const char* dataDir = "data") {
    std::vector<std::string> argv{SHOAL_EXE,       "run",
                                  "--scripts",     std::string(SHOAL_SOURCE_DIR) + "/demo/scripts",
                                  "--package",     std::string(SHOAL_SOURCE_DIR) + "/demo/scene",
                                  "--data-dir",    (tmp / dataDir).string(),
                                  "--fixed-clock", "--headless",
                                  "--game-server", "127.0.0.1:1"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return shoal::test::RunProcess(argv, tmp.path());
  }
  // A failed decode is recorded but does not stop the test, and null comes back, so callers must
  // check the result before using it.
  std::shared_ptr<engine::Texture2D> Png(const fs::path& file) {
    std::string error;
    auto t = engine::DecodeTexture(ReadFile(file), file.string(), &error);
    EXPECT_TRUE(t) << error;
    return t;
  }
  // Samples every fourth pixel both ways, so a 360x640 image gives 90 x 160 = 14400 samples. The
  // result is a lower bound: a colour found only between the samples is missed.
  static size_t Colours(const engine::Texture2D& t) {
    std::set<uint32_t> seen;
    for (int y = 0; y < t.height(); y += 4)
      for (int x = 0; x < t.width(); x += 4) seen.insert(t.GetPixel(x, y));
    return seen.size();
  }
  TempDir tmp;
};

TEST_F(RunScreenshotTest, ScreenshotsOfTheConsentPanelAndTheGameAtTheAskedSize) {
  // The press at 0.5 s falls between the two shots, so 0.25 s shows the panel and 1.5 s what
  // follows it. The later shot is given first, so the options need not be in time order. The 100
  // frames must reach 1.5 s, at least 0.015 s a frame.
  auto r =
      Run({"--window", "360x640", "--frames", "100", "--press", "Canvas/Xieyi/OK@0.5", "--screenshot",
           (tmp / "game.png").string() + "@1.5", "--screenshot", (tmp / "consent.png").string() + "@0.25"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("[screenshot] " + (tmp / "consent.png").string() + " at 0.250 s"), std::string::npos)
      << r.out;
  auto consent = Png(tmp / "consent.png");
  auto game = Png(tmp / "game.png");
  ASSERT_TRUE(consent && game);
  EXPECT_EQ(consent->width(), 360);  // the asked size, though the start-up fixes a portrait screen
  EXPECT_EQ(consent->height(), 640);
  EXPECT_GT(Colours(*consent), 4u);  // buttons and text, not a blank frame
  EXPECT_NE(consent->pixels(), game->pixels());
}

TEST_F(RunScreenshotTest, AScreenshotAfterTheRunEndsIsReportedAndBadOptionsAreRefused) {
  auto r = Run({"--frames", "10", "--screenshot", (tmp / "late.png").string() + "@5"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.err.find("1 screenshot(s) not taken: the run ended first"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(tmp / "late.png"));

  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--window", "12x10"}, "expected WIDTHxHEIGHT"},
      {{"--window", "720by1280"}, "expected WIDTHxHEIGHT"},
      {{"--screenshot", "shot.jpg@1"}, "must end in .png"},
      {{"--screenshot", "shot.png@later"}, "is not a number of seconds"},
      {{"--screenshot", "shot.png"}, "expected FILE.png@SECONDS"},
      {{"--screenshot", (tmp / "no" / "such" / "dir" / "a.png").string() + "@1"}, "no folder"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    // Keeps the run short should a bad option be accepted.
    args.insert(args.end(), {"--frames", "5"});
    // A data folder name that no other run here uses, so finding it afterwards could only mean
    // that a refused run had created it.
    auto bad = Run(args, "data-bad");
    EXPECT_EQ(bad.code, 2) << c.message;
    EXPECT_NE(bad.err.find(c.message), std::string::npos) << bad.err;
    EXPECT_FALSE(fs::exists(tmp / "data-bad")) << c.message;
  }
}

}  // namespace
