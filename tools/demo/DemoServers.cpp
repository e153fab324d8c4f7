#include "tools/demo/DemoServers.h"

#include <unistd.h>

#include <fstream>
#include <iostream>

#include "engine/io/Json.h"
#include "tools/pack/ContentPacker.h"
#include "tools/pack/Progress.h"

namespace shoal::tools {

namespace fs = std::filesystem;

fs::path ExeDir() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::current_path() : exe.parent_path();
}

// The demo source: given, or the build's staged copy (demo/ with the generated art and the exported
// paths), or "demo/" found from the working folder or from the executable upwards.
fs::path FindDemoSource(const std::string& given) {
  if (!given.empty()) return given;
  std::error_code ec;
  const fs::path staged = ExeDir().parent_path() / "demo-src";
  if (fs::is_regular_file(staged / "content.json", ec)) return staged;
  for (fs::path start : {fs::current_path(), ExeDir()}) {
    for (fs::path p = start; !p.empty(); p = p.parent_path()) {
      std::error_code ec;
      if (fs::is_regular_file(p / "demo/content.json", ec)) return p / "demo";
      if (p == p.root_path()) break;
    }
  }
  return {};
}

TempFolder::TempFolder(bool keep, const std::string& prefix) : m_Keep(keep) {
  std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
  m_Path = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ec;
  if (!m_Keep) fs::remove_all(m_Path, ec);
}

// The game server of the demo, on a free loopback port: the content the demo serves is made to name
// it, so two demos (or a demo and a hand-started `shoal gameserver`) on one machine never meet.
std::unique_ptr<GameServer> StartDemoGameServer(FishGame& game, bool quiet, bool messages) {
  GameServerOptions go;
  go.logMessages = messages;
  go.port = 0;
  go.script = {R"({"Opcode":100,"msg":"欢迎来到 shoal"})"};
  // The answers reach the server made below.
  auto self = std::make_shared<GameServer*>(nullptr);
  auto deliver = [self](const FishGame::Outcome& out) {
    for (const auto& [client, text] : out.pushes) (*self)->SendTo(client, text);
  };
  go.answer = [&game, deliver](int client, const std::string& text) {
    FishGame::Outcome out = game.Answer(client, text);
    deliver(out);
    return out.reply;
  };
  go.closed = [&game, deliver](int client) { deliver(game.Leave(client)); };
  if (!quiet) go.log = [](const std::string& line) { std::cout << "[gameserver] " << line << std::endl; };
  auto server = std::make_unique<GameServer>(go);
  *self = server.get();
  server->Start();
  return server;
}

namespace {

// Packs `source` into `out` (and the package folder, when given) naming `servers` as the game
// servers when not empty; 0, or the exit status with the message printed.
int Pack(const fs::path& source, const fs::path& out, const fs::path& packageDir,
         const std::vector<std::string>& servers) {
  std::cout << "[demo] packing " << source.string() << std::endl;
  PackOptions po;
  po.source = source;
  po.out = out;
  if (!packageDir.empty()) {
    po.packageDir = packageDir;
    po.packageCopies = false;  // the first start then downloads every file
  }
  if (!servers.empty()) po.servers = servers;
  ProgressBar bar(stdout);
  po.progress = [&bar](size_t done, size_t total, const std::string& what) { bar.Show(done, total, what); };
  try {
    PackResult r = PackContent(po);
    bar.Finish();
    std::cout << "[demo] " << r.file.size() << " files, " << r.fileserver.size() << " on demand, "
              << r.totalBytes << " bytes" << std::endl;
    return 0;
  } catch (const PackError& e) {
    bar.Finish();
    std::cerr << "shoal demo: " << e.what() << std::endl;
    return 1;
  }
}

// A copy of a ready content set (or package) in `to` whose manifest names `servers`; 0, or the exit
// status with the message printed.
int CopyNamingServers(const fs::path& from, const fs::path& to, const fs::path& manifest,
                      const std::vector<std::string>& servers, const std::optional<fs::path>& signKey) {
  try {
    CopyWithServers(from, to, manifest, servers, signKey);
    return 0;
  } catch (const PackError& e) {
    std::cerr << "shoal demo: " << e.what() << std::endl;
    return 1;
  }
}

}  // namespace

// The releases: given, made by the build, or packed now into `work`; every one names this run's game
// server. 0, or the exit status (with the message printed) when none can be had.
int FindOrPackDemoContent(const DemoContentChoice& o, const fs::path& work, const GameServer& game,
                          DemoReleases& r) {
  const std::vector<std::string> servers = {game.address(), game.address()};
  const fs::path built = ExeDir().parent_path();
  std::error_code ec;
  const bool fromBuild = o.content.empty() && o.package.empty() && o.source.empty();
  fs::path content = o.content, package = o.package, second;
  if (fromBuild && fs::is_regular_file(built / "demo-content/version.json", ec) &&
      fs::is_directory(built / "demo-package", ec)) {
    content = built / "demo-content";
    package = built / "demo-package";
    std::cout << "[demo] using the content set the build made: " << content.string() << std::endl;
    if (fs::is_regular_file(built / "demo-content-2/version.json", ec)) second = built / "demo-content-2";
  }
  if (!content.empty() && !package.empty()) {
    r.content = work / "content";
    r.package = work / "package";
    // The build's releases are signed with the staged source's key; the copies are signed anew.
    std::optional<fs::path> key;
    if (fs::is_regular_file(built / "demo-src" / kSignKeyFile, ec)) key = built / "demo-src" / kSignKeyFile;
    if (int failed = CopyNamingServers(content, r.content, "version.json", servers, key)) return failed;
    if (int failed = CopyNamingServers(package, r.package, "datas/version.json", servers, key)) return failed;
    if (!second.empty()) {
      r.second = work / "content-2";
      if (int failed = CopyNamingServers(second, r.second, "version.json", servers, key)) return failed;
    }
    return 0;
  }
  fs::path source = FindDemoSource(o.source);
  if (source.empty()) {
    std::cerr << "shoal demo: cannot find demo/content.json; give the demo folder with --source" << std::endl;
    return 2;
  }
  r.content = work / "content";
  r.package = work / "package";
  if (int failed = Pack(source, r.content, r.package, servers)) return failed;
  if (fromBuild && fs::is_regular_file(built / "demo-src-2/content.json", ec)) {
    r.second = work / "content-2";
    if (int failed = Pack(built / "demo-src-2", r.second, {}, servers)) return failed;
  }
  return 0;
}

// The settings file of one run: the content server's address and the battle's layers.
void WriteDemoSettings(const fs::path& file, uint16_t contentPort) {
  std::ofstream(file)
      << "{\"hotUpdateHost\": \"http://127.0.0.1:" << contentPort
      << "\", \"layerNames\": \"8:Ground, 9:Fish\", \"ignoredLayerCollisions\": \"Fish:Fish\"}\n";
}

Served::Served(const fs::path& content, bool quiet) : m_Server(content) {
  m_Server.SetLogger([this, quiet](const std::string& line) {
    if (!quiet) std::cout << "[serve] " << line << std::endl;
    if (line.rfind("200 ", 0) == 0) {
      std::lock_guard<std::mutex> lock(m_Lock);
      std::string name = line.substr(4);
      m_Sent.push_back(name.substr(0, name.find(' ')));
    }
  });
}

std::vector<std::string> Served::Take() {
  std::lock_guard<std::mutex> lock(m_Lock);
  return std::move(m_Sent);
}

}  // namespace shoal::tools
