#pragma once
// The demo's servers as `shoal demo` runs them in its own process: the game server that keeps the game on a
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
#include "tools/gameserver/FishGame.h"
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

// The game server of the demo, on a free loopback port, keeping the game through `game` (what one
// player does reaches the others of the room); its log lines go to stdout as "[gameserver] ..." unless
// `quiet` (and then only its connections, not every message, when `messages` is false). Throws
// std::runtime_error.
std::unique_ptr<GameServer> StartDemoGameServer(FishGame& game, bool quiet = false, bool messages = true);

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
