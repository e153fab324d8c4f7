/*
 * Runs one framed TCP session to the game server and hands its events to the main thread.
 * AsyncConnGameServer starts a connect thread, which sends the public key and starts the receive
 * thread; that one stores the session key and queues messages, while frames that do not go out at
 * once pass to a send thread. PeriodicCheck watches the connection from the frame hook, and
 * DeliverEvents passes on states, messages and sent keys. lockObject guards m_Socket and is taken
 * before m_KeyLock or a sendLock. Closing detaches the connection under lockObject and joins its
 * threads after releasing it.
 */
#include "net/NetworkService.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <thread>

#include "engine/core/App.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "net/LogLimiter.h"
#include "net/SessionReceiver.h"

namespace shoal {

namespace {
std::string ErrnoText(int e) {
  return std::strerror(e);
}
}  // namespace

struct NetworkService::Connection {
  int fd = -1;
  int wakeFd = -1;  // wakes the connect worker when the attempt is dropped
  std::atomic<bool> connected{false};
  bool cancelled = false;  // under the session's key lock: no key or state from this one any more
  std::thread connectThread, receiveThread, sendThread;

  // A frame not fully sent yet: offset counts the bytes the socket has taken, and key is reported
  // once the frame is sent or given up.
  struct Pending {
    net::ByteVec frame;
    size_t offset;
    std::optional<int64_t> key;
  };
  // Guards pending, sendStop and sendBroken. sendBroken is never reset, so after one failure
  // nothing more is written to a stream that may be cut in the middle of a frame.
  std::mutex sendLock;
  std::condition_variable sendReady;
  std::deque<Pending> pending;
  bool sendStop = false;
  bool sendBroken = false;
  std::atomic<bool> stopping{false};  // a receive thread waiting for room in the queue gives up

  ~Connection() {
    if (fd >= 0) ::close(fd);
    if (wakeFd >= 0) ::close(wakeFd);
  }
};

NetworkService::NetworkService() = default;

NetworkService::~NetworkService() {
  // OnDestroy has stopped everything; this only covers a component that was never attached.
  m_Running = false;
  if (m_Socket) {
    std::unique_ptr<Connection> c;
    {
      std::lock_guard<std::recursive_mutex> lock(lockObject);
      c = std::move(m_Socket);
    }
    if (c->fd >= 0) ::shutdown(c->fd, SHUT_RDWR);
    c->stopping = true;
    socketRecvQueue.Interrupt();
    uint64_t one = 1;
    if (c->wakeFd >= 0) (void)!::write(c->wakeFd, &one, sizeof one);
    {
      std::lock_guard<std::mutex> lock(c->sendLock);
      c->sendStop = true;
    }
    c->sendReady.notify_all();
    // The connect thread comes first because it may still assign receiveThread; joinable() is
    // asked when each thread's turn comes.
    for (std::thread* t : {&c->connectThread, &c->receiveThread, &c->sendThread})
      if (t->joinable()) t->join();
  }
}

// Returns the app's service, making it on first use. An object or component already in the scene
// is adopted rather than doubled. Gives null without a current app, and also once OnDestroy has
// set _isQuitting, so a late caller during shutdown does not bring the service back.
NetworkService* NetworkService::Instance() {
  engine::App* app = engine::App::Current();
  if (!app) return nullptr;
  Statics& s = app->Get<Statics>();
  if (NetworkService* existing = s._instance.get()) return existing;
  if (s._isQuitting) return nullptr;
  engine::SceneObject* go = app->scene().FindIncludingInactive("NetworkService");
  if (!go) go = app->scene().CreateObject("NetworkService");
  go->dontDestroyOnLoad = true;
  NetworkService* service = go->GetComponent<NetworkService>();
  if (!service) service = go->AddComponent<NetworkService>();
  s._instance = service;
  return service;
}

void NetworkService::Awake() {
  // m_App comes first, since logging does nothing while it is null; m_Crypto precedes the cipher
  // and the key pair, which are both built from it.
  m_App = &app();
  m_CheckHook = m_App->AddHook(engine::FramePhase::FrameStart, [this] { PeriodicCheck(); });
  m_Crypto = net::CryptoContext::ForCurrentApp();
  m_SendDes = std::make_unique<net::DesCbc>(m_Crypto);
  CreateRSAPems();
}

// ReceiveLoop hands priKey to its receiver as a raw pointer, so the pair must stay in place while
// a connection is receiving.
void NetworkService::CreateRSAPems() {
  priKey = std::make_unique<net::RsaKeyPair>(net::RsaKeyPair::Generate(m_Crypto, 1024, 3));
  m_PK = priKey->PublicPem();
}

// ---- logging and time ----

void NetworkService::LogInfo(const std::string& line) const {
  if (m_App) m_App->log().Info(line);
}
void NetworkService::LogError(const std::string& line) const {
  if (m_App) m_App->log().Error(line);
}
std::string NetworkService::Stamp() {
  return std::to_string(GetTimeStampMilliSecond());
}

// Rounds half to even: 2500000 ns gives 2, 3500000 gives 4. Division truncates towards zero, so a
// negative rest is moved into 0..999999 by borrowing a millisecond: -1 ns becomes ms -1 with rest
// 999999, which rounds up to 0.
int64_t NetworkService::RoundToMilliseconds(int64_t unixNanos) {
  int64_t ms = unixNanos / 1000000, rest = unixNanos % 1000000;
  if (rest < 0) rest += 1000000, ms -= 1;
  if (rest > 500000 || (rest == 500000 && (ms & 1))) ms += 1;
  return ms;
}

// Each call moves the previous reading to tmpLastTime, so GetIntervalMilliSecond gives the gap
// between the last two calls on whatever thread, those made by Stamp() for log lines included.
// Readings of 1000 and then 1400 give 400.
int64_t NetworkService::GetTimeStampMilliSecond() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  int64_t now = RoundToMilliseconds(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count());
  std::lock_guard<std::mutex> lock(m_TimeLock);
  tmpLastTime = tmpTime;
  tmpTime = now;
  if (tmpInitTime == 0) tmpInitTime = now;
  return now;
}

int64_t NetworkService::GetIntervalMilliSecond() const {
  std::lock_guard<std::mutex> lock(m_TimeLock);
  return tmpTime - tmpLastTime;
}

int64_t NetworkService::GetUseMilliSecond() const {
  std::lock_guard<std::mutex> lock(m_TimeLock);
  return tmpTime - tmpInitTime;
}

// ---- slots ----

std::string NetworkService::TakeState() {
  std::lock_guard<std::mutex> lock(m_StateLock);
  std::string s = std::move(m_State);
  m_State.clear();
  return s;
}
// A single slot, not a queue: a state set before the last one was taken replaces it.
void NetworkService::SetState(const std::string& value) {
  std::lock_guard<std::mutex> lock(m_StateLock);
  m_State = value;
}
std::string NetworkService::PeekState() const {
  std::lock_guard<std::mutex> lock(m_StateLock);
  return m_State;
}

bool NetworkService::HasKey() const {
  return CurrentKey() != nullptr;
}

// The returned pointer keeps these key bytes alive even if the key is cleared or replaced while
// the caller encrypts.
std::shared_ptr<const net::ByteVec> NetworkService::CurrentKey() const {
  std::lock_guard<std::mutex> lock(m_KeyLock);
  return m_Key;
}

void NetworkService::ClearKey() {
  std::lock_guard<std::mutex> lock(m_KeyLock);
  m_Key.reset();
}

bool NetworkService::SetKeyIfCurrent(Connection* c, net::ByteVec value) {
  std::lock_guard<std::mutex> lock(m_KeyLock);
  if (c->cancelled) return false;  // a closed connection's late key must not leak into the next one
  m_Key = std::make_shared<const net::ByteVec>(std::move(value));
  return true;
}

std::string NetworkService::address() const {
  std::lock_guard<std::mutex> lock(m_FieldLock);
  return m_Address;
}

std::string NetworkService::GetLocalIp() const {
  std::lock_guard<std::mutex> lock(m_FieldLock);
  return m_LocalAddressIp;
}

bool NetworkService::Connected() {
  std::lock_guard<std::recursive_mutex> lock(lockObject);
  return m_Socket && m_Socket->connected.load();
}

// ---- operations ----

void NetworkService::SetServerAddress(const std::string& value) {
  {
    std::lock_guard<std::mutex> lock(m_FieldLock);
    m_Address = value;
  }
  // The new address takes effect at the next AsyncConnGameServer. Passing false marks the close as
  // not asked for, so a check that is still armed reports "disconnected".
  Close(false);
}

namespace {
struct Endpoint {
  sockaddr_in addr{};
};

// Accepts host:port and ignores a second colon and what follows. "game: +7000 :x" gives host
// "game" and port text " +7000 ", which is trimmed and stripped of its plus to 7000.
Endpoint Resolve(const std::string& address) {
  size_t colon = address.find(':');
  if (colon == std::string::npos)
    throw std::runtime_error("game server address \"" + address + "\" has no ':' before the port");
  std::string host = address.substr(0, colon);
  size_t next = address.find(':', colon + 1);
  std::string portText =
      address.substr(colon + 1, next == std::string::npos ? std::string::npos : next - colon - 1);
  size_t a = portText.find_first_not_of(" \t"), b = portText.find_last_not_of(" \t");
  std::string digits = a == std::string::npos ? "" : portText.substr(a, b - a + 1);
  if (!digits.empty() && digits[0] == '+') digits.erase(0, 1);
  // At most five digits keep std::stol in range ahead of the 65535 check.
  if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
    throw std::runtime_error("game server port \"" + portText + "\" is not a number");
  long port = std::stol(digits);
  if (port > 65535) throw std::runtime_error("game server port " + digits + " is out of range");
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
  if (rc != 0 || !found)
    throw std::runtime_error("cannot resolve game server host \"" + host + "\": " + ::gai_strerror(rc));
  Endpoint e;
  // The hints ask for IPv4 alone, so the first result is a sockaddr_in; the port is filled in
  // separately because getaddrinfo was given no service.
  std::memcpy(&e.addr, found->ai_addr, sizeof e.addr);
  e.addr.sin_port = htons(static_cast<uint16_t>(port));
  ::freeaddrinfo(found);
  return e;
}
}  // namespace

// Starts an attempt without waiting for the connection; ConnectCompletion reports how it went. A
// call during a running attempt is ignored. If setup throws, say for an unusable address,
// m_TryConnIng is reset so that the next call can try again.
void NetworkService::AsyncConnGameServer() {
  LogInfo(Stamp() + " ln_socket  AsyncConnGameServer:" + address());
  if (m_TryConnIng) return;
  m_ActiveClose = false;
  m_TryConnIng = true;
  ClearKey();
  std::unique_ptr<Connection> old;
  try {
    std::lock_guard<std::recursive_mutex> lock(lockObject);
    old = DetachSocket();
    Endpoint e = Resolve(address());
    auto c = std::make_unique<Connection>();
    c->fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (c->fd < 0) throw std::runtime_error("socket: " + ErrnoText(errno));
    int one = 1;
    if (::setsockopt(c->fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) != 0)
      throw std::runtime_error("TCP_NODELAY: " + ErrnoText(errno));
    c->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (c->wakeFd < 0) throw std::runtime_error("eventfd: " + ErrnoText(errno));
    // A refusal found at once is reported like a later one: by the completion.
    (void)::connect(c->fd, reinterpret_cast<const sockaddr*>(&e.addr), sizeof e.addr);
    Connection* raw = c.get();
    m_Socket = std::move(c);
    raw->connectThread = std::thread([this, raw] { ConnectCompletion(raw); });
  } catch (...) {
    m_TryConnIng = false;
    // The lock_guard is already unwound here, as it must be: the old connect thread may need
    // lockObject before it can be joined.
    Reap(std::move(old));
    throw;
  }
  Reap(std::move(old));
}

// Runs on the connect thread until the socket is decided or wakeFd ends the wait. It arms the
// check and clears m_TryConnIng after failure and cancellation too, so a failed attempt reaches
// the scripts as "disconnected" after the delay, unless the close was asked for.
void NetworkService::ConnectCompletion(Connection* c) {
  pollfd fds[2] = {{c->fd, POLLOUT, 0}, {c->wakeFd, POLLIN, 0}};
  int rc;
  do {
    rc = ::poll(fds, 2, -1);
  } while (rc < 0 && errno == EINTR);
  bool ok = rc > 0 && !(fds[1].revents & POLLIN) && (fds[0].revents & POLLOUT);
  if (ok) {
    // A refused connection also polls as writable; SO_ERROR tells the two apart.
    int err = 0;
    socklen_t len = sizeof err;
    ok = ::getsockopt(c->fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
  }
  {
    std::lock_guard<std::recursive_mutex> lock(lockObject);
    // The connection may have been detached between the poll and the lock; then no key is sent and
    // no receive thread starts.
    bool current = m_Socket.get() == c;
    {
      std::lock_guard<std::mutex> keyLock(m_KeyLock);
      current = current && !c->cancelled;
    }
    if (ok && current) {
      int flags = ::fcntl(c->fd, F_GETFL);
      ::fcntl(c->fd, F_SETFL, flags & ~O_NONBLOCK);  // the receive thread blocks in its reads
      // Set before Send, which refuses while connected is false. Send takes lockObject again, so
      // that mutex has to be recursive. Replies that come before the receive thread starts wait in
      // the socket's buffer.
      c->connected = true;
      InitLocalIP(*c);
      Send(m_PK);
      c->receiveThread = std::thread([this, c] { ReceiveLoop(c); });
    }
  }
  // The delay first: the main thread acts on startOver.
  m_StartDealyCheck = 3;
  m_StartOver = true;
  m_TryConnIng = false;
  LogInfo(Stamp() + " ln_socket Update. Socket start Connect!");
}

void NetworkService::InitLocalIP(Connection& c) {
  sockaddr_in local{};
  socklen_t len = sizeof local;
  char text[INET_ADDRSTRLEN] = "";
  if (::getsockname(c.fd, reinterpret_cast<sockaddr*>(&local), &len) == 0)
    ::inet_ntop(AF_INET, &local.sin_addr, text, sizeof text);
  std::lock_guard<std::mutex> lock(m_FieldLock);
  m_LocalAddressIp = text;
}

void NetworkService::Close(bool active) {
  ClearKey();
  // Set before the detach, so that the check, once it finds no socket, knows whether to report
  // "disconnected".
  m_ActiveClose = active;
  std::unique_ptr<Connection> old;
  {
    std::lock_guard<std::recursive_mutex> lock(lockObject);
    old = DetachSocket();
  }
  Reap(std::move(old));
}

// Takes the connection out of service without waiting for its threads; the caller passes the
// result to Reap after giving up lockObject. Null when there is no connection.
std::unique_ptr<NetworkService::Connection> NetworkService::DetachSocket() {
  std::lock_guard<std::recursive_mutex> lock(lockObject);
  if (!m_Socket) return nullptr;
  std::unique_ptr<Connection> c = std::move(m_Socket);
  {
    std::lock_guard<std::mutex> keyLock(m_KeyLock);
    // Flag and key change under one lock: a key that arrived just before is wiped, one that
    // arrives just after is refused by SetKeyIfCurrent.
    c->cancelled = true;
    m_Key.reset();
  }
  // Ends the unlimited poll in ConnectCompletion.
  uint64_t one = 1;
  if (c->wakeFd >= 0) (void)!::write(c->wakeFd, &one, sizeof one);
  // Set before Interrupt, so a push blocked on a full queue finds its stop condition true when
  // woken.
  c->stopping = true;
  socketRecvQueue.Interrupt();
  // Shutting down makes the receive thread's blocking read and a blocked send return.
  if (c->connected.exchange(false) && ::shutdown(c->fd, SHUT_RDWR) != 0)
    LogError(Stamp() + " DisconnectAndDestroy Shutdown. socket exception:" + ErrnoText(errno));
  return c;
}

// The connect thread is joined first because it can start both the receive and the send thread.
// m_Socket no longer leads to this connection, so no new sends can come in.
void NetworkService::Reap(std::unique_ptr<Connection> c) {
  if (!c) return;
  if (c->connectThread.joinable()) c->connectThread.join();
  if (c->receiveThread.joinable()) c->receiveThread.join();
  {
    std::lock_guard<std::mutex> lock(c->sendLock);
    c->sendStop = true;
  }
  c->sendReady.notify_all();
  if (c->sendThread.joinable()) c->sendThread.join();
  // Sends that never completed still report their keys, as a failed send does.
  for (auto& p : c->pending)
    if (p.key) socketSendedKeyQueue.Push(*p.key);
  c->pending.clear();
  int fd = c->fd;
  // Closed only now that no thread uses the descriptor, whose number the system may hand out
  // again; -1 keeps the destructor from closing it twice.
  c->fd = -1;
  if (fd >= 0 && ::close(fd) != 0)
    LogError(Stamp() + " DisconnectAndDestroy Close. socket exception:" + ErrnoText(errno));
}

void NetworkService::DisconnectAndDestroy() {
  ClearKey();
  std::unique_ptr<Connection> old;
  {
    std::lock_guard<std::recursive_mutex> lock(lockObject);
    old = DetachSocket();
  }
  Reap(std::move(old));
}

// ---- sending ----

void NetworkService::Send(const std::string& text) {
  // The text goes out unencrypted, which the public key needs because no session key exists yet.
  std::lock_guard<std::recursive_mutex> lock(lockObject);
  if (!m_Socket || !m_Socket->connected) {
    LogError("ln_socket Send. Socket is Disconnected!");
    return;
  }
  net::ByteVec frame;
  if (!net::wire::AppendFrame(frame, reinterpret_cast<const uint8_t*>(text.data()), text.size())) {
    LogError("ln_socket Send. message of " + std::to_string(text.size()) +
             " bytes does not fit one frame (at most 65535); nothing sent");
    return;
  }
  SendFrame(*m_Socket, std::move(frame), std::nullopt);
}

void NetworkService::SendWithNotify(int64_t msgKey, const std::string& text) {
  std::lock_guard<std::recursive_mutex> lock(lockObject);
  if (!m_Socket || !m_Socket->connected) {
    LogError("ln_socket SendWithNotify. Socket is Disconnected!");
    return;
  }
  std::shared_ptr<const net::ByteVec> k = CurrentKey();
  if (!k) {
    LogError("ln_socket SendWithNotify. encrytpo key is null!");
    return;
  }
  net::ByteVec cipher;
  // m_SendDes keeps its cipher context between messages, so lockObject also serialises its use.
  net::wire::EncryptMessage(*m_SendDes, *k, text, cipher);  // throws to the caller, lock released
  net::ByteVec frame;
  if (!net::wire::AppendFrame(frame, cipher.data(), cipher.size())) {
    LogError("ln_socket SendWithNotify. message of " + std::to_string(text.size()) + " bytes is " +
             std::to_string(cipher.size()) +
             " bytes encrypted, more than one frame holds (65535); nothing sent");
    return;
  }
  SendFrame(*m_Socket, std::move(frame), msgKey);
}

// Called with lockObject held. Tries the socket directly only when nothing is pending, since
// overtaking a queued frame would break the order. If the socket takes 300 bytes of a 1000-byte
// frame, it is queued with offset 300 and the send thread writes the other 700. A notify key is
// pushed whether the frame is sent or fails, so it does not prove delivery.
void NetworkService::SendFrame(Connection& c, net::ByteVec frame, std::optional<int64_t> notifyKey) {
  std::unique_lock<std::mutex> lock(c.sendLock);
  size_t offset = 0;
  if (c.pending.empty() && !c.sendBroken) {
    // Most sends fit the socket buffer and complete at once, without a thread hop.
    ssize_t n = ::send(c.fd, frame.data(), frame.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n == static_cast<ssize_t>(frame.size())) {
      if (notifyKey) m_MessagesSent.fetch_add(1);
      if (notifyKey) socketSendedKeyQueue.Push(*notifyKey);
      return;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      c.sendBroken = true;
      c.connected = false;
      if (notifyKey) socketSendedKeyQueue.Push(*notifyKey);
      return;
    }
    offset = n > 0 ? static_cast<size_t>(n) : 0;
  } else if (c.sendBroken) {
    if (notifyKey) socketSendedKeyQueue.Push(*notifyKey);
    return;
  }
  c.pending.push_back({std::move(frame), offset, notifyKey});
  // Started with the first frame that does not go out at once, then kept for the connection.
  if (!c.sendThread.joinable()) {
    Connection* raw = &c;
    c.sendThread = std::thread([this, raw] { SendLoop(raw); });
  }
  lock.unlock();
  c.sendReady.notify_one();
}

// Works off pending from the front. After a failure or a stop it still goes through what is
// queued, sending nothing but reporting the keys, and returns once it is stopped and the queue is
// empty.
void NetworkService::SendLoop(Connection* c) {
  std::unique_lock<std::mutex> lock(c->sendLock);
  for (;;) {
    c->sendReady.wait(lock, [&] { return c->sendStop || !c->pending.empty(); });
    if (c->pending.empty()) return;  // stopped
    // The reference stays valid while unlocked: push_back on a deque does not move its elements,
    // and no other thread pops while this one runs. Keeping the frame in front until it is
    // finished also keeps SendFrame off its direct path.
    Connection::Pending& p = c->pending.front();
    bool failed = c->sendBroken || c->sendStop;
    while (!failed && p.offset < p.frame.size()) {
      // Sending without the queue's lock lets the main thread queue more meanwhile.
      const uint8_t* data = p.frame.data() + p.offset;
      size_t left = p.frame.size() - p.offset;
      lock.unlock();
      ssize_t n = ::send(c->fd, data, left, MSG_NOSIGNAL);
      // Saved before lock() can change errno.
      int err = errno;
      lock.lock();
      if (n > 0) {
        p.offset += static_cast<size_t>(n);
      } else if (n < 0 && err == EINTR) {
        continue;
      } else {
        failed = true;
      }
    }
    if (failed) {
      c->sendBroken = true;
      c->connected = false;
    }
    std::optional<int64_t> key = p.key;
    if (key && !failed) m_MessagesSent.fetch_add(1);
    c->pending.pop_front();
    if (key) socketSendedKeyQueue.Push(*key);
  }
}

// ---- receiving ----

void NetworkService::ReceiveLoop(Connection* c) {
  // What the server can make us log at will is rate limited; the time is the thread's own (real).
  auto now = [] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  };
  // Separate limiters, so a flood of one kind does not hide the other. With a burst of 10, 25
  // refused keys in one window give 10 lines and later a count of 15.
  net::LogLimiter keyLog(faultLogBurst, faultLogWindow), frameLog(faultLogBurst, faultLogWindow);
  auto limited = [&](net::LogLimiter& limiter, const char* kind, const std::string& line) {
    std::optional<std::string> summary;
    bool write = limiter.Allow(now(), summary);
    if (summary) LogError(Stamp() + " ln_socket Receive. " + kind + ": " + *summary);
    if (write) LogError(line);
  };
  bool fullLogged = false;
  net::SessionReceiver::Events events;
  events.key = [this, c](const net::ByteVec& key) {
    if (!SetKeyIfCurrent(c, key)) return;
    // Logged before the state is set, so the line precedes anything the scripts do about it.
    LogInfo(Stamp() + " ln_socket  tcp connected:" + address());
    SetState("connected");
  };
  events.message = [this, c, &fullLogged](std::string text) {
    std::shared_ptr<const std::function<void(const std::string&)>> observer;
    {
      std::lock_guard<std::mutex> lock(m_FieldLock);
      // The shared copy lets the observer run without m_FieldLock and stay alive even if
      // SetReceiveObserver replaces it meanwhile.
      observer = m_ReceiveObserver;
    }
    m_MessagesReceived.fetch_add(1);
    if (observer) (*observer)(text);
    // Blocks while the queue is full, which holds up the recv calls below; if the connection is
    // stopping by then, the text is dropped.
    socketRecvQueue.Push(
        std::move(text), [c] { return c->stopping.load(); },
        [&] {
          if (fullLogged) return;
          fullLogged = true;  // once per connection: the scripts are not taking messages
          auto l = socketRecvQueue.limits();
          LogError(Stamp() + " ln_socket Receive. queue full (" + std::to_string(l.maxMessages) +
                   " messages or " + std::to_string(l.maxBytes) +
                   " bytes): reading paused until the scripts take messages");
        });
  };
  events.keyError = [&](const std::string& error) { limited(keyLog, "refused keys", error); };
  events.frameError = [&](size_t length, const std::string& error) {
    limited(frameLog, "dropped frames", std::to_string(length) + " == " + error);
  };
  events.oversize = [this](size_t declared) {
    LogError(Stamp() + " ln_socket Receive. frame length " + std::to_string(declared) +
             " exceeds the receive buffer (at most 65533); closing the connection");
  };
  net::SessionReceiver receiver(m_Crypto, priKey.get(), std::move(events));
  while (m_Running && !c->stopping) {
    ssize_t n = ::recv(c->fd, receiver.WritePtr(), receiver.WriteSpace(), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // peer closed, read failure, or our own shutdown
    if (!receiver.Commit(static_cast<size_t>(n))) break;
  }
  for (auto* limiter : {&keyLog, &frameLog})
    if (auto summary = limiter->Flush())
      LogError(Stamp() + " ln_socket Receive. " +
               (limiter == &keyLog ? "refused keys: " : "dropped frames: ") + *summary);
  // Lets PeriodicCheck see the loss. The descriptor stays open until Reap, since the send thread
  // may still be using it.
  c->connected = false;
  ::shutdown(c->fd, SHUT_RDWR);
}

void NetworkService::SetReceiveObserver(std::function<void(const std::string&)> observer) {
  std::lock_guard<std::mutex> lock(m_FieldLock);
  m_ReceiveObserver =
      observer ? std::make_shared<const std::function<void(const std::string&)>>(std::move(observer)) : nullptr;
}

// ---- frame work (main thread) ----

void NetworkService::CheckHandshake() {
  // m_HandshakeSince is -1 while no key is awaited, otherwise the time of the first frame that
  // found the connection waiting. With a timeout of 15, a wait first seen at 100 is cut off by the
  // first frame from 115 on. A timeout of 0 or less turns the limit off.
  bool awaitingKey;
  {
    std::lock_guard<std::recursive_mutex> lock(lockObject);
    awaitingKey = m_Socket && m_Socket->connected && !HasKey();
  }
  if (!awaitingKey || handshakeTimeout <= 0) {
    m_HandshakeSince = -1;
    return;
  }
  double now =
      handshakeClock
          ? handshakeClock()
          : std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  if (m_HandshakeSince < 0) m_HandshakeSince = now;
  if (now - m_HandshakeSince < handshakeTimeout) return;
  m_HandshakeSince = -1;
  // A server that never sends a usable key: the connection is dropped like a lost one, so the armed
  // check reports "disconnected" (the scripts did not ask for the close).
  LogError(Stamp() + " ln_socket handshake timed out: no session key within " +
           std::to_string(static_cast<long>(handshakeTimeout)) + " s; closing the connection");
  std::unique_ptr<Connection> old;
  {
    std::lock_guard<std::recursive_mutex> lock(lockObject);
    old = DetachSocket();
  }
  Reap(std::move(old));
  m_StartOver = true;
}

void NetworkService::PeriodicCheck() {
  CheckHandshake();
  // With a delay of 3, the checks at frames 60, 120 and 180 only count down and the one at 240
  // looks at the socket. While that is connected the check stays armed and repeats every 60
  // frames; a loss disarms it, so it is reported once.
  if (!m_StartOver || m_App->time().frameCount % 60 != 0) return;
  int32_t delay = m_StartDealyCheck.load();
  if (delay > 0) {
    LogInfo(Stamp() + " ln_socket Update. startDealyCheck:" + std::to_string(delay));
    m_StartDealyCheck = delay - 1;
    return;
  }
  std::lock_guard<std::recursive_mutex> lock(lockObject);
  if (!m_Socket || !m_Socket->connected) {
    m_StartOver = false;
    if (!m_ActiveClose) {
      SetState("disconnected");
      LogInfo(Stamp() + " ln_socket Update. Socket is Disconnected!");
    }
  }
}

void NetworkService::DeliverEvents(const std::function<void(const std::string&)>& socketState,
                                   const std::function<void()>& relogin,
                                   const std::function<void(const std::string&)>& socketReceive,
                                   const std::function<void(int64_t)>& socketSended) {
  // The state goes out before the messages, so the scripts learn of a connection before they see
  // its traffic.
  std::string s = TakeState();
  if (!s.empty()) {
    if (socketState) socketState(s);
    if (s == "connected" && relogin) relogin();
  }
  if (socketReceive && !socketRecvQueue.Empty()) {
    // One step takes what is queued now (messages that arrive meanwhile wait for the next frame, so
    // a flood cannot hold the frame); a receiver that throws puts the rest back in front.
    std::deque<std::string> batch;
    socketRecvQueue.TakeAll(batch);
    try {
      while (!batch.empty()) {
        std::string text = std::move(batch.front());
        // Removed before the call, so a message whose receiver throws is not delivered again;
        // those after it are put back.
        batch.pop_front();
        socketReceive(text);
      }
    } catch (...) {
      socketRecvQueue.PutBack(batch);
      throw;
    }
  }
  // A key pushed by a callback that sends again is delivered in this same loop.
  if (socketSended)
    while (auto k = socketSendedKeyQueue.TryPop()) socketSended(*k);
}

void NetworkService::OnDestroy() {
  // The hook goes first, so no check starts on a service being taken down; the threads are joined
  // before the statics let go of it.
  if (m_App && m_CheckHook) m_App->RemoveHook(m_CheckHook);
  m_CheckHook = 0;
  m_Running = false;
  DisconnectAndDestroy();
  if (m_App) {
    Statics& s = m_App->Get<Statics>();
    s._isQuitting = true;
    if (s._instance.get() == this) s._instance = nullptr;
  }
  LogInfo("ln_socket OnDestroy over.");
}

}  // namespace shoal
