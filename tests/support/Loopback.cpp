#include "tests/support/Loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <thread>

#include "net/Wire.h"

namespace shoal::test {

namespace {
// A socket bound to 127.0.0.1 at an ephemeral port, `a` its address; -1 when that fails.
int BindLoopback(sockaddr_in& a) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0) return -1;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  // The bind asked for port 0, so the port the system picked has to be read back; callers take it
  // from the address.
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  return fd;
}

// Clamped at 0 because poll takes a negative timeout as "wait forever"; past the deadline it
// becomes a check without waiting.
int RemainingMs(std::chrono::steady_clock::time_point deadline) {
  auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}
}  // namespace

RawPeer::~RawPeer() {
  Close();
}

void RawPeer::Close() {
  if (m_Fd >= 0) ::close(m_Fd);
  m_Fd = -1;
}

// One deadline covers all chunks, so a client that drips bytes cannot stretch the wait. Bytes read
// before a failure are consumed, which leaves the stream in the middle of a frame.
bool RawPeer::ReadExact(uint8_t* out, size_t n, std::chrono::steady_clock::time_point deadline) {
  size_t got = 0;
  while (got < n) {
    pollfd p{m_Fd, POLLIN, 0};
    int rc = ::poll(&p, 1, RemainingMs(deadline));
    if (rc <= 0) return false;
    ssize_t r = ::recv(m_Fd, out + got, n - got, 0);
    if (r <= 0) return false;
    got += static_cast<size_t>(r);
  }
  return true;
}

std::optional<std::string> RawPeer::ReadFrame(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  uint8_t head[2];
  if (!ReadExact(head, 2, deadline)) return std::nullopt;
  // Low byte first: a head of 44, 1 gives 44 + 256 * 1 = 300 bytes. Two bytes limit a payload to
  // 65535.
  std::string payload(head[0] + 256u * head[1], '\0');
  if (!ReadExact(reinterpret_cast<uint8_t*>(payload.data()), payload.size(), deadline)) return std::nullopt;
  return payload;
}

bool RawPeer::WaitClosed(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    pollfd p{m_Fd, POLLIN, 0};
    if (::poll(&p, 1, RemainingMs(deadline)) <= 0) return false;
    char buf[4096];
    ssize_t r = ::recv(m_Fd, buf, sizeof buf, 0);
    // Data that came before the close is read and dropped; a recv error such as a reset counts as
    // closed too.
    if (r <= 0) return true;
  }
}

bool RawPeer::NothingPending(std::chrono::milliseconds window) {
  pollfd p{m_Fd, POLLIN, 0};
  // A close by the client also makes the socket readable, so the answer is then false although no
  // bytes came.
  return ::poll(&p, 1, static_cast<int>(window.count())) == 0;
}

bool RawPeer::Write(const std::string& bytes) {
  size_t off = 0;
  while (off < bytes.size()) {
    // MSG_NOSIGNAL makes a write to a closed connection fail here instead of raising SIGPIPE,
    // which would end the test process. A send may take only part of the bytes, hence the loop.
    ssize_t n = ::send(m_Fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
    if (n <= 0) return false;
    off += static_cast<size_t>(n);
  }
  return true;
}

bool RawPeer::WriteFrame(const net::ByteVec& payload) {
  net::ByteVec frame;
  if (!net::wire::AppendFrame(frame, payload.data(), payload.size())) return false;
  return Write(std::string(frame.begin(), frame.end()));
}

bool RawPeer::WriteFrame(const std::string& payload) {
  return WriteFrame(net::ByteVec(payload.begin(), payload.end()));
}

std::string RawPeer::Handshake(const net::ByteVec& sessionKey) {
  auto pem = ReadFrame();
  if (!pem) return "";
  auto crypto = std::make_shared<net::CryptoContext>();
  auto pub = net::RsaPublicKey::FromPem(crypto, *pem);
  if (!WriteFrame(pub.Encrypt(sessionKey.data(), sessionKey.size()))) return "";
  return *pem;
}

RawListener::RawListener() {
  sockaddr_in a;
  m_Fd = BindLoopback(a);
  if (m_Fd < 0 || ::listen(m_Fd, 8) != 0) throw std::runtime_error("cannot listen on loopback");
  m_Port = ntohs(a.sin_port);
}

RawListener::~RawListener() {
  if (m_Fd >= 0) ::close(m_Fd);
}

std::unique_ptr<RawPeer> RawListener::Accept(std::chrono::milliseconds timeout) {
  pollfd p{m_Fd, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return nullptr;
  int fd = ::accept4(m_Fd, nullptr, nullptr, SOCK_CLOEXEC);
  return fd < 0 ? nullptr : std::make_unique<RawPeer>(fd);
}

StalledListener::StalledListener() {
  sockaddr_in a;
  m_Fd = BindLoopback(a);
  if (m_Fd < 0 || ::listen(m_Fd, 0) != 0) throw std::runtime_error("cannot listen on loopback");
  m_Port = ntohs(a.sin_port);
  // These connections take up the small queue and are never accepted. They must be nonblocking,
  // since a connect that finds the queue full would hold up this constructor.
  for (int i = 0; i < 2; ++i) {
    int c = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
    m_Fillers.push_back(c);
  }
}

StalledListener::~StalledListener() {
  for (int c : m_Fillers) ::close(c);
  ::close(m_Fd);
}

// The socket never listens, so connects are refused for as long as nothing else takes the port.
uint16_t RefusedPort() {
  sockaddr_in a;
  int fd = BindLoopback(a);
  if (fd >= 0) ::close(fd);
  return ntohs(a.sin_port);
}

bool WaitReal(const std::function<bool()>& cond, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  // The condition is tested before the clock, so one that already holds succeeds even with a zero
  // timeout.
  while (!cond()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

}  // namespace shoal::test
