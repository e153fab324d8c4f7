#include "tools/serve/ContentServer.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "engine/io/Bytes.h"
#include "engine/io/File.h"

namespace shoal::tools {

namespace {
// Both prefixes strip to the same relative path, so release and debug requests share files, faults
// and counts.
const char* const kPlatforms[] = {"/release/android/", "/debug/android/"};
}

struct ContentServer::Impl {
  std::filesystem::path dir;
  httplib::Server server;
  std::thread thread;
  mutable std::mutex lock;
  std::condition_variable stallWake;
  // Counts releases. A stalled answer waits until this differs from the value it saw on arrival,
  // so a release frees earlier requests but not later ones.
  uint64_t stallGeneration = 0;
  bool stopping = false;
  std::map<std::string, ContentFault> faults;
  double rate = 0;
  std::map<std::string, int> counts;
  std::vector<std::string> requests;
  std::function<void(const std::string&)> logger;

  // Copies the logger under the lock but calls it outside, so a logger may call RequestCount or
  // SetFault without deadlocking on the mutex.
  void Log(const std::string& line) {
    std::function<void(const std::string&)> l;
    {
      std::lock_guard<std::mutex> g(lock);
      l = logger;
    }
    if (l) l(line);
  }

  // The file path below the content folder, or empty outside the resource root.
  static std::string RelativePath(const std::string& path) {
    for (const char* platform : kPlatforms) {
      std::string prefix = std::string(kRoot) + platform;
      // A request for the bare prefix also gives an empty string, so Handle answers it with 404.
      if (path.rfind(prefix, 0) == 0) return path.substr(prefix.size());
    }
    return {};
  }

  // What a request finds when it arrives: its fault, its number among the requests of the file, the
  // stall generation and the rate limit.
  struct Arrival {
    ContentFault fault;
    int count = 0;
    uint64_t generation = 0;
    double bytesPerSecond = 0;
  };
  // Takes everything under one lock, so later changes to faults or rate don't affect a request
  // already under way.
  Arrival Note(const std::string& rel) {
    std::lock_guard<std::mutex> g(lock);
    Arrival a;
    a.bytesPerSecond = rate;
    requests.push_back(rel);
    // A new path starts at zero, so its first request gets number 1.
    a.count = ++counts[rel];
    auto it = faults.find(rel);
    if (it != faults.end()) a.fault = it->second;
    a.generation = stallGeneration;
    return a;
  }

  // The injected delay, then an injected failure or status; true when the answer is made.
  bool Inject(const std::string& rel, const Arrival& a, httplib::Response& res) {
    if (a.fault.delaySeconds > 0) {
      std::unique_lock<std::mutex> g(lock);
      // Waiting releases the mutex, so other requests go on meanwhile. ReleaseStalls wakes this
      // wait too, but the predicate lets only Stop cut the delay short.
      stallWake.wait_for(g, std::chrono::duration<double>(a.fault.delaySeconds), [&] { return stopping; });
    }
    // With failFirst 2, requests 1 and 2 get 503 and request 3 goes on to the status check.
    // ClearRequests resets the count, so the failures then start over.
    if (a.count <= a.fault.failFirst) {
      res.status = 503;
      res.set_content(
          "injected failure " + std::to_string(a.count) + " of " + std::to_string(a.fault.failFirst),
          "text/plain");
      Log("503 " + rel + " (injected)");
      return true;
    }
    if (a.fault.status != 0) {
      res.status = a.fault.status;
      res.set_content("injected status", "text/plain");
      Log(std::to_string(a.fault.status) + " " + rel + " (injected)");
      return true;
    }
    return false;
  }

  // The file's bytes (corrupted when the fault says so), or null with the error answer made.
  engine::Bytes Read(const std::string& rel, const ContentFault& fault, httplib::Response& res) {
    std::string why;
    auto path = engine::ResolveInside(dir, rel, &why);
    // The error_code overload reports a failed lookup as "not a file" instead of throwing in the
    // handler.
    std::error_code ec;
    if (!path || !std::filesystem::is_regular_file(*path, ec)) {
      res.status = 404;
      res.set_content("not found", "text/plain");
      Log("404 " + rel + (why.empty() ? "" : " (" + why + ")"));
      return nullptr;
    }
    engine::Bytes bytes = engine::MapFile(*path);
    if (!bytes) {
      res.status = 500;
      Log("500 " + rel + " (unreadable)");
      return nullptr;
    }
    if (fault.corrupt && !bytes->empty()) {
      std::string body = bytes->str();
      // Flips one byte in the middle and one every 4096 bytes after it: a body of 10000 bytes
      // changes at 5000 and 9096. XOR with a nonzero value always changes the byte, and even a
      // one-byte body is hit. The work is done on a copy, not on the mapped file.
      for (size_t i = body.size() / 2; i < body.size(); i += 4096)
        body[i] = static_cast<char>(body[i] ^ 0x5A);
      bytes = engine::MakeBytes(std::move(body));
    }
    return bytes;
  }

  // The body in pieces, at the rate limit, holding still at the stall point until released.
  void Stream(const engine::Bytes& bytes, const Arrival& a, httplib::Response& res) {
    const int64_t stallAt = a.fault.stallAfter;
    const uint64_t generation = a.generation;
    const double bytesPerSecond = a.bytesPerSecond;
    // httplib calls the provider after Handle has returned, so the lambda captures copies of the
    // bytes and settings rather than references to the arrival.
    res.set_content_provider(
        bytes->size(), "application/octet-stream",
        [this, bytes, stallAt, generation, bytesPerSecond](size_t offset, size_t length,
                                                           httplib::DataSink& sink) {
          // Smaller pieces under a rate limit keep the pauses short: at 65536 bytes per second,
          // each 16 KiB piece is followed by a quarter second of waiting.
          size_t end = offset + std::min<size_t>(length, bytesPerSecond > 0 ? 16 * 1024 : 256 * 1024);
          if (stallAt >= 0 && end > static_cast<size_t>(stallAt)) {
            if (offset < static_cast<size_t>(stallAt)) {
              // Cuts the piece to end exactly at the stall point. With stallAfter 300000 and no
              // rate limit, a larger body goes out as 262144 bytes, then 37856, and the next call
              // waits. A body no longer than stallAfter never stalls.
              end = static_cast<size_t>(stallAt);
            } else {
              // Hold the connection open without sending until released or stopped.
              std::unique_lock<std::mutex> g(lock);
              stallWake.wait(g, [&] { return stopping || stallGeneration != generation; });
              // Returning false aborts the answer, so even after a release the client gets fewer
              // bytes than the announced length.
              return false;
            }
          }
          if (!sink.write(reinterpret_cast<const char*>(bytes->data()) + offset, end - offset)) return false;
          if (bytesPerSecond > 0) {
            std::unique_lock<std::mutex> g(lock);
            stallWake.wait_for(g, std::chrono::duration<double>((end - offset) / bytesPerSecond),
                               [&] { return stopping; });
          }
          return true;
        });
  }

  void Handle(const httplib::Request& req, httplib::Response& res) {
    const std::string rel = RelativePath(req.path);
    if (rel.empty()) {
      res.status = 404;
      Log("404 " + req.path + " (outside the resource root)");
      return;
    }
    const Arrival a = Note(rel);
    if (Inject(rel, a, res)) return;
    engine::Bytes bytes = Read(rel, a.fault, res);
    if (!bytes) return;
    res.status = 200;
    if (bytes->empty()) {
      res.set_content(std::string(), "application/octet-stream");  // a provider of nothing never ends
      Log("200 " + rel + " 0 bytes");
      return;
    }
    Stream(bytes, a, res);
    const int64_t stallAt = a.fault.stallAfter;
    // Logged once the provider is set, before the body is sent, so the size is that of the whole
    // file even when the answer will stall.
    Log("200 " + rel + " " + std::to_string(bytes->size()) + " bytes" +
        (a.fault.corrupt ? " (corrupted)" : "") +
        (stallAt >= 0 ? " (stalls after " + std::to_string(stallAt) + ")" : ""));
  }
};

ContentServer::ContentServer(std::filesystem::path dir) : m_Impl(std::make_unique<Impl>()) {
  m_Impl->dir = std::move(dir);
  // Each connection holds a worker while it is open: enough workers for many shells at once (`shoal
  // swarm`), and every answer closes its connection, so an idle client holds none (and never sends
  // on a connection the server is closing).
  m_Impl->server.new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
  m_Impl->server.set_keep_alive_max_count(1);
  // A client in a busy process (a swarm's shells advance their transfers once a frame) may send its
  // request a while after its connection opened: wait for it longer than the library's 5 s, which
  // ended such connections unanswered ("Empty reply from server").
  m_Impl->server.set_keep_alive_timeout(15);
  m_Impl->server.set_read_timeout(15, 0);
  m_Impl->server.Get(
      ".*", [this](const httplib::Request& req, httplib::Response& res) { m_Impl->Handle(req, res); });
}

ContentServer::~ContentServer() {
  Stop();
}

bool ContentServer::Start(const std::string& host, int port, std::string* error) {
  m_Host = host;
  if (port == 0) {
    // Gives the port the system chose, or a negative value on failure, which the check below
    // catches for both branches.
    m_Port = m_Impl->server.bind_to_any_port(host);
  } else {
    m_Port = m_Impl->server.bind_to_port(host, port) ? port : -1;
  }
  if (m_Port <= 0) {
    if (error) *error = "cannot listen on " + host + ":" + std::to_string(port);
    m_Port = 0;
    return false;
  }
  m_Impl->thread = std::thread([this] { m_Impl->server.listen_after_bind(); });
  // The socket already listens (bind_to_port), so early connections queue; wait briefly for the loop.
  for (int i = 0; i < 100000 && !m_Impl->server.is_running(); ++i) std::this_thread::yield();
  return true;
}

void ContentServer::Stop() {
  // Nothing to do when Start never succeeded or Stop already ran, so the destructor can call this
  // again.
  if (!m_Impl->thread.joinable()) return;
  {
    // Setting the flag under the lock keeps a waiter from missing the wakeup between testing its
    // predicate and going to sleep.
    std::lock_guard<std::mutex> g(m_Impl->lock);
    m_Impl->stopping = true;
  }
  // Must come before the join: the listening thread finishes only after its handlers do, and a
  // stalled handler would otherwise wait forever.
  m_Impl->stallWake.notify_all();
  m_Impl->server.stop();
  m_Impl->thread.join();
}

std::string ContentServer::baseUrl() const {
  return "http://" + m_Host + ":" + std::to_string(m_Port) + kRoot;
}
std::string ContentServer::rootUrl() const {
  return baseUrl() + "/release/android";
}

void ContentServer::SetFault(const std::string& path, ContentFault fault) {
  std::lock_guard<std::mutex> g(m_Impl->lock);
  // Replaces the whole fault of this path; fields are not merged with an earlier one.
  m_Impl->faults[path] = fault;
}
void ContentServer::SetRate(double bytesPerSecond) {
  std::lock_guard<std::mutex> g(m_Impl->lock);
  m_Impl->rate = bytesPerSecond;
}
void ContentServer::ClearFaults() {
  std::lock_guard<std::mutex> g(m_Impl->lock);
  m_Impl->faults.clear();
}
void ContentServer::ReleaseStalls() {
  {
    std::lock_guard<std::mutex> g(m_Impl->lock);
    ++m_Impl->stallGeneration;
  }
  m_Impl->stallWake.notify_all();
}

std::vector<std::string> ContentServer::Requests() const {
  std::lock_guard<std::mutex> g(m_Impl->lock);
  return m_Impl->requests;
}
int ContentServer::RequestCount(const std::string& path) const {
  std::lock_guard<std::mutex> g(m_Impl->lock);
  auto it = m_Impl->counts.find(path);
  // Looks up with find so that asking about a path never requested doesn't add an entry.
  return it == m_Impl->counts.end() ? 0 : it->second;
}
void ContentServer::ClearRequests() {
  std::lock_guard<std::mutex> g(m_Impl->lock);
  m_Impl->requests.clear();
  // Cleared together with the list, so that counts and recorded requests keep agreeing.
  m_Impl->counts.clear();
}
void ContentServer::SetLogger(std::function<void(const std::string&)> logger) {
  std::lock_guard<std::mutex> g(m_Impl->lock);
  m_Impl->logger = std::move(logger);
}

}  // namespace shoal::tools
