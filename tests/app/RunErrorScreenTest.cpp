// The error screen of `shoal run --scripts`: a script error that stops the scripts, or one raised every
// frame, is drawn over the game (here in headless screenshots) with the scripts' file paths, and the
// log names files by path too.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/assets/Texture2D.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using shoal::test::ReadFile;
using shoal::test::TempDir;
using shoal::test::WriteFile;

namespace {

// The title's colour (a light red), and the panel's shade (almost black, a little red).
bool TitleRed(uint32_t rgba) {
  // Red is the top byte and alpha the lowest, which is not used: 0xFF6464FF gives 255, 100, 100
  // and counts as title.
  const int r = int(rgba >> 24), g = int((rgba >> 16) & 0xff), b = int((rgba >> 8) & 0xff);
  // The upper limits on green and blue keep white out, and the gap of more than 70 keeps out greys
  // and dull browns.
  return r > 190 && g > 60 && g < 160 && b < 150 && r - g > 70;
}
// Pure black passes too, since red need only be no less than green; the share of such pixels, not
// a single one, is what tells the panel from the game.
bool Shade(uint32_t rgba) {
  const int r = int(rgba >> 24), g = int((rgba >> 16) & 0xff), b = int((rgba >> 8) & 0xff);
  return r < 45 && g < 25 && b < 30 && r >= g;
}

TEST(RunErrorScreen, ScriptErrorsAreDrawnOverTheGameWithTheirFilePaths) {
  // `exitCode` and `panel` are separate because they do not go together: a module that fails to
  // load ends with status 1, while an error in each update lets the run finish with 0, and both
  // show the panel.
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    int exitCode;
    const char* logged;  // in the log (standard error), with the file's path
    bool panel;
  } cases[] = {
      {"syntax error in a module",
       {{"main.lua", "local shop = require('demo.shop')\nfunction start() end"},
        {"demo/shop.lua", "local M = {}\n\nfunction M.open(\n  x = = 1\nend\nreturn M\n"}},
       1,
       "demo/shop.lua:4: ')' expected near '='",
       true},
      {"error in every update",
       {{"main.lua",
         "local shop = require('demo.shop')\nfunction start() end\nfunction update() shop.tick() end"},
        {"demo/shop.lua", "local M = {}\nfunction M.tick()\n  local t = nil\n  return t.x\nend\nreturn M\n"}},
       0,
       "demo/shop.lua:4: attempt to index a nil value (local 't')",
       true},
      {"scripts that run clean", {{"main.lua", "function start() end\nfunction update() end"}}, 0, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    for (const auto& [file, text] : c.files) WriteFile(tmp / "scripts" / file, text);
    // The press at 0.2 s starts the scripts, and the picture at 0.8 s is taken well after that,
    // before the 60 frames end at 1 s.
    shoal::test::ProcessResult r =
        shoal::test::RunProcess({SHOAL_EXE,       "run",
                                 "--scripts",     (tmp / "scripts").string(),
                                 "--package",     std::string(SHOAL_SOURCE_DIR) + "/demo/scene",
                                 "--data-dir",    (tmp / "data").string(),
                                 "--fixed-clock", "--headless",
                                 "--window",      "360x640",
                                 "--frames",      "60",
                                 "--press",       "Canvas/Xieyi/OK@0.2",
                                 "--screenshot",  (tmp / "shot.png").string() + "@0.8",
                                 "--game-server", "127.0.0.1:1"},
                                tmp.path());
    EXPECT_EQ(r.code, c.exitCode) << r.out << r.err;
    EXPECT_NE(r.err.find(c.logged), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("demo.shop.lua"), std::string::npos) << "a module key where the file belongs";
    // Compared as two truth values, so the log line must be there with a panel and absent without
    // one.
    EXPECT_EQ(r.err.find("[error screen]") != std::string::npos, c.panel) << r.err;

    std::string error;
    auto shot = engine::DecodeTexture(ReadFile(tmp / "shot.png"), "shot.png", &error);
    // The picture is dereferenced from here on, so a failed decode has to stop the test.
    ASSERT_TRUE(shot) << error;
    int title = 0, shade = 0, samples = 0;
    // Every pixel of the top 40 rows is tested, because the title's letters are thin and a coarse
    // grid could miss them.
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < shot->width(); ++x) title += TitleRed(shot->GetPixel(x, y));
    // For the large shade every eighth pixel each way will do: a 360x640 picture gives 45 * 80 =
    // 3600 samples.
    for (int y = 0; y < shot->height(); y += 8)
      for (int x = 0; x < shot->width(); x += 8, ++samples) shade += Shade(shot->GetPixel(x, y));
    if (c.panel) {
      EXPECT_GT(title, 40) << "the title is drawn at the top";
      // Doubling the count asks for more than half without integer division: over 1800 of 3600.
      EXPECT_GT(shade * 2, samples) << "the shade covers the screen";
    } else {
      // Zero is possible only while the demo's own picture has no such red in its top rows.
      EXPECT_EQ(title, 0);
      EXPECT_LT(shade * 2, samples);
    }
  }
}

}  // namespace
