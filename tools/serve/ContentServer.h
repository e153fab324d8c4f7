#pragma once
// A content server for development and tests: serves a content set (the folder `shoal pack`
// writes) under the resource root "/pelora/brindle_channel/release/android" (and ".../debug/android"),
// ignores the query (on-demand downloads add "?v="), and injects faults per file so that every
// retry rule of the shell can be seen against a real HTTP server.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace shoal::tools {

// What goes wrong with the requests of one file (its path below the content root, "ui/main.ab").
struct ContentFault {
  int failFirst = 0;        // the first N requests are answered 503
  int status = 0;           // every request is answered with this error status (0: none)
  double delaySeconds = 0;  // answer after this long
  int64_t stallAfter = -1;  // send this many bytes of the body, then stop sending (until Release or stop)
  bool corrupt = false;     // flip bytes of the body (same length, different digest)
};

class ContentServer {
 public:
  static constexpr const char* kRoot = "/pelora/brindle_channel";
  // Connections served at once (more wait for a worker); each answer closes its connection.
  static constexpr size_t kWorkers = 64;

  // Serves `dir`. Nothing runs before Start.
  explicit ContentServer(std::filesystem::path dir);
  ~ContentServer();
  ContentServer(const ContentServer&) = delete;
  ContentServer& operator=(const ContentServer&) = delete;

  // Listens on host:port (port 0: an ephemeral port). False with the reason in `error`.
  bool Start(const std::string& host = "127.0.0.1", int port = 0, std::string* error = nullptr);
  void Stop();
  int port() const { return m_Port; }
  // "http://host:port/pelora/brindle_channel": what the shell's content base URL must be.
  std::string baseUrl() const;
  // The release resource root: baseUrl() + "/release/android".
  std::string rootUrl() const;

  void SetFault(const std::string& path, ContentFault fault);
  // Sends every body at about this many bytes per second (0: as fast as possible), so that
  // downloads and their progress can be watched.
  void SetRate(double bytesPerSecond);
  void ClearFaults();
  // Ends every stalled answer.
  void ReleaseStalls();

  // Paths (below the content root) of the requests so far, oldest first.
  std::vector<std::string> Requests() const;
  int RequestCount(const std::string& path) const;
  void ClearRequests();

  // Called with one line per answered request ("200 ui/main.ab 1234 bytes"); from server threads.
  void SetLogger(std::function<void(const std::string&)> logger);

 private:
  struct Impl;
  std::unique_ptr<Impl> m_Impl;
  int m_Port = 0;
  std::string m_Host;
};

}  // namespace shoal::tools
