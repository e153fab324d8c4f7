#pragma once
// The one TCP session with the game server. Connects asynchronously, runs one receive thread per
// connection, and hands everything back to the main thread through a state slot and two
// synchronised queues, which the start-up component drains once per frame into the scripts.
//
// Threads: the main thread runs every public operation and the periodic check; a worker thread per
// attempt runs the connect completion; one receive thread and (when a send cannot finish at once)
// one send thread run per connection. They share only this component's queues, state slot, key
// slot, flags (atomics) and the session lock.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/core/Object.h"
#include "engine/scene/Component.h"
#include "net/Crypto.h"
#include "net/MessageQueue.h"
#include "net/SyncQueue.h"
#include "net/Wire.h"

namespace engine {
class App;
}

namespace shoal {

class NetworkService : public engine::Component {
 public:
  NetworkService();
  ~NetworkService() override;
  const char* TypeName() const override { return "NetworkService"; }

  // Per-app "statics".
  struct Statics {
    engine::Ref<NetworkService> _instance;
    bool _isQuitting = false;
  };
  // The single session: finds or creates the scene object "NetworkService" (kept across scene
  // changes) and its component; null once the component was destroyed.
  static NetworkService* Instance();

  // ---- operations (main thread) ----
  void SetServerAddress(const std::string& address);
  // Throws std::runtime_error when the attempt cannot start (bad address, unknown host, socket error).
  void AsyncConnGameServer();
  void Close(bool active);
  void Send(const std::string& text);
  void SendWithNotify(int64_t msgKey, const std::string& text);
  bool Connected();
  std::string GetLocalIp() const;
  int64_t GetTimeStampMilliSecond();
  int64_t GetIntervalMilliSecond() const;
  int64_t GetUseMilliSecond() const;
  // Milliseconds of a time since 1970 given in nanoseconds, the fraction rounded half to even.
  static int64_t RoundToMilliseconds(int64_t unixNanos);

  // ---- hand-over to the scripts ----
  // The state slot: "", "connected" or "disconnected"; a later write replaces an unreported one.
  std::string TakeState();
  void SetState(const std::string& value);
  std::string PeekState() const;
  // Bounded (net/MessageQueue.h): while it is full the receive thread stops reading.
  net::MessageQueue socketRecvQueue;
  // Called on the receive thread with each message as it is queued, before any frame hands it over
  // (a load tool times its round trips with it). Set before connecting; it must be thread-safe.
  void SetReceiveObserver(std::function<void(const std::string&)> observer);
  // Messages of this session so far: SendWithNotify's whose frame was written whole, and received ones
  // (a load tool's figures; any thread).
  uint64_t messagesSent() const { return m_MessagesSent.load(); }
  uint64_t messagesReceived() const { return m_MessagesReceived.load(); }
  net::SyncQueue<int64_t> socketSendedKeyQueue;

  // Seconds a connected socket may go without the server's session key before the connection is
  // dropped and "disconnected" reported; 0: no limit. Measured in real time, since the key's arrival
  // is a fact of the network, not of the frames; a test hands in a clock of its own.
  double handshakeTimeout = 10.0;
  std::function<double()> handshakeClock;
  // Lines of one kind of receive fault (bad frames, refused keys) logged per window, the rest counted.
  size_t faultLogBurst = 10;
  double faultLogWindow = 10.0;

  // The per-frame delivery in its fixed order: the state (then relogin for "connected"), every
  // received message, every sent key. An empty function is an unbound entry point.
  struct Receivers {
    std::function<void(const std::string&)> socketState;
    std::function<void()> relogin;
    std::function<void(const std::string&)> socketReceive;
    std::function<void(int64_t)> socketSended;
  };
  // A script error thrown by a receiver ends the delivery; what is still queued waits for the next.
  // The queued messages are taken in one step; a receiver that throws puts the rest of that batch
  // back first in line for the next frame.
  void DeliverEvents(const Receivers& to) {
    DeliverEvents(to.socketState, to.relogin, to.socketReceive, to.socketSended);
  }
  void DeliverEvents(const std::function<void(const std::string&)>& socketState,
                     const std::function<void()>& relogin,
                     const std::function<void(const std::string&)>& socketReceive,
                     const std::function<void(int64_t)>& socketSended);

  // ---- inspection ----
  const std::string& PK() const { return m_PK; }
  bool tryConnIng() const { return m_TryConnIng.load(); }
  bool startOver() const { return m_StartOver.load(); }
  int32_t startDealyCheck() const { return m_StartDealyCheck.load(); }
  bool activeClose() const { return m_ActiveClose.load(); }
  bool HasKey() const;
  std::string address() const;

  void Awake() override;
  void OnDestroy() override;
  // The check runs from a frame-start hook, ahead of every component's Update, so a state it sets
  // reaches the scripts in the same frame whatever the order in which the components were made.
  bool WantsFrameCalls() const override { return false; }
  // The periodic check (every frame; acts on frames whose number is a multiple of 60).
  void PeriodicCheck();

 private:
  struct Connection;
  void CreateRSAPems();
  void InitLocalIP(Connection& c);
  // Takes the socket out of `socket` (under the lock) and stops it; Reap finishes outside the lock
  // (joins the connection's threads, which may wait for the lock themselves, and closes it).
  std::unique_ptr<Connection> DetachSocket();
  void Reap(std::unique_ptr<Connection> c);
  void DisconnectAndDestroy();
  void ConnectCompletion(Connection* c);
  void ReceiveLoop(Connection* c);
  void SendFrame(Connection& c, net::ByteVec frame, std::optional<int64_t> notifyKey);
  void SendLoop(Connection* c);
  bool SetKeyIfCurrent(Connection* c, net::ByteVec value);
  void ClearKey();
  std::shared_ptr<const net::ByteVec> CurrentKey() const;
  void LogInfo(const std::string& line) const;
  void LogError(const std::string& line) const;
  std::string Stamp();

  engine::App* m_App = nullptr;
  uint64_t m_CheckHook = 0;
  std::shared_ptr<net::CryptoContext> m_Crypto;

  // The state slot and the session key, each behind its own small lock.
  mutable std::mutex m_StateLock;
  std::string m_State;
  mutable std::mutex m_KeyLock;
  std::shared_ptr<const net::ByteVec> m_Key;  // the `key` of the product; none until the exchange

  std::atomic<bool> m_Running{true};
  std::recursive_mutex lockObject;       // the session lock
  std::unique_ptr<Connection> m_Socket;  // `socket`, with its threads
  std::atomic<bool> m_StartOver{false};
  std::atomic<int32_t> m_StartDealyCheck{0};
  std::atomic<bool> m_TryConnIng{false};
  std::unique_ptr<net::RsaKeyPair> priKey;
  std::string m_PK;
  mutable std::mutex m_FieldLock;  // address and localAddressIp
  std::string m_Address;
  std::atomic<bool> m_ActiveClose{false};
  std::string m_LocalAddressIp;
  mutable std::mutex m_TimeLock;
  int64_t tmpInitTime = 0, tmpLastTime = 0, tmpTime = 0;
  std::unique_ptr<net::DesCbc> m_SendDes;  // used under the session lock
  // Main thread: when the connected socket began waiting for its key (-1: not waiting).
  double m_HandshakeSince = -1;
  void CheckHandshake();
  std::shared_ptr<const std::function<void(const std::string&)>> m_ReceiveObserver;  // under m_FieldLock
  std::atomic<uint64_t> m_MessagesSent{0}, m_MessagesReceived{0};
};

}  // namespace shoal
