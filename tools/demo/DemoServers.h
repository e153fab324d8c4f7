#pragma once
// The demo's servers as `shoal demo` runs them in its own process: the score-keeping game server on a
// free loopback port, the demo's content releases (the build's, given, or packed now) copied to name
// it, and a content server that logs what it sends. `shoal swarm --demo` starts the same servers.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/io/Json.h"
#include "tools/gameserver/GameServer.h"
#include "tools/serve/ContentServer.h"

namespace shoal::tools {

// The folder of the running executable (the build's app/ folder for build/app/shoal).
std::filesystem::path ExeDir();

// The demo source: given, or the build's staged copy (demo/ with the generated art and the exported
// paths), or "demo/" found from the working folder or from the executable upwards; empty when none.
std::filesystem::path FindDemoSource(const std::string& given);

// A fresh temporary folder ("shoal-demo-XXXXXX"), removed at the end unless kept.
class TempFolder {
 public:
  explicit TempFolder(bool keep, const std::string& prefix = "shoal-demo");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return m_Path; }

 private:
  std::filesystem::path m_Path;
  bool m_Keep;
};

// The demo's score keeper: gold and score live on the server, per player, which prices each catch by
// the fish's kind (the client only says what it caught) and answers every catch with the new totals.
// A connection plays for the player its login names; catches before a login are refused.
class ScoreKeeper {
 public:
  struct Totals {
    long catches = 0, shots = 0, gold = 0, score = 0, logins = 0;
  };
  // The answer to one message of connection `client`; empty: none (called on the server's threads).
  std::string Answer(int client, const std::string& text) {
    rapidjson::Document doc;
    if (!engine::ParseJson(doc, text) || !doc.IsObject() || !doc.HasMember("Opcode") ||
        !doc["Opcode"].IsInt())
      return text;  // not a game message: echoed, as the reference server does
    const int op = doc["Opcode"].GetInt();
    std::lock_guard<std::mutex> lock(m_Lock);
    if (op == 1) {
      std::string user = doc.HasMember("user") && doc["user"].IsString() ? doc["user"].GetString() : "";
      if (user.empty() || user.size() > 64) return R"({"Opcode":198,"error":"bad login"})";
      m_Players[client] = user;
      Totals& t = m_Records[user];
      ++t.logins;
      return TotalsText(101, t);
    }
    auto player = m_Players.find(client);
    if (op != 2 && op != 3) return text;
    if (player == m_Players.end()) return R"({"Opcode":198,"error":"not logged in"})";
    Totals& t = m_Records[player->second];
    if (op == 2) {
      ++t.shots;
      return {};
    }
    std::string kind = doc.HasMember("fish") && doc["fish"].IsString() ? doc["fish"].GetString() : "";
    const int price = Price(kind);
    if (price == 0) return R"({"Opcode":199,"error":"unknown fish"})";
    ++t.catches;
    t.gold += price;
    t.score += price * 10;
    return TotalsText(103, t, kind, price);
  }
  // One player's totals (zero for a player never seen).
  Totals Of(const std::string& user);
  // "N catches, N shots, gold G, score S" of one player.
  std::string Record(const std::string& user) {
    std::lock_guard<std::mutex> lock(m_Lock);
    const Totals& t = m_Records[user];
    return std::to_string(t.catches) + " catches, " + std::to_string(t.shots) + " shots, gold " +
           std::to_string(t.gold) + ", score " + std::to_string(t.score);
  }

 private:
  static int Price(const std::string& kind) {
    if (kind == "clown") return 2;
    if (kind == "tang") return 5;
    if (kind == "puffer") return 10;
    if (kind == "shark") return 50;
    return 0;
  }
  static std::string TotalsText(int op, const Totals& t, const std::string& kind = "", int price = 0) {
    std::string s = "{\"Opcode\":" + std::to_string(op);
    if (!kind.empty()) s += ",\"fish\":\"" + kind + "\",\"price\":" + std::to_string(price);
    return s + ",\"catches\":" + std::to_string(t.catches) + ",\"gold\":" + std::to_string(t.gold) +
           ",\"score\":" + std::to_string(t.score) + "}";
  }
  std::mutex m_Lock;
  std::map<int, std::string> m_Players;  // connection -> player
  std::map<std::string, Totals> m_Records;
};

// The game server of the demo, on a free loopback port, answering through `keeper`; its log lines
// go to stdout as "[gameserver] ..." unless `quiet`. Throws std::runtime_error.
std::unique_ptr<GameServer> StartDemoGameServer(ScoreKeeper& keeper, bool quiet = false);

// What the demo serves: the first release's content set and package, and the second release's
// content set (empty when there is none: --content, --source, or a build that made none).
struct DemoReleases {
  std::filesystem::path content, package, second;
};
// Where the releases come from: a demo source folder to pack, or a ready content set and package.
struct DemoContentChoice {
  std::string source, content, package;
};

// The releases: given, made by the build, or packed now into `work`; every one names the game server
// `game`. 0, or the exit status (with the message printed) when none can be had.
int FindOrPackDemoContent(const DemoContentChoice& choice, const std::filesystem::path& work,
                          const GameServer& game, DemoReleases& r);

// The settings file of one run: the content server's address and the battle's layers.
void WriteDemoSettings(const std::filesystem::path& file, uint16_t contentPort);

// A content server for `content` that logs what it answers ("[serve] ...", unless quiet) and keeps
// the names it sent (200) since the last Take.
class Served {
 public:
  explicit Served(const std::filesystem::path& content, bool quiet = false);
  ContentServer& server() { return m_Server; }
  std::vector<std::string> Take();

 private:
  ContentServer m_Server;
  std::mutex m_Lock;
  std::vector<std::string> m_Sent;
};

}  // namespace shoal::tools
