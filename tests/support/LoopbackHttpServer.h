#pragma once
// A content server on 127.0.0.1 (ephemeral port) for tests: serves in-memory files, records every
// request target (path and query), and can hold chosen paths without an answer (a stalled download)
// until released or shut down.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace httplib {
class Server;
}

namespace shoal::test {

class HttpServerThread;

class LoopbackHttpServer {
 public:
  LoopbackHttpServer();
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  // "http://127.0.0.1:PORT"
  std::string url() const;
  int port() const;

  // Serves `body` at `path` ("/release/android/a.ab"; a path ending in ".html" as a UTF-8 page); other
  // paths answer 404.
  void Put(const std::string& path, std::string body);
  // Requests for `path` get no answer until Release (or the server shuts down).
  void Stall(const std::string& path);
  void Release(const std::string& path);

  // Every request target received so far, in order ("/release/android/a.ab?v=7").
  std::vector<std::string> Requests() const;
  size_t RequestCount(const std::string& path) const;

 private:
  std::unique_ptr<httplib::Server> m_Server;
  std::unique_ptr<HttpServerThread> m_Running;
  mutable std::mutex m_Lock;
  std::condition_variable m_Changed;
  bool m_Stopping = false;
  std::unordered_map<std::string, std::string> m_Files;
  std::unordered_set<std::string> m_Stalled;
  std::vector<std::string> m_Requests;
};

}  // namespace shoal::test
