#pragma once
// A reference game server for development and tests. It speaks the session protocol from the
// server side: reads the client's PEM key, sends a fresh 8-byte session key under RSA, sends the
// scripted messages, then answers each message (echo, optionally compressed) and logs what it sees.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/Crypto.h"

namespace shoal::tools {

struct GameServerOptions {
  std::string host = "127.0.0.1";
  uint16_t port = 0;                // 0: an ephemeral port
  bool echo = true;                 // answer every message with the same text
  bool compress = false;            // send answers and scripted messages as zlib streams
  std::vector<std::string> script;  // messages sent right after the key exchange, in order
  // When set, replaces the echo: the reply to each message of connection `client` (numbered from 1 as
  // the log counts them); empty: no reply. Called on that connection's thread.
  std::function<std::string(int client, const std::string&)> answer;
  std::function<void(const std::string&)> log;  // one line per event; never the session key
  // Called on the connection's thread once the connection `client` has closed.
  std::function<void(int client)> closed;
  // When false, one line per message is not logged (a server under load); connections still are.
  bool logMessages = true;
};

// What a server has done since it started.
struct GameServerFigures {
  size_t sessions = 0;      // connections whose key exchange completed
  size_t peakSessions = 0;  // the most open at once
  size_t messagesIn = 0, messagesOut = 0;
  double seconds = 0;  // since Start
  double MessagesPerSecond() const { return seconds > 0 ? double(messagesIn + messagesOut) / seconds : 0; }
  // "N sessions (at most M at once), X messages received and Y sent in T s: Z messages per second"
  std::string Describe() const;
};

class GameServer {
 public:
  explicit GameServer(GameServerOptions options);
  ~GameServer();
  GameServer(const GameServer&) = delete;
  GameServer& operator=(const GameServer&) = delete;

  // Binds and starts accepting; throws std::runtime_error.
  void Start();
  void Stop();
  uint16_t port() const { return m_Port; }
  std::string address() const;  // "host:port"

  // What the server has seen (tests).
  size_t connectionCount() const { return m_Connections.load(); }
  // The latest 4096 of each are kept.
  std::vector<std::string> keysReceived() const;      // first frame of every connection
  std::vector<std::string> messagesReceived() const;  // decrypted client messages, in order
  // Sends a message to every client whose key exchange is done; returns how many got it.
  size_t Broadcast(const std::string& text);
  // Sends a message to the connection numbered `client`; false when it is gone or not keyed yet.
  bool SendTo(int client, const std::string& text);
  GameServerFigures figures() const;

 private:
  struct Client;
  void AcceptLoop();
  void Serve(std::shared_ptr<Client> client);
  void Forget(const std::shared_ptr<Client>& client);
  void Log(const std::string& line);
  bool SendText(Client& c, const std::string& text);

  GameServerOptions m_Options;
  std::shared_ptr<net::CryptoContext> m_Crypto;
  int m_Listen = -1;
  int m_Wake = -1;
  uint16_t m_Port = 0;
  std::thread m_Acceptor;
  std::atomic<bool> m_Stopping{false};
  std::atomic<size_t> m_Connections{0};
  std::atomic<size_t> m_Sessions{0}, m_Open{0}, m_PeakOpen{0}, m_In{0}, m_Out{0};
  std::chrono::steady_clock::time_point m_Started;
  mutable std::mutex m_Lock;  // clients and the records below
  std::vector<std::shared_ptr<Client>> m_Clients;
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<Worker> m_Threads;  // finished ones are joined at the next accept
  static constexpr size_t kHistory = 4096;
  void Record(std::deque<std::string>& list, const std::string& item);
  std::deque<std::string> m_Keys, m_Messages;  // the latest kHistory of each
  std::mutex m_LogLock;
};

// Reads a scripted sequence: one message per line, blank lines skipped. Throws std::runtime_error
// naming the line of a message that is not UTF-8 or too long for one frame.
std::vector<std::string> ReadGameServerScript(const std::string& path);

}  // namespace shoal::tools
