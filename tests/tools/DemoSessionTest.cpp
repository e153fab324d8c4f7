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

  // Every catch's label shows what the server paid: the fish's multiple times the bet that hit it.
  auto catches = All(log, std::regex(R"(demo catch \d+ (\w+) x(\d+) at bet (\d+): label (\+\d+|\?))"));
  ASSERT_GE(catches.size(), 1u) << log;
  bool big = false;
  for (const auto& m : catches) {
    if (m[4] != "?") {
      EXPECT_EQ(m[4].str(), "+" + std::to_string(std::stoi(m[2]) * std::stoi(m[3]))) << m[0];
    }
    big = big || std::stoi(m[2]) >= 15;
  }
  if (big) {
    EXPECT_NE(log.find("DesktopHost: the device vibrates"), std::string::npos) << "a big catch, no vibration";
  }

  // The summary is the game's own account; the server's record of the player has to agree with it.
  std::smatch summary, record;
  ASSERT_TRUE(std::regex_search(
      log, summary,
      std::regex(
          R"(demo summary: players (\d+), shots (\d+), spent (\d+), won (\d+), caught (\d+) \(([^)]*)\), )"
          R"(refused (\d+), escaped (\d+), boss (\w+), bought (\w+), this session's gold [+-]\d+, )"
          R"(gold (\d+) \(server (\d+)\), )"
          R"(levels (\d+), frames (\d+), longest frame [\d.]+ ms.*bullets pooled at most (\d+) of (\d+))")))
      << log;
  ASSERT_TRUE(std::regex_search(
      log, record,
      std::regex(
          R"(\[gameserver\] record of demo-\d+: players (\d+), shots (\d+), refused (\d+), spent (\d+), )"
          R"(won (\d+), caught (\d+) \(([^)]*)\), escaped (\d+), bought (\w+), gold (-?\d+))")))
      << log;
  EXPECT_EQ(summary[1], record[1]) << "players";
  EXPECT_EQ(summary[2], record[2]) << "shots";
  EXPECT_EQ(summary[3], record[4]) << "spent";
  EXPECT_EQ(summary[4], record[5]) << "won";
  EXPECT_EQ(summary[5], record[6]) << "caught";
  EXPECT_EQ(summary[6], record[7]) << "caught by kind";
  EXPECT_EQ(summary[7], record[3]) << "refused";
  EXPECT_EQ(summary[10], record[9]) << "bought";
  EXPECT_EQ(summary[11], summary[12]) << "the game's gold and the server's differ";
  EXPECT_EQ(summary[12], record[10]);
  EXPECT_EQ(summary[5].str(), std::to_string(catches.size()));
  const int price = summary[10] == "jade" ? 200 : summary[10] == "bronze" ? 100 : -1;
  ASSERT_GT(price, 0) << "nothing bought: " << summary[0];
  EXPECT_EQ(std::stol(summary[11]), 500 - std::stol(summary[3]) + std::stol(summary[4]) - price);
  EXPECT_GE(std::stoi(summary[7]), 1) << "no unaffordable shot refused";
  EXPECT_GE(std::stoi(summary[13]), 3) << "the cannon level changed fewer than three times";
  EXPECT_TRUE(summary[9] == "caught" || summary[9] == "escaped") << summary[0];
  EXPECT_NEAR(std::stoi(summary[14]), 1200, 3) << "20 s of the manual clock";
  EXPECT_GT(std::stoi(summary[2]), 20);
  EXPECT_LE(std::stoi(summary[15]), std::stoi(summary[16])) << "the bullet pool grew past its cap";
  // The refused shot was told to the player, and so was the skin too dear.
  EXPECT_NE(log.find("demo toast: 金币不足"), std::string::npos) << log;
  EXPECT_NE(log.find("demo shop says: 金币不足：黄金炮要 2000 金币"), std::string::npos) << log;
  // The boss came with its banner and music; the settings moved the shell's sound and vibration.
  EXPECT_NE(log.find("demo boss shark appears"), std::string::npos) << log;
  EXPECT_NE(log.find("demo school of 5 "), std::string::npos) << log;
  EXPECT_NE(log.find("demo settings: music volume 0.60"), std::string::npos) << log;
  EXPECT_NE(log.find("demo settings: effect volume 0.70"), std::string::npos) << log;
  const size_t off = log.find("demo settings: vibration off");
  ASSERT_NE(off, std::string::npos) << log;
  EXPECT_NE(log.find("demo settings: vibration on", off), std::string::npos) << log;
  // The notice page: read, closed, reopened from the top bar and read again.
  EXPECT_EQ(All(log, std::regex(R"(demo notice says \{"path":"notice","read":"1"\})")).size(), 2u) << log;
  EXPECT_NE(log.find("demo notice reopened"), std::string::npos);
  // The virtual joystick is built beside the pointer aiming and switched on (JoyMonoBehavior starts it off).
  EXPECT_NE(log.find("demo joystick ready, activated true"), std::string::npos) << "the joystick";
  // After the battle the session opens the shop by its tab and the page view snaps to the second page.
  const size_t opened = log.find("demo shop opened");
  ASSERT_NE(opened, std::string::npos) << log;
  EXPECT_GT(opened, log.find("demo frame 1 at")) << "the shop opened before the battle's screenshot";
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
  // What the scripts logged of that frame ("demo frame 1"), up to the next frame's lines.
  const size_t frame1 = log.find("demo frame 1 at");
  ASSERT_NE(frame1, std::string::npos) << log;
  const size_t frame1End = log.find("demo frame ", frame1 + 10);
  const std::string battleFrame =
      log.substr(frame1, frame1End == std::string::npos ? std::string::npos : frame1End - frame1);
  auto drawn = All(battleFrame, std::regex(R"(demo drawn (fish|bullet) (\w+) at (-?\d+),(-?\d+))"));
  int checked = 0, seen = 0;
  for (const auto& m : drawn) {
    const int x = std::stoi(m[3]), y = std::stoi(m[4]);
    // The shark is grey, the ray purple, the octopus pink and the swordfish blue; the top bar and the
    // frame-rate box cover what lies below them.
    // The cannon's controls, the joystick, the fire button and the tabs cover the screen's lowest 340
    // pixels.
    if (m[2] == "shark" || m[2] == "ray" || m[2] == "octopus" || m[2] == "swordfish" || x < 12 || y < 140 ||
        x >= shot->width() - 12 || y >= shot->height() - 340)
      continue;
    ++checked;
    bool warm = false;
    for (int dy = -14; dy <= 14 && !warm; ++dy)
      for (int dx = -14; dx <= 14 && !warm; ++dx) warm = Warm(shot->GetPixel(x + dx, y + dy));
    if (warm) ++seen;
  }
  ASSERT_GE(checked, 3) << log;
  EXPECT_GE(seen * 10, checked * 8) << seen << " of " << checked << " drawn objects found in the screenshot";

  // Coins of a catch in flight: coins-N.png is the frame logged as "demo frame N+1".
  int coins = 0, found = 0;
  for (int n = 1; n <= 10; ++n) {
    const std::string tag = "demo frame " + std::to_string(n + 1) + " at";
    const size_t from = log.find(tag);
    ASSERT_NE(from, std::string::npos) << tag;
    const size_t to = log.find("demo frame ", from + tag.size());
    const std::string part = log.substr(from, to == std::string::npos ? std::string::npos : to - from);
    auto frame =
        engine::DecodeTexture(ReadFile(tmp / ("coins-" + std::to_string(n) + ".png")), "coins", &error);
    ASSERT_TRUE(frame) << error;
    for (const auto& m : All(part, std::regex(R"(demo drawn coin gold at (-?\d+),(-?\d+))"))) {
      const int x = std::stoi(m[1]), y = std::stoi(m[2]);
      if (x < 24 || y < 90 || x >= frame->width() - 24 || y >= frame->height() - 24)
        continue;  // under the bar
      ++coins;
      bool gold = false;
      for (int dy = -10; dy <= 10 && !gold; ++dy)
        for (int dx = -10; dx <= 10 && !gold; ++dx) {
          const uint32_t p = frame->GetPixel(x + dx, y + dy);
          gold = int(p >> 24) > 200 && int((p >> 16) & 0xff) > 140 && int((p >> 8) & 0xff) < 110;
        }
      if (gold) ++found;
    }
  }
  ASSERT_GE(coins, 1) << "no coin in flight in any of the ten frames";
  EXPECT_GE(found * 10, coins * 8) << found << " of " << coins << " coins found where the log says";

  // The shop after the battle, on its second page: the two cards' prices in gold lettering under
  // them, none between them.
  auto shop = engine::DecodeTexture(ReadFile(tmp / "shop.png"), "shop.png", &error);
  ASSERT_TRUE(shop) << error;
  auto yellow = [&](int cx, int cy, int w, int h) {
    int n = 0;
    for (int y = cy - h; y <= cy + h; ++y)
      for (int x = cx - w; x <= cx + w; ++x) {
        const uint32_t p = shop->GetPixel(x, y);
        if (int(p >> 24) > 200 && int((p >> 16) & 0xff) > 170 && int((p >> 8) & 0xff) < 90) ++n;
      }
    return n;
  };
  const int midX = shop->width() / 2, priceY = shop->height() / 2 + 124;
  EXPECT_GT(yellow(midX - 100, priceY, 50, 14), 20) << "no price under the left card";
  EXPECT_GT(yellow(midX + 100, priceY, 50, 14), 20) << "no price under the right card";
  EXPECT_EQ(yellow(midX, priceY, 30, 14), 0);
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
  // The second start played too, against the same game server, and wears the skin the first bought
  // (kept in the preferences).
  EXPECT_EQ(All(log, std::regex("demo summary: ")).size(), 2u) << log;
  std::smatch bought;
  ASSERT_TRUE(std::regex_search(log, bought, std::regex(R"(demo summary: .* bought (\w+),)"))) << log;
  ASSERT_NE(bought[1], "none") << log;
  EXPECT_NE(log.find("demo cannon skin " + bought[1].str(), second), std::string::npos) << log;
}

// A room of two: the player and a bot, each a shell of its own against the demo's servers, see each
// other's cannon, shots and catches through the game server.
TEST(DemoSession, APlayerAndABotSeeEachOthersShots) {
  TempDir tmp;
  ProcessResult r = RunProcess({SHOAL_EXE, "demo", "--headless", "--first-release-only", "--bots", "1",
                                "--session", "12", "--out", tmp.path().string()},
                               tmp.path());
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  const std::string& log = r.out;
  std::smatch player;
  ASSERT_TRUE(std::regex_search(log, player, std::regex(R"(\[gameserver\] record of (demo-\d+): )"))) << log;
  const std::string bot = player[1].str() + "-bot-00000";
  EXPECT_NE(log.find("demo room: " + bot + " sits at seat "), std::string::npos) << log;
  EXPECT_NE(log.find("demo room: first shot seen from " + bot), std::string::npos) << log;
  std::smatch summary;
  ASSERT_TRUE(std::regex_search(log, summary,
                                std::regex(R"(demo summary: players (\d+), .* others' shots seen (\d+))")))
      << log;
  EXPECT_EQ(summary[1], "2");
  EXPECT_GT(std::stoi(summary[2]), 0);
  EXPECT_NE(log.find("[gameserver] record of " + bot + ": players 2, "), std::string::npos) << log;
  // The bot's own log: it saw the player sit down and shoot.
  const std::string botLog = ReadFile(tmp / "bot-1.log");
  EXPECT_NE(botLog.find("demo bot " + bot + " plays"), std::string::npos) << botLog;
  EXPECT_NE(botLog.find("demo room: first shot seen from " + player[1].str()), std::string::npos) << botLog;
}

}  // namespace
}  // namespace shoal::test
