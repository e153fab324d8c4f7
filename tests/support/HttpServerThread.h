#pragma once
// Runs a test's own httplib server (handlers set by the test) on 127.0.0.1 at an ephemeral port, in
// a thread of its own, until Stop() or the end of this object. The server must outlive it.
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace shoal::test {

class HttpServerThread {
 public:
  // Binds and starts serving; returns once the accept loop runs (a stop before it would be lost).
  // Throws std::runtime_error when 127.0.0.1 cannot be bound.
  explicit HttpServerThread(httplib::Server& server);
  ~HttpServerThread();
  HttpServerThread(const HttpServerThread&) = delete;
  HttpServerThread& operator=(const HttpServerThread&) = delete;

  // Stops the server and joins its thread; later calls do nothing.
  void Stop();
  int port() const { return m_Port; }
  // "http://127.0.0.1:PORT"
  std::string url() const;

 private:
  httplib::Server& m_Server;
  std::thread m_Thread;
  int m_Port = 0;
};

}  // namespace shoal::test
