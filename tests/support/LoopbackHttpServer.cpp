/*
 * Answers GET requests from an in-memory map through one catch-all handler. The handler runs on
 * the HTTP server's threads while the test changes files and stalls from its own, so m_Lock guards
 * that shared state and m_Changed wakes held requests. The file is looked up after the hold ends,
 * so a body put during a stall is the one sent.
 */
#include "tests/support/LoopbackHttpServer.h"

#include <httplib.h>

#include "tests/support/HttpServerThread.h"

namespace shoal::test {

LoopbackHttpServer::LoopbackHttpServer() : m_Server(std::make_unique<httplib::Server>()) {
  m_Server->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
    std::unique_lock<std::mutex> lock(m_Lock);
    // Recorded before the hold, so a test can see that a stalled request has arrived.
    m_Requests.push_back(req.target);
    // The wait gives up the lock, so other requests and Release can proceed. The path has no
    // query: stalling /a.ab also holds /a.ab?v=7.
    m_Changed.wait(lock, [&] { return m_Stopping || !m_Stalled.count(req.path); });
    if (m_Stopping) {
      res.status = 503;
      return;
    }
    auto it = m_Files.find(req.path);
    if (it == m_Files.end()) {
      res.status = 404;
      res.set_content("not found", "text/plain");
      return;
    }
    // Pages are served as pages (the web-view test loads one); everything else as plain bytes.
    bool page = req.path.size() >= 5 && req.path.compare(req.path.size() - 5, 5, ".html") == 0;
    res.set_content(it->second, page ? "text/html; charset=utf-8" : "application/octet-stream");
  });
  // One request per connection, so that stopping never waits on an idle keep-alive connection.
  m_Server->set_keep_alive_max_count(1);
  m_Server->set_keep_alive_timeout(1);
  m_Running = std::make_unique<HttpServerThread>(*m_Server);
}

LoopbackHttpServer::~LoopbackHttpServer() {
  {
    // The flag and the wake-up must come before Stop, which waits for running handlers; one held
    // on a stalled path would otherwise never return.
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Stopping = true;
  }
  m_Changed.notify_all();
  m_Running->Stop();
}

int LoopbackHttpServer::port() const {
  return m_Running->port();
}

std::string LoopbackHttpServer::url() const {
  return m_Running->url();
}

void LoopbackHttpServer::Put(const std::string& path, std::string body) {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_Files[path] = std::move(body);
}

void LoopbackHttpServer::Stall(const std::string& path) {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_Stalled.insert(path);
}

void LoopbackHttpServer::Release(const std::string& path) {
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Stalled.erase(path);
  }
  m_Changed.notify_all();
}

std::vector<std::string> LoopbackHttpServer::Requests() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_Requests;
}

// For /a.ab this counts /a.ab and /a.ab?v=7, but not /a.ab2.
size_t LoopbackHttpServer::RequestCount(const std::string& path) const {
  std::lock_guard<std::mutex> lock(m_Lock);
  size_t n = 0;
  for (const auto& r : m_Requests)
    if (r.compare(0, path.size(), path) == 0 && (r.size() == path.size() || r[path.size()] == '?')) ++n;
  return n;
}

}  // namespace shoal::test
