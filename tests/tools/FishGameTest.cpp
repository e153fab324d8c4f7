// The demo game's rules on its server: what a shot costs, what a catch pays, what the shop sells, and
// who in a room hears of what.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <string>

#include "tools/gameserver/FishGame.h"

namespace shoal::tools {
namespace {

rapidjson::Document Parse(const std::string& text) {
  rapidjson::Document doc;
  doc.Parse(text.c_str());
  EXPECT_TRUE(doc.IsObject()) << text;
  return doc;
}

int Op(const std::string& text) {
  auto doc = Parse(text);
  return doc.HasMember("Opcode") ? doc["Opcode"].GetInt() : -1;
}

long Gold(const std::string& text) {
  auto doc = Parse(text);
  return doc["gold"].GetInt64();
}

std::string Login(FishGame& game, int client, const std::string& user) {
  return game.Answer(client, R"({"Opcode":1,"user":")" + user + R"("})").reply;
}

TEST(FishGame, ShotsCostTheirBetAndCatchesPayTheMultipleOfTheBetThatHit) {
  FishGame game(1);
  EXPECT_EQ(Gold(Login(game, 1, "ann")), FishGame::kStartGold);
  EXPECT_EQ(Op(game.Answer(1, R"({"Opcode":4,"level":4})").reply), 104);
  long gold = FishGame::kStartGold, caught = 0, caughtId = 0;
  for (int n = 1; n <= 200 && gold >= 10; ++n) {
    std::string shot = game.Answer(1, R"({"Opcode":2,"bullet":)" + std::to_string(n) + "}").reply;
    ASSERT_EQ(Op(shot), 102) << shot;
    EXPECT_EQ(Gold(shot), gold - 10);
    gold -= 10;
    const std::string id = std::to_string(n);
    auto hit =
        Parse(game.Answer(1, R"({"Opcode":3,"fish":"tang","id":)" + id + R"(,"bullet":)" + id + "}").reply);
    ASSERT_EQ(hit["Opcode"].GetInt(), 103);
    if (hit["caught"].GetBool()) {
      ++caught;
      caughtId = n;
      EXPECT_EQ(hit["win"].GetInt64(), 30) << "tang x3 at a bet of 10";
    }
    gold += hit["win"].GetInt64();
    EXPECT_EQ(hit["gold"].GetInt64(), gold);
  }
  EXPECT_GT(caught, 20) << "a tang is caught about once in three hits";
  EXPECT_LT(caught, 120);
  EXPECT_NE(game.Record("ann").find(", gold " + std::to_string(gold)), std::string::npos)
      << game.Record("ann");
  // A fish is caught once: the later shells that reach it pay nothing.
  for (int n = 1000; n < 1020; ++n) {
    game.Answer(1, R"({"Opcode":2,"bullet":)" + std::to_string(n) + "}");
    auto late = Parse(game.Answer(1, R"({"Opcode":3,"fish":"tang","id":)" + std::to_string(caughtId) +
                                         R"(,"bullet":)" + std::to_string(n) + "}")
                          .reply);
    EXPECT_FALSE(late["caught"].GetBool());
  }
}

TEST(FishGame, RefusesWhatThePlayerCannotDo) {
  FishGame game(2);
  EXPECT_EQ(Op(game.Answer(1, R"({"Opcode":2,"bullet":1})").reply), 198) << "not logged in";
  EXPECT_EQ(Op(game.Answer(1, R"({"Opcode":1,"user":""})").reply), 198);
  Login(game, 1, "bob");
  struct Case {
    const char* message;
    int opcode;
  } cases[] = {
      {R"({"Opcode":3,"fish":"clown","bullet":9})", 193},  // a hit of a shot never fired
      {R"({"Opcode":3,"fish":"whale","bullet":9})", 199},  // a fish the game has not
      {R"({"Opcode":4,"level":11})", 194},                 // past the top level
      {R"({"Opcode":4,"level":"3"})", 194},                // not a number
      {R"({"Opcode":6,"item":"gold-plated"})", 196},       // not on sale
      {R"({"Opcode":6,"item":"royal"})", 196},             // 2000 > 500
      {R"({"Opcode":7,"item":"jade"})", 197},              // not bought
      {R"({"Opcode":10,"level":3})", -1},                  // no such message: echoed
  };
  for (const Case& c : cases) {
    std::string reply = game.Answer(1, c.message).reply;
    if (c.opcode < 0) {
      EXPECT_EQ(reply, c.message);
    } else {
      EXPECT_EQ(Op(reply), c.opcode) << c.message << " -> " << reply;
    }
  }
  // A shot at a bet of 500 takes all the gold; the next is refused with the reason, and costs nothing.
  game.Answer(1, R"({"Opcode":4,"level":9})");
  EXPECT_EQ(Gold(game.Answer(1, R"({"Opcode":2,"bullet":1})").reply), 0);
  auto refused = Parse(game.Answer(1, R"({"Opcode":2,"bullet":2})").reply);
  EXPECT_EQ(refused["Opcode"].GetInt(), 192);
  EXPECT_STREQ(refused["error"].GetString(), "金币不足");
  EXPECT_EQ(refused["bet"].GetInt(), 500);
  EXPECT_EQ(Op(game.Answer(1, R"({"Opcode":2,"bullet":3})").reply), 192);
  EXPECT_NE(game.Record("bob").find("shots 1, refused 2, spent 500,"), std::string::npos)
      << game.Record("bob");
}

TEST(FishGame, TheShopSellsOnceAndTheSkinIsWornOnlyWhenBought) {
  FishGame game(3);
  Login(game, 1, "cy");
  auto bought = Parse(game.Answer(1, R"({"Opcode":6,"item":"jade"})").reply);
  EXPECT_EQ(bought["Opcode"].GetInt(), 106);
  EXPECT_EQ(bought["gold"].GetInt64(), FishGame::kStartGold - FishGame::Price("jade"));
  EXPECT_EQ(Gold(game.Answer(1, R"({"Opcode":6,"item":"jade"})").reply), bought["gold"].GetInt64())
      << "bought twice";
  EXPECT_EQ(Op(game.Answer(1, R"({"Opcode":7,"item":"jade"})").reply), 107);
  // The next login (a new run of the same player) is told what it owns and wears.
  auto again = Parse(Login(game, 2, "cy"));
  EXPECT_STREQ(again["skin"].GetString(), "jade");
  EXPECT_STREQ(again["bought"][0].GetString(), "jade");
  EXPECT_NE(game.Record("cy").find("bought jade,"), std::string::npos);
}

TEST(FishGame, RoomsSeatFourAndTellTheOthersWhatEachDoes) {
  FishGame game(4);
  for (int c = 1; c <= 5; ++c) Login(game, c, "p" + std::to_string(c));
  EXPECT_EQ(game.rooms(), 2u);
  EXPECT_EQ(game.RoomSize("p1"), 4);
  EXPECT_EQ(game.RoomSize("p5"), 1);
  // p1's shot and level reach p2..p4, not p1 nor p5.
  for (const char* msg : {R"({"Opcode":2,"bullet":1,"angle":12.5})", R"({"Opcode":4,"level":2})",
                          R"({"Opcode":5,"angle":-30})"}) {
    FishGame::Outcome out = game.Answer(1, msg);
    ASSERT_EQ(out.pushes.size(), 3u) << msg;
    for (const auto& [client, text] : out.pushes) {
      EXPECT_TRUE(client >= 2 && client <= 4) << client;
      EXPECT_EQ(Parse(text)["seat"].GetInt(), 0) << text;
    }
  }
  // The one who leaves is announced; the next login takes the free seat.
  FishGame::Outcome left = game.Leave(2);
  ASSERT_EQ(left.pushes.size(), 3u);
  EXPECT_EQ(Op(left.pushes[0].second), 128);
  auto seated = Parse(Login(game, 6, "p6"));
  EXPECT_EQ(seated["room"].GetInt(), 1);
  EXPECT_EQ(seated["seat"].GetInt(), 1);
  EXPECT_EQ(seated["players"].Size(), 4u);
  EXPECT_NE(game.Record("p1").find("players 4,"), std::string::npos);

  // Many rooms: 400 more players fill the free seats of room 2 (q100..q102), then 100 rooms more, and
  // what one does reaches its three room-mates only.
  for (int c = 100; c < 500; ++c) Login(game, c, "q" + std::to_string(c));
  EXPECT_EQ(game.rooms(), 102u);
  FishGame::Outcome shot = game.Answer(321, R"({"Opcode":2,"bullet":1})");
  ASSERT_EQ(shot.pushes.size(), 3u);
  const int first = 103 + (321 - 103) / 4 * 4;
  for (const auto& [client, text] : shot.pushes) EXPECT_TRUE(client >= first && client < first + 4) << client;
}

}  // namespace
}  // namespace shoal::tools
