// The demo game end to end: `shoal demo` without a display plays its scripted session against the
// embedded content server and game server, and the log, the game server's record, the mixed sound
// and the battle screenshot have to agree with one another.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "engine/assets/Texture2D.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace shoal::test {
namespace {

// Peak of a 16-bit PCM WAV file (the clip as the art script wrote it).
int WavPeak(const fs::path& file) {
  std::string bytes = ReadFile(file);
  size_t data = bytes.find("data");
  if (data == std::string::npos || data + 8 > bytes.size()) return -1;
  int peak = 0;
  for (size_t i = data + 8; i + 1 < bytes.size(); i += 2) {
    int16_t v;
    std::memcpy(&v, bytes.data() + i, 2);
    peak = std::max(peak, std::abs(int(v)));
  }
  return peak;
}

std::vector<std::smatch> All(const std::string& text, const std::regex& re) {
  std::vector<std::smatch> out;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
    out.push_back(*it);
  return out;
}

// A warm pixel (orange, yellow, red): fish, fins and shells have them, the seabed has none.
bool Warm(uint32_t rgba) {
  const int r = int(rgba >> 24), b = int((rgba >> 8) & 0xff);
  return r > 180 && b < 130;
}

TEST(DemoSession, PlaysTheScriptedBattleAndTheServerKeepsTheScore) {
  TempDir tmp;
  const fs::path mix = tmp / "mix.raw";
  ProcessResult r = RunProcess({SHOAL_EXE, "demo", "--headless", "--first-release-only", "--out",
                                tmp.path().string(), "--audio-file", mix.string()},
                               tmp.path());
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  const std::string& log = r.out;

  // Fish swim on the paths the path editor exported into the script data.
  const std::string paths = ReadFile(std::string(SHOAL_BINARY_DIR) + "/demo-src/luadata/Paths.lua");
  auto spawned = All(log, std::regex(R"(demo fish \d+ (\w+) on path (\d+) at speed)"));
  ASSERT_GE(spawned.size(), 5u) << log;
  for (const auto& m : spawned)
    EXPECT_NE(paths.find("self.datas[" + m[2].str() + "]="), std::string::npos) << m[0];

  // Every catch shows the gold the server priced it at.
  auto catches = All(log, std::regex(R"(demo catch \d+ (\w+): label \+(\d+))"));
  auto priced = All(log, std::regex(R"(demo server: (\w+) caught for (\d+) gold, total (\d+) gold)"));
  ASSERT_GE(catches.size(), 1u) << log;
  std::map<std::string, std::string> price;
  for (const auto& m : priced) price[m[1]] = m[2];
  for (const auto& m : catches) EXPECT_EQ(price[m[1]], m[2].str()) << m[0];

  // The summary comes from the game's state and agrees with the server's record of the player.
  std::smatch summary, record;
  ASSERT_TRUE(std::regex_search(
      log, summary,
      std::regex(R"(demo summary: fish spawned (\d+), caught (\d+), gold (\d+) \(server (\d+)\), )"
                 R"(score (\d+), shots (\d+), frames (\d+), longest frame [\d.]+ ms.*)"
                 R"(bullets pooled at most (\d+) of (\d+))")))
      << log;
  ASSERT_TRUE(std::regex_search(
      log, record,
      std::regex(R"(\[gameserver\] record of demo-\d+: (\d+) catches, (\d+) shots, gold (\d+))")))
      << log;
  EXPECT_EQ(summary[2], std::to_string(catches.size()));
  EXPECT_EQ(summary[3], summary[4]) << "the game's gold and the server's answer differ";
  EXPECT_EQ(summary[4], record[3]);
  EXPECT_EQ(summary[2], record[1]);
  EXPECT_NEAR(std::stoi(summary[7]), 1200, 3) << "20 s of the manual clock";
  EXPECT_GT(std::stoi(summary[6]), 20);
  EXPECT_LE(std::stoi(summary[8]), std::stoi(summary[9])) << "the bullet pool grew past its cap";
  EXPECT_NE(log.find("DesktopHost: the device vibrates"), std::string::npos) << "no big catch";
  EXPECT_NE(log.find(R"(demo notice says {"path":"notice","read":"1"})"), std::string::npos)
      << "the notice page";
  // The virtual joystick is built beside the pointer aiming and switched on (JoyMonoBehavior starts it off).
  EXPECT_NE(log.find("demo joystick ready, activated true"), std::string::npos) << "the joystick";
  // After the battle the session opens the shop by its tab and the page view snaps to the second page.
  const size_t opened = log.find("demo shop opened");
  ASSERT_NE(opened, std::string::npos) << log;
  EXPECT_GT(opened, log.find("demo drawn ")) << "the shop opened before the battle's screenshot";
  EXPECT_NE(log.find("demo shop page 2 of 3", opened), std::string::npos) << log;
  EXPECT_EQ(log.find("页码不存在"), std::string::npos);

  // The effects are mixed over the music: louder than the music alone at its volume (0.5).
  const int music = WavPeak(std::string(SHOAL_BINARY_DIR) + "/demo-src/assets/audio/music/music.wav");
  ASSERT_GT(music, 0);
  MixStats stats = Measure(ReadRawSamples(mix));
  EXPECT_GT(stats.peak, music / 2 + 1500) << "no effect in the mix";

  // The battle screenshot shows fish and shells where the game says it drew them.
  std::string error;
  auto shot = engine::DecodeTexture(ReadFile(tmp / "battle.png"), "battle.png", &error);
  ASSERT_TRUE(shot) << error;
  auto drawn = All(log, std::regex(R"(demo drawn (fish|bullet) (\w+) at (-?\d+),(-?\d+))"));
  int checked = 0, seen = 0;
  for (const auto& m : drawn) {
    const int x = std::stoi(m[3]), y = std::stoi(m[4]);
    // The shark is grey; the top bar and the frame-rate box cover what lies below them.
    if (m[2] == "shark" || x < 12 || y < 140 || x >= shot->width() - 12 || y >= shot->height() - 12) continue;
    ++checked;
    bool warm = false;
    for (int dy = -10; dy <= 10 && !warm; ++dy)
      for (int dx = -10; dx <= 10 && !warm; ++dx) warm = Warm(shot->GetPixel(x + dx, y + dy));
    if (warm) ++seen;
  }
  ASSERT_GE(checked, 3) << log;
  EXPECT_GE(seen * 10, checked * 8) << seen << " of " << checked << " drawn objects found in the screenshot";
}

// The second content release reaches the same device as a hot update: the new fish table, and nothing
// else downloaded again.
TEST(DemoSession, TheSecondReleaseBringsTheFasterTangAndNothingElse) {
  TempDir tmp;
  ProcessResult r = RunProcess(
      {SHOAL_EXE, "demo", "--headless", "--session", "3", "--out", tmp.path().string()}, tmp.path());
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  const std::string& log = r.out;
  const size_t first = log.find("demo fish table: clown 1.60, tang 1.20,");
  const size_t again = log.find("[demo] the second content release at ");
  const size_t second = log.find("demo fish table: clown 1.60, tang 2.40,");
  ASSERT_NE(first, std::string::npos) << log;
  ASSERT_NE(again, std::string::npos) << log;
  ASSERT_NE(second, std::string::npos) << log;
  EXPECT_LT(first, again);
  EXPECT_LT(again, second);
  std::smatch downloads;
  ASSERT_TRUE(
      std::regex_search(log, downloads, std::regex(R"(\[demo\] the first release came in (\d+) downloads)")));
  EXPECT_GT(std::stoi(downloads[1]), 10);
  EXPECT_NE(log.find("[demo] the second release downloaded: version.json, version.json.sig, luadata.ab\n"),
            std::string::npos)
      << log;
  // The second start played too, against the same game server.
  EXPECT_EQ(All(log, std::regex("demo summary: ")).size(), 2u) << log;
}

}  // namespace
}  // namespace shoal::test
