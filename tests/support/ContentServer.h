#pragma once
// A content set written into a folder file by file, with its version.json, served by the real
// development content server on a loopback port (fault injection included).
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/serve/ContentServer.h"

namespace shoal::test {

class ContentSet {
 public:
  explicit ContentSet(std::filesystem::path dir);

  // Writes `bytes` to the set as `name`, listed in "file" (or "fileserver" when `onDemand`), with
  // its true size and digest unless overridden below.
  void Add(const std::string& name, const std::string& bytes, bool onDemand = false);
  // Lists a file without writing it (a file the server does not have).
  void List(const std::string& name, int64_t size, const std::string& md5, bool onDemand = false);
  void SetMd5(const std::string& name, const std::string& md5);

  std::string code = "1";
  std::optional<std::string> engine;
  std::string apk1, apk2, scode = "s";
  std::vector<std::string> server = {"debug.example:11121", "release.example:11121"};

  // Signing, as a studio releases: every written manifest carries a "seq" one above the last and is
  // signed (version.json.sig) with the test key, whose public half InstallKey puts into a package as
  // content.pub. `sign` false writes unsigned manifests (and removes the signature).
  static constexpr const char* kTestSeed = "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60";
  static std::string PublicKey();
  void InstallKey(const std::filesystem::path& packageDir) const;
  bool sign = true;
  int64_t seq = 0;

  std::string ManifestJson() const;
  // Writes version.json (or `text` as it is), with its signature when signing. The generated
  // manifest takes the next "seq"; a text is signed as it stands.
  void WriteManifest();
  void WriteManifest(const std::string& text);
  // Writes any other file (the package, a signature).
  void WriteRaw(const std::string& name, const std::string& bytes);
  const std::filesystem::path& dir() const { return m_Dir; }

 private:
  struct Entry {
    std::string name;
    int64_t size;
    std::string md5;
    bool onDemand;
  };
  std::filesystem::path m_Dir;
  std::vector<Entry> m_Entries;
};

// A script archive as the content builder stores it: `scripts` (module name + ".lua" -> source)
// as text assets, encoded.
std::string MakeScriptArchive(const std::vector<std::pair<std::string, std::string>>& scripts);

// The development content server over `dir`, started on an ephemeral loopback port.
class TestContentServer {
 public:
  explicit TestContentServer(const std::filesystem::path& dir);
  tools::ContentServer& operator*() { return *m_Server; }
  tools::ContentServer* operator->() { return m_Server.get(); }

 private:
  std::unique_ptr<tools::ContentServer> m_Server;
};

}  // namespace shoal::test
