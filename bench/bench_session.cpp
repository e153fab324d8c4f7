// Round trips of a 200-byte message through the whole session (encrypt, frame, send, reference
// server decrypt and echo, receive, decrypt, queue, delivery to a script function) against a plain
// TCP echo of the same frame on loopback, in the same run; and the session's DES-CBC path against
// OpenSSL's own EVP loop. Targets: a session round trip at most 1.5 times the plain echo's (the
// ratio printed is plain time over session time, so >= 0.67), the main thread woken by the receive
// thread's push rather than polling; the cipher path within 1.2 times OpenSSL's raw time.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

#include "engine/core/App.h"
#include "lua/LuaEnv.h"
#include "net/Crypto.h"
#include "net/NetworkService.h"
#include "net/Wire.h"
#include "tools/gameserver/GameServer.h"

namespace {

using namespace std::chrono_literals;

std::string Message() {
  std::string m = "{\"Opcode\":1001,\"data\":\"";
  m += std::string(200 - m.size() - 2, 'x');
  m += "\"}";
  return m;
}

bool ReadAll(int fd, uint8_t* p, size_t n) {
  while (n) {
    ssize_t r = ::recv(fd, p, n, 0);
    if (r <= 0) return false;
    p += r, n -= static_cast<size_t>(r);
  }
  return true;
}
bool WriteAll(int fd, const uint8_t* p, size_t n) {
  while (n) {
    ssize_t r = ::send(fd, p, n, MSG_NOSIGNAL);
    if (r <= 0) return false;
    p += r, n -= static_cast<size_t>(r);
  }
  return true;
}

// A plain TCP echo of frames: the server thread reads a frame and writes it back.
struct PlainEcho {
  int listenFd = -1, client = -1;
  std::thread server;
  PlainEcho() {
    listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listenFd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listenFd, 1);
    socklen_t len = sizeof a;
    ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&a), &len);
    server = std::thread([this] {
      int fd = ::accept(listenFd, nullptr, nullptr);
      int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      uint8_t buf[65537];
      for (;;) {
        if (!ReadAll(fd, buf, 2)) break;
        size_t n = buf[0] + 256u * buf[1];
        if (!ReadAll(fd, buf + 2, n) || !WriteAll(fd, buf, n + 2)) break;
      }
      ::close(fd);
    });
    client = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
      throw std::runtime_error("connect");
  }
  ~PlainEcho() {
    ::shutdown(client, SHUT_RDWR);
    ::close(client);
    server.join();
    ::close(listenFd);
  }
};

void BM_PlainTcpEchoRoundTrip(benchmark::State& state) {
  PlainEcho echo;
  std::string m = Message();
  shoal::net::ByteVec frame, back(m.size() + 2);
  shoal::net::wire::AppendFrame(frame, reinterpret_cast<const uint8_t*>(m.data()), m.size());
  for (auto _ : state) {
    WriteAll(echo.client, frame.data(), frame.size());
    ReadAll(echo.client, back.data(), back.size());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainTcpEchoRoundTrip)->UseRealTime();

// The session connected to the reference server, delivering into a script function.
struct SessionRig {
  engine::App app{[] {
    engine::AppOptions o;
    o.manualClock = true;
    return o;
  }()};
  shoal::tools::GameServer server{{}};
  shoal::NetworkService* net = nullptr;
  shoal::lua::LuaEnv env;
  shoal::lua::LuaFunction<void(const std::string&)> socketReceive;
  shoal::lua::LuaFunction<void(int64_t)> socketSended;
  std::string message = Message();
  int64_t key = 0;

  bool Start() {
    server.Start();
    net = shoal::NetworkService::Instance();
    net->SetServerAddress(server.address());
    net->AsyncConnGameServer();
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!net->HasKey() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    net->TakeState();
    env.DoString(
        "received = 0\nfunction socketReceive(t) received = received + #t end\nfunction socketSended(k) end",
        "bench");
    socketReceive = env.GetFunction<void(const std::string&)>("socketReceive");
    socketSended = env.GetFunction<void(int64_t)>("socketSended");
    return net->HasKey();
  }
  // One round trip: the main thread sleeps until the receive thread's push wakes it (no polling),
  // then the hand-over delivers the batch into the script functions.
  bool RoundTrip() {
    net->SendWithNotify(++key, message);
    if (!net->socketRecvQueue.WaitNotEmpty(5s)) return false;
    net->DeliverEvents({}, {}, socketReceive, socketSended);
    return true;
  }
  ~SessionRig() {
    if (net) net->Close(true);
  }
};

bool PlainRoundTrip(PlainEcho& echo, const shoal::net::ByteVec& frame, shoal::net::ByteVec& back) {
  return WriteAll(echo.client, frame.data(), frame.size()) && ReadAll(echo.client, back.data(), back.size());
}

// The full session, draining its queue as fast as it fills (not held to frame pacing).
void BM_SessionRoundTrip(benchmark::State& state) {
  SessionRig rig;
  if (!rig.Start()) return state.SkipWithError("no key exchange");
  for (auto _ : state)
    if (!rig.RoundTrip()) return state.SkipWithError("no echo");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SessionRoundTrip)->UseRealTime();

// Both in the same iterations, so machine load hits them alike; ratio is plain time over session time.
void BM_SessionVsPlainEcho(benchmark::State& state) {
  SessionRig rig;
  if (!rig.Start()) return state.SkipWithError("no key exchange");
  PlainEcho echo;
  shoal::net::ByteVec frame, back(rig.message.size() + 2);
  shoal::net::wire::AppendFrame(frame, reinterpret_cast<const uint8_t*>(rig.message.data()),
                                rig.message.size());
  std::chrono::nanoseconds plain{0}, session{0};
  int64_t trips = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 200; ++i) PlainRoundTrip(echo, frame, back);
    auto t1 = std::chrono::steady_clock::now();
    for (int i = 0; i < 200; ++i)
      if (!rig.RoundTrip()) return state.SkipWithError("no echo");
    auto t2 = std::chrono::steady_clock::now();
    plain += t1 - t0;
    session += t2 - t1;
    trips += 200;
  }
  state.counters["plain_rtt_us"] = plain.count() / 1e3 / trips;
  state.counters["session_rtt_us"] = session.count() / 1e3 / trips;
  state.counters["ratio"] = static_cast<double>(plain.count()) / static_cast<double>(session.count());
}
BENCHMARK(BM_SessionVsPlainEcho)->UseRealTime()->Unit(benchmark::kMillisecond);

// Encryption of one message by the session's cipher path, and by a bare EVP loop.
void BM_SessionDesEncrypt(benchmark::State& state) {
  auto crypto = std::make_shared<shoal::net::CryptoContext>();
  shoal::net::DesCbc des(crypto);
  shoal::net::ByteVec key{'k', 'e', 'y', 'k', 'e', 'y', '1', '2'}, out;
  std::string text(static_cast<size_t>(state.range(0)), 'a');
  for (auto _ : state) {
    shoal::net::wire::EncryptMessage(des, key, text, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SessionDesEncrypt)->Arg(200)->Arg(4096)->Arg(65000);

void BM_OpenSslDesCbcRaw(benchmark::State& state) {
  auto crypto = std::make_shared<shoal::net::CryptoContext>();
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  uint8_t key[8] = {'k', 'e', 'y', 'k', 'e', 'y', '1', '2'};
  std::string text(static_cast<size_t>(state.range(0)), 'a');
  std::vector<uint8_t> out(text.size() + 8);
  for (auto _ : state) {
    int n1 = 0, n2 = 0;
    EVP_EncryptInit_ex2(ctx, crypto->desCbc(), key, key, nullptr);
    EVP_EncryptUpdate(ctx, out.data(), &n1, reinterpret_cast<const uint8_t*>(text.data()),
                      static_cast<int>(text.size()));
    EVP_EncryptFinal_ex(ctx, out.data() + n1, &n2);
    benchmark::DoNotOptimize(out.data());
  }
  EVP_CIPHER_CTX_free(ctx);
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OpenSslDesCbcRaw)->Arg(200)->Arg(4096)->Arg(65000);

}  // namespace

BENCHMARK_MAIN();
