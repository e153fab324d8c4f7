/*
 * Accepts TCP connections on one thread and gives each its own thread, which takes the first frame
 * as a PEM public key, answers with a fresh session key sealed under it, then decrypts each later
 * frame and passes it to the answer callback or echoes it. Frames go out through SendText, whether
 * the serving thread, Broadcast or SendTo asks. m_Lock guards the client list, the worker list and
 * the records, while each client's sendLock guards its key, its sending cipher and the order of
 * its frames. Stop wakes the acceptor first, then shuts the sockets so that the serving threads
 * end and can be joined.
 */
#include "tools/gameserver/GameServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "net/Wire.h"

namespace shoal::tools {

namespace wire = net::wire;

// Held by shared_ptr in m_Clients, by the serving thread and for a while by Broadcast and SendTo.
// The descriptor closes with the last holder, so a send under way cannot land on a new connection
// that got the same number.
struct GameServer::Client {
  int fd = -1;
  int id = 0;
  std::string peer;
  std::mutex sendLock;  // the serving thread and Broadcast both send
  net::ByteVec key;     // under sendLock
  std::unique_ptr<net::DesCbc> des;
  ~Client() {
    if (fd >= 0) ::close(fd);
  }
  // The caller holds sendLock, as send may take only part of a frame and the loop must finish it
  // before another frame starts. MSG_NOSIGNAL turns a peer that has gone into an error return
  // instead of a SIGPIPE that would end the process.
  bool SendFrame(const net::ByteVec& payload) {
    net::ByteVec frame;
    if (!wire::AppendFrame(frame, payload.data(), payload.size())) return false;
    size_t off = 0;
    while (off < frame.size()) {
      ssize_t n = ::send(fd, frame.data() + off, frame.size() - off, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      off += static_cast<size_t>(n);
    }
    return true;
  }
};

GameServer::GameServer(GameServerOptions options)
    : m_Options(std::move(options)), m_Crypto(std::make_shared<net::CryptoContext>()) {}

GameServer::~GameServer() {
  Stop();
}

// The callback runs under m_LogLock so lines of different threads come one at a time. It must not
// lead back into Log on the same thread, since the mutex is not recursive.
void GameServer::Log(const std::string& line) {
  if (!m_Options.log) return;
  std::lock_guard<std::mutex> lock(m_LogLock);
  m_Options.log(line);
}

std::string GameServer::address() const {
  return m_Options.host + ":" + std::to_string(m_Port);
}

void GameServer::Start() {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(m_Options.port);
  // inet_pton takes numeric addresses only, so a name such as "localhost" is refused here.
  if (::inet_pton(AF_INET, m_Options.host.c_str(), &addr.sin_addr) != 1)
    throw std::runtime_error("game server: \"" + m_Options.host + "\" is not an IPv4 address");
  m_Listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_Listen < 0) throw std::runtime_error(std::string("game server: socket: ") + std::strerror(errno));
  int one = 1;
  ::setsockopt(m_Listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(m_Listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_Listen, 64) != 0) {
    // The error text is taken before close, which may change errno.
    std::string err = std::strerror(errno);
    ::close(m_Listen);
    m_Listen = -1;
    throw std::runtime_error("game server: cannot listen on " + m_Options.host + ":" +
                             std::to_string(m_Options.port) + ": " + err);
  }
  // With port 0 the kernel picks the port; reading the bound address back is how port() and
  // address() learn it.
  socklen_t len = sizeof addr;
  ::getsockname(m_Listen, reinterpret_cast<sockaddr*>(&addr), &len);
  m_Port = ntohs(addr.sin_port);
  m_Wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  m_Started = std::chrono::steady_clock::now();
  // Started last, because the loop reads m_Listen and m_Wake without a lock.
  m_Acceptor = std::thread([this] { AcceptLoop(); });
  Log("listening on " + address());
}

// Only the first call does the work; a later one, such as the destructor's after an explicit Stop,
// returns at once.
void GameServer::Stop() {
  if (m_Stopping.exchange(true)) return;
  const bool started = m_Acceptor.joinable();
  if (m_Wake >= 0) {
    uint64_t one = 1;
    (void)!::write(m_Wake, &one, sizeof one);
  }
  // Once the acceptor has ended, no client or worker can be added behind the lists taken below.
  if (m_Acceptor.joinable()) m_Acceptor.join();
  std::vector<Worker> threads;
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    // Shutting the socket makes a recv blocked in Serve return, which lets that thread finish; the
    // descriptor itself stays open until the Client goes.
    for (auto& c : m_Clients) ::shutdown(c->fd, SHUT_RDWR);
    threads.swap(m_Threads);
  }
  // Joined without m_Lock, since the ending threads still need it in Record and Forget.
  for (auto& w : threads) w.thread.join();
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Clients.clear();
  }
  if (m_Listen >= 0) ::close(m_Listen);
  if (m_Wake >= 0) ::close(m_Wake);
  m_Listen = m_Wake = -1;
  if (started) Log("stopped: " + figures().Describe());
}

// The counters are read one after another, so under load the figures may be a few messages apart.
// Before Start the seconds stay 0 and the rate is 0 too.
GameServerFigures GameServer::figures() const {
  GameServerFigures f;
  f.sessions = m_Sessions;
  f.peakSessions = m_PeakOpen;
  f.messagesIn = m_In;
  f.messagesOut = m_Out;
  if (m_Started != std::chrono::steady_clock::time_point{})
    f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_Started).count();
  return f;
}

std::string GameServerFigures::Describe() const {
  char rate[32];
  std::snprintf(rate, sizeof rate, "%.1f", MessagesPerSecond());
  char span[32];
  std::snprintf(span, sizeof span, "%.1f", seconds);
  return std::to_string(sessions) + " sessions (at most " + std::to_string(peakSessions) + " at once), " +
         std::to_string(messagesIn) + " messages received and " + std::to_string(messagesOut) + " sent in " +
         span + " s: " + rate + " messages per second";
}

// Encrypting and sending share one hold of sendLock, because the cipher object is used by several
// threads. A client without a key yet gets false, which is how Broadcast passes it over.
bool GameServer::SendText(Client& c, const std::string& text) {
  std::lock_guard<std::mutex> lock(c.sendLock);
  if (c.key.empty()) return false;
  net::ByteVec cipher;
  wire::EncodeServerMessage(*c.des, c.key, text, m_Options.compress, cipher);
  if (!c.SendFrame(cipher)) return false;
  ++m_Out;
  return true;
}

// The client is looked up under m_Lock but sent to after its release, so a slow receiver does not
// hold up the other connections.
bool GameServer::SendTo(int client, const std::string& text) {
  std::shared_ptr<Client> target;
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    for (auto& c : m_Clients)
      if (c->id == client) target = c;
  }
  return target && SendText(*target, text);
}

void GameServer::AcceptLoop() {
  for (;;) {
    // Waits without a timeout on both descriptors; the write to m_Wake in Stop is what ends an
    // idle wait.
    pollfd fds[2] = {{m_Listen, POLLIN, 0}, {m_Wake, POLLIN, 0}};
    int rc = ::poll(fds, 2, -1);
    if (rc < 0 && errno == EINTR) continue;
    if (rc < 0 || (fds[1].revents & POLLIN) || m_Stopping) return;
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    int fd = ::accept4(m_Listen, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
    if (fd < 0) continue;
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    auto client = std::make_shared<Client>();
    client->fd = fd;
    client->des = std::make_unique<net::DesCbc>(m_Crypto);
    char ip[INET_ADDRSTRLEN] = "";
    ::inet_ntop(AF_INET, &peer.sin_addr, ip, sizeof ip);
    client->peer = std::string(ip) + ":" + std::to_string(ntohs(peer.sin_port));
    std::lock_guard<std::mutex> lock(m_Lock);
    // Finished workers are joined here while m_Lock is held. That cannot block on Forget, which
    // needs the same lock, because a worker sets its flag only after Forget has returned.
    for (auto it = m_Threads.begin(); it != m_Threads.end();) {
      if (it->done->load()) {
        it->thread.join();
        it = m_Threads.erase(it);
      } else {
        ++it;
      }
    }
    client->id = static_cast<int>(++m_Connections);
    m_Clients.push_back(client);
    // The flag has its own shared allocation because Worker entries move when the vector grows or
    // erases.
    auto done = std::make_shared<std::atomic<bool>>(false);
    m_Threads.push_back({std::thread([this, client, done] {
                           Serve(client);
                           Forget(client);
                           *done = true;
                         }),
                         done});
  }
}

void GameServer::Serve(std::shared_ptr<Client> c) {
  std::string who = "#" + std::to_string(c->id) + " " + c->peer;
  Log(who + " connected");
  wire::FrameAssembler frames;
  // Decryption has its own cipher object and, below, its own copy of the key, so receiving never
  // waits for a sendLock held by a slow send.
  net::DesCbc des(m_Crypto);
  net::ByteVec plain;
  bool keyed = false;
  net::ByteVec key;
  auto sendMessage = [&](const std::string& text) {
    if (!SendText(*c, text)) {
      Log(who + " cannot send a message of " + std::to_string(text.size()) + " bytes");
      return false;
    }
    return true;
  };
  for (;;) {
    // One recv may bring part of a frame or several frames; the inner loop takes out each complete
    // one before more is read.
    ssize_t n = ::recv(c->fd, frames.WritePtr(), frames.WriteSpace(), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    frames.Commit(static_cast<size_t>(n));
    const uint8_t* payload;
    size_t size;
    wire::FrameAssembler::Result r;
    while ((r = frames.Next(payload, size)) == wire::FrameAssembler::Result::Frame) {
      if (!keyed) {
        std::string pem(reinterpret_cast<const char*>(payload), size);
        Record(m_Keys, pem);
        try {
          net::RsaPublicKey pub = net::RsaPublicKey::FromPem(m_Crypto, pem);
          key.resize(net::DesCbc::kKeySize);
          net::RandomBytes(key.data(), key.size());
          net::ByteVec sealed = pub.Encrypt(key.data(), key.size());
          {
            // The key is stored and the sealed key sent under one lock. Otherwise a Broadcast
            // could slip in a message encrypted with a key the client has not received yet.
            std::lock_guard<std::mutex> lock(c->sendLock);
            c->key = key;
            if (!c->SendFrame(sealed)) break;
          }
          keyed = true;
          ++m_Sessions;
          // Raises the peak without a lock. With 5 open and a peak of 4, if another thread stores
          // 6 first, the exchange fails, reloads peak as 6 and the loop ends with 6 kept.
          size_t open = ++m_Open, peak = m_PeakOpen;
          while (open > peak && !m_PeakOpen.compare_exchange_weak(peak, open)) {
          }
          Log(who + " client key: RSA " + std::to_string(pub.bits()) + " bits; session key sent");
        } catch (const std::exception& e) {
          Log(who + " first frame is not a usable PEM key (" + e.what() + "); closing");
          ::shutdown(c->fd, SHUT_RDWR);
          break;
        }
        for (const std::string& text : m_Options.script) {
          if (!sendMessage(text)) break;
          if (m_Options.log && m_Options.logMessages) Log(who + " sent: " + text);
        }
        continue;
      }
      try {
        des.Decrypt(key.data(), key.size(), payload, size, plain);
      } catch (const std::exception& e) {
        // A frame that fails to decrypt is dropped and the connection goes on with the next one.
        Log(who + " undecryptable frame of " + std::to_string(size) + " bytes: " + e.what());
        continue;
      }
      std::string text(plain.begin(), plain.end());
      ++m_In;
      if (m_Options.log && m_Options.logMessages) Log(who + " received: " + text);
      Record(m_Messages, text);
      // A set answer callback rules out the echo even when it returns an empty text.
      if (m_Options.answer) {
        std::string reply = m_Options.answer(c->id, text);
        if (!reply.empty()) sendMessage(reply);
      } else if (m_Options.echo) {
        sendMessage(text);
      }
    }
    if (r == wire::FrameAssembler::Result::Oversize) {
      Log(who + " frame length " + std::to_string(frames.declaredLength()) + " too long; closing");
      break;
    }
  }
  ::shutdown(c->fd, SHUT_RDWR);
  // Only a connection that finished the key exchange was counted in m_Open.
  if (keyed) --m_Open;
  Log(who + " closed");
  if (m_Options.closed) m_Options.closed(c->id);
}

void GameServer::Forget(const std::shared_ptr<Client>& client) {
  std::lock_guard<std::mutex> lock(m_Lock);
  for (auto it = m_Clients.begin(); it != m_Clients.end(); ++it)
    if (*it == client) {
      m_Clients.erase(it);
      break;
    }
}

void GameServer::Record(std::deque<std::string>& list, const std::string& item) {
  std::lock_guard<std::mutex> lock(m_Lock);
  list.push_back(item);
  if (list.size() > kHistory) list.pop_front();  // a long-running server keeps only the latest
}

std::vector<std::string> GameServer::keysReceived() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return {m_Keys.begin(), m_Keys.end()};
}

std::vector<std::string> GameServer::messagesReceived() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return {m_Messages.begin(), m_Messages.end()};
}

// Works on a copy of the list, so clients that connect during the sending are not reached and
// m_Lock is free while sockets block.
size_t GameServer::Broadcast(const std::string& text) {
  std::vector<std::shared_ptr<Client>> clients;
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    clients = m_Clients;
  }
  size_t sent = 0;
  for (auto& c : clients)
    if (SendText(*c, text)) ++sent;
  return sent;
}

// Blank lines are skipped but still counted, so an error names the line an editor shows. Padding
// always adds at least one byte: a line of 15 bytes needs 16 encrypted, one of 16 needs 24, and
// that size is what is held against the frame limit.
std::vector<std::string> ReadGameServerScript(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read the script \"" + path + "\"");
  std::vector<std::string> messages;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    // Removes the carriage return that a file with Windows line ends leaves after getline.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    if (net::wire::FindInvalidUtf8(line) != std::string::npos)
      throw std::runtime_error(path + ":" + std::to_string(number) + ": the message is not valid UTF-8");
    // Encrypted it must fit one frame (PKCS#7 adds 1 to 8 bytes).
    if (line.size() / 8 * 8 + 8 > net::wire::kMaxIncomingPayload)
      throw std::runtime_error(path + ":" + std::to_string(number) +
                               ": the message is too long for one frame");
    messages.push_back(line);
  }
  return messages;
}

}  // namespace shoal::tools
