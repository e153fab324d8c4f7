/*
 * Binds on the caller's thread and accepts on a second one, so the port is known, or a bind
 * failure thrown, before that thread exists.
 */
#include "tests/support/HttpServerThread.h"

#include <httplib.h>

#include <chrono>
#include <stdexcept>

namespace shoal::test {

HttpServerThread::HttpServerThread(httplib::Server& server) : m_Server(server) {
  m_Port = m_Server.bind_to_any_port("127.0.0.1");
  if (m_Port <= 0) throw std::runtime_error("HttpServerThread: cannot bind 127.0.0.1");
  m_Thread = std::thread([this] { m_Server.listen_after_bind(); });
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!m_Server.is_running() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
}

HttpServerThread::~HttpServerThread() {
  Stop();
}

void HttpServerThread::Stop() {
  // Once joined the thread is no longer joinable, which lets the destructor call this again after
  // an explicit Stop.
  if (!m_Thread.joinable()) return;
  m_Server.stop();
  m_Thread.join();
}

std::string HttpServerThread::url() const {
  return "http://127.0.0.1:" + std::to_string(m_Port);
}

}  // namespace shoal::test
