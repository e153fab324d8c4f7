#pragma once
// Small misbehaving game servers for the session tests: a listener on 127.0.0.1 and a peer whose
// reads and writes are bounded by a timeout, so a broken client fails a test instead of hanging it.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/Crypto.h"

namespace shoal::test {

using namespace std::chrono_literals;

class RawPeer {
 public:
  explicit RawPeer(int fd) : m_Fd(fd) {}
  ~RawPeer();
  RawPeer(const RawPeer&) = delete;
  RawPeer& operator=(const RawPeer&) = delete;

  // One frame's payload, or nothing on timeout or close.
  std::optional<std::string> ReadFrame(std::chrono::milliseconds timeout = 10s);
  // True when the client closed (a read returns 0) within the timeout.
  bool WaitClosed(std::chrono::milliseconds timeout = 10s);
  // True when nothing arrives within a short window (for "nothing was sent").
  bool NothingPending(std::chrono::milliseconds window = 50ms);
  bool Write(const std::string& bytes);
  bool WriteFrame(const std::string& payload);
  bool WriteFrame(const net::ByteVec& payload);
  void Close();

  // The server side of the key exchange: reads the PEM frame, sends `sessionKey` under RSA.
  // Returns the PEM text (empty on failure).
  std::string Handshake(const net::ByteVec& sessionKey);

 private:
  bool ReadExact(uint8_t* out, size_t n, std::chrono::steady_clock::time_point deadline);
  int m_Fd;
};

class RawListener {
 public:
  RawListener();
  ~RawListener();
  uint16_t port() const { return m_Port; }
  std::string address() const { return "127.0.0.1:" + std::to_string(m_Port); }
  std::unique_ptr<RawPeer> Accept(std::chrono::milliseconds timeout = 10s);

 private:
  int m_Fd = -1;
  uint16_t m_Port = 0;
};

// A listener on 127.0.0.1 whose accept queue is full: new SYNs are dropped, so a connect to it
// stays in progress.
class StalledListener {
 public:
  StalledListener();
  ~StalledListener();
  StalledListener(const StalledListener&) = delete;
  StalledListener& operator=(const StalledListener&) = delete;
  uint16_t port() const { return m_Port; }

 private:
  int m_Fd = -1;
  uint16_t m_Port = 0;
  std::vector<int> m_Fillers;
};

// A port on 127.0.0.1 that refuses connections (bound, then closed).
uint16_t RefusedPort();

// Waits, without frames, until `cond` holds or the timeout passes.
bool WaitReal(const std::function<bool()>& cond, std::chrono::milliseconds timeout = 10s);

}  // namespace shoal::test
