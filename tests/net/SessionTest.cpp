// The game-server session against the reference server and small misbehaving servers, all on
// loopback. Frames run on the manual clock; real I/O is awaited with bounded loops.
#include <gtest/gtest.h>

#include <thread>

#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "net/NetworkService.h"
#include "net/Wire.h"
#include "tests/support/AppFixture.h"
#include "tests/support/Loopback.h"
#include "tools/gameserver/GameServer.h"

namespace shoal {
namespace {

using namespace std::chrono_literals;
using test::RawListener;
using test::RawPeer;
using test::WaitReal;

// One callback as the fixture saw it: the frame it came in and a tagged text such as
// "state:connected", "recv:..." or "sent:5". Keeping all kinds in one list preserves their order
// relative to each other.
struct Event {
  int64_t frame;
  std::string what;
};

// Binds every receiver to the events list and delivers at the end of each frame, so a test steps
// the app and then reads events. Nothing reaches the list while no frame runs, unless a test calls
// DeliverEvents itself.
class SessionFixture : public test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    net = NetworkService::Instance();
    ASSERT_NE(net, nullptr);
    rx.socketState = [this](const std::string& s) { events.push_back({frame(), "state:" + s}); };
    rx.relogin = [this] { events.push_back({frame(), "relogin"}); };
    rx.socketReceive = [this](const std::string& s) { events.push_back({frame(), "recv:" + s}); };
    rx.socketSended = [this](int64_t k) { events.push_back({frame(), "sent:" + std::to_string(k)}); };
    // What the start-up component's frame step does after the scripts' update.
    app->AddHook(engine::FramePhase::FrameEnd, [this] {
      // Tests clear the flag to let the queues fill up, or before they destroy the service that
      // net points to.
      if (deliver) net->DeliverEvents(rx);
    });
  }
  int64_t frame() const { return app->time().frameCount; }
  // Runs frames until `cond` holds, bounded by real time (the session's threads do real I/O).
  bool Frames(const std::function<bool()>& cond, std::chrono::milliseconds timeout = 10s) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition is tested before the first step, so one that already holds costs no frame.
    // That matters to tests that compare frame numbers.
    while (!cond()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      app->Step();
      std::this_thread::yield();
    }
    return true;
  }
  size_t Count(const std::string& what) const {
    size_t n = 0;
    for (auto& e : events) n += e.what == what;
    return n;
  }
  // Gives the frame of the first match, or -1 if there is none. Later repeats of the same event
  // are not seen.
  int64_t FrameOf(const std::string& what) const {
    for (auto& e : events)
      if (e.what == what) return e.frame;
    return -1;
  }
  bool Has(const std::string& what) const { return Count(what) > 0; }
  bool Connect(const std::string& address) {
    net->SetServerAddress(address);
    // Events of earlier connections stay in the list, so success means one more relogin than
    // before, not merely that there is one.
    size_t before = Count("relogin");
    net->AsyncConnGameServer();
    return Frames([&] { return Count("relogin") > before; });
  }
  // A raw server that has done its half of the key exchange with `key`.
  std::unique_ptr<RawPeer> RawSession(RawListener& listener, const net::ByteVec& key) {
    // The client has to start connecting before Accept can return a peer, and relogin shows that
    // it has taken the key. The wait accepts any earlier relogin, so use this for the first
    // connection of a test. Returns null if a step fails.
    net->SetServerAddress(listener.address());
    net->AsyncConnGameServer();
    auto peer = listener.Accept();
    if (!peer || peer->Handshake(key).empty()) return nullptr;
    if (!Frames([&] { return Has("relogin"); })) return nullptr;
    return peer;
  }
  // Gives the encrypted message without its length prefix. WriteFrame takes it as it is; a test
  // that writes raw bytes has to add the prefix with AppendFrame.
  net::ByteVec Seal(const net::ByteVec& key, const std::string& text, bool compress = false) {
    net::DesCbc des(crypto);
    net::ByteVec out;
    net::wire::EncodeServerMessage(des, key, text, compress, out);
    return out;
  }

  NetworkService* net = nullptr;
  NetworkService::Receivers rx;
  std::vector<Event> events;
  bool deliver = true;
  std::shared_ptr<net::CryptoContext> crypto = std::make_shared<net::CryptoContext>();
  // Eight bytes, the size of a DES key. The tests below show keys of 7 and 16 bytes being refused.
  const net::ByteVec key{'S', 'e', 'C', 'r', 'E', 't', '8', '8'};
};

// Starts the server on construction, so its address can be used as soon as the object exists.
struct ReferenceServer {
  explicit ReferenceServer(tools::GameServerOptions o = {}) : server(std::move(o)) { server.Start(); }
  tools::GameServer server;
};

using SessionHandshake = SessionFixture;
using SessionCheck = SessionFixture;
using SessionClose = SessionFixture;
using SessionReceive = SessionFixture;
using SessionSend = SessionFixture;
using SessionLimits = SessionFixture;
using SessionDelivery = SessionFixture;
using SessionLifecycle = SessionFixture;
using SessionTime = SessionFixture;

TEST_F(SessionHandshake, PemKeyIsTheFirstFrameOfEveryConnectionAndConnectedComesWithRelogin) {
  ReferenceServer ref;
  ASSERT_TRUE(Connect(ref.server.address()));
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].what, "state:connected");
  EXPECT_EQ(events[1].what, "relogin");
  EXPECT_EQ(events[0].frame, events[1].frame);
  EXPECT_TRUE(log->Contains(" ln_socket  tcp connected:" + ref.server.address()));
  EXPECT_TRUE(log->Contains(" ln_socket  AsyncConnGameServer:" + ref.server.address()));
  EXPECT_EQ(net->GetLocalIp(), "127.0.0.1");

  // The second connection must send the public key again: the server has recorded two keys by the
  // end, both equal to PK().
  net->Close(true);
  ASSERT_TRUE(Connect(ref.server.address()));
  EXPECT_EQ(Count("state:connected"), 2u);
  auto keys = ref.server.keysReceived();
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0], net->PK());
  EXPECT_EQ(keys[1], net->PK());
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(net->PK().rfind("-----BEGIN PUBLIC KEY-----\n", 0), 0u);
}

// The raw server chose the key, so its text is known here and every logged line can be searched
// for it once the exchange is complete.
TEST_F(SessionHandshake, SessionKeyIsNeverLogged) {
  RawListener listener;
  auto peer = RawSession(listener, key);
  ASSERT_TRUE(peer);
  for (auto& line : log->Texts()) EXPECT_EQ(line.find("SeCrEt88"), std::string::npos) << line;
}

TEST_F(SessionHandshake, EncryptedFrameBeforeTheKeyIsAFailedExchange) {
  RawListener listener;
  net->SetServerAddress(listener.address());
  net->AsyncConnGameServer();
  auto peer = listener.Accept();
  ASSERT_TRUE(peer);
  auto pem = peer->ReadFrame();
  ASSERT_TRUE(pem);
  EXPECT_EQ(*pem, net->PK());
  ASSERT_TRUE(peer->WriteFrame(Seal(key, "{\"Opcode\":1}")));
  ASSERT_TRUE(Frames([&] { return log->Contains("RSA PKCS#1 v1.5 decryption failed"); }));
  // A few more frames give a wrongly queued "connected" the chance to show up before its absence
  // is checked. The socket itself stays open after the failed exchange.
  app->RunFrames(5);
  EXPECT_FALSE(Has("state:connected"));
  EXPECT_TRUE(net->Connected());

  // Sending before the key: refused with its log, nothing on the wire, no socketSended.
  net->SendWithNotify(5, "{\"Opcode\":2}");
  EXPECT_TRUE(log->Contains("ln_socket SendWithNotify. encrytpo key is null!"));
  EXPECT_TRUE(peer->NothingPending());
  app->RunFrames(2);
  EXPECT_FALSE(Has("sent:5"));

  // A later frame that does decrypt completes the exchange.
  auto pub = net::RsaPublicKey::FromPem(crypto, *pem);
  ASSERT_TRUE(peer->WriteFrame(pub.Encrypt(key.data(), key.size())));
  EXPECT_TRUE(Frames([&] { return Has("relogin"); }));
}

// The 16 bytes are encrypted properly with the client's public key, so decryption succeeds and it
// is the length alone that gets the key refused.
TEST_F(SessionHandshake, SessionKeyThatIsNotEightBytesIsRefused) {
  RawListener listener;
  net->SetServerAddress(listener.address());
  net->AsyncConnGameServer();
  auto peer = listener.Accept();
  ASSERT_TRUE(peer);
  auto pem = peer->ReadFrame();
  ASSERT_TRUE(pem);
  auto pub = net::RsaPublicKey::FromPem(crypto, *pem);
  net::ByteVec longKey(16, 'k');
  ASSERT_TRUE(peer->WriteFrame(pub.Encrypt(longKey.data(), longKey.size())));
  ASSERT_TRUE(Frames([&] { return log->Contains("session key of 16 bytes refused"); }));
  EXPECT_FALSE(net->HasKey());
  EXPECT_FALSE(Has("state:connected"));
}

TEST_F(SessionCheck, RefusedConnectionIsReportedOnTheFourthQualifyingFrame) {
  net->SetServerAddress("127.0.0.1:" + std::to_string(test::RefusedPort()));
  net->AsyncConnGameServer();
  // This waits in real time without stepping, so the attempt fails while the frame count is still
  // 0 and the numbers below are exact.
  ASSERT_TRUE(WaitReal([&] { return !net->tryConnIng(); }));
  ASSERT_EQ(frame(), 0);
  // The check acts on every 60th frame. Frames 60, 120 and 180 log the countdown 3, 2, 1, and
  // frame 240 reports, so after 239 frames there must be no event yet.
  app->RunFrames(239);
  EXPECT_TRUE(events.empty());
  for (int n : {3, 2, 1})
    EXPECT_EQ(log->CountContaining(" ln_socket Update. startDealyCheck:" + std::to_string(n)), 1u);
  app->RunFrames(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].what, "state:disconnected");
  EXPECT_EQ(events[0].frame, 240);
  EXPECT_TRUE(log->Contains(" ln_socket Update. Socket is Disconnected!"));
  app->RunFrames(600);  // the check is disarmed until the next attempt completes
  EXPECT_EQ(events.size(), 1u);
}

TEST_F(SessionCheck, BadAddressesRaiseAndLeaveTheNextAttemptFree) {
  for (std::string address : {"nocolon", "127.0.0.1:abc", "127.0.0.1:99999", "127.0.0.1:", "127.0.0.1:-1"}) {
    // The ports are missing, not a number, above 65535, empty and negative. Each throw must also
    // clear the connecting flag, or the good connection at the end could not start.
    net->SetServerAddress(address);
    EXPECT_THROW(net->AsyncConnGameServer(), std::runtime_error) << address;
    EXPECT_FALSE(net->tryConnIng()) << address;
  }
  ReferenceServer ref;
  EXPECT_TRUE(Connect(ref.server.address()));
}

TEST_F(SessionClose, NoDisconnectedAfterTheScriptsClose) {
  ReferenceServer ref;
  ASSERT_TRUE(Connect(ref.server.address()));
  net->Close(true);
  EXPECT_FALSE(net->Connected());
  // 400 frames go well past the 240 a refused connection needs to be reported, so a late
  // "disconnected" would be seen.
  app->RunFrames(400);
  EXPECT_FALSE(Has("state:disconnected"));
  net->SendWithNotify(1, "{}");
  EXPECT_TRUE(log->Contains("ln_socket SendWithNotify. Socket is Disconnected!"));
}

TEST_F(SessionClose, SetServerAddressClosesAnEstablishedSessionReportedAtTheNextQualifyingFrame) {
  ReferenceServer ref;
  ASSERT_TRUE(Connect(ref.server.address()));
  // Waits until the countdown after connecting has run out and the frame is 5 past a multiple of
  // 60. The next qualifying frame is then exactly 55 away: from frame 245 it would be 300.
  app->RunUntil([&] { return net->startDealyCheck() == 0 && frame() % 60 == 5; });
  int64_t at = frame();
  net->SetServerAddress("127.0.0.1:1");
  EXPECT_FALSE(net->Connected());
  ASSERT_TRUE(Frames([&] { return Has("state:disconnected"); }));
  EXPECT_EQ(FrameOf("state:disconnected"), at + 55);
}

TEST_F(SessionClose, PeerCloseIsReportedAsDisconnected) {
  RawListener listener;
  auto peer = RawSession(listener, key);
  ASSERT_TRUE(peer);
  peer->Close();
  ASSERT_TRUE(Frames([&] { return Has("state:disconnected"); }));
  // The moment at which the close is noticed depends on real I/O, so only the multiple of 60 can
  // be checked, not the exact frame.
  EXPECT_EQ(FrameOf("state:disconnected") % 60, 0);
}

TEST_F(SessionReceive, PayloadSplitOverManyReadsIsReassembled) {
  RawListener listener;
  auto peer = RawSession(listener, key);
  ASSERT_TRUE(peer);
  std::string text = "{\"Opcode\":3,\"name\":\"金鱼\",\"pad\":\"" + std::string(3000, 'p') + "\"}";
  // This local hides the fixture's frame() for the rest of the test. It holds the length prefix
  // and the sealed message as one run of bytes, which is then written in pieces of 97. With over
  // 3000 bytes that makes more than 30 writes, none of them a whole frame.
  net::ByteVec frame;
  auto sealed = Seal(key, text);
  net::wire::AppendFrame(frame, sealed.data(), sealed.size());
  for (size_t i = 0; i < frame.size(); i += 97)
    ASSERT_TRUE(peer->Write(std::string(frame.begin() + i, frame.begin() + std::min(frame.size(), i + 97))));
  ASSERT_TRUE(Frames([&] { return Has("recv:" + text); }));
}

TEST_F(SessionReceive, CompressedAndPlainAnswersArriveInOrder) {
  RawListener listener;
  auto peer = RawSession(listener, key);
  ASSERT_TRUE(peer);
  std::string a = "{\"Opcode\":1,\"z\":\"" + std::string(2000, 'z') + "\"}", b = "{\"Opcode\":2}",
              c = "[\"not marked\"]";
  ASSERT_TRUE(peer->WriteFrame(Seal(key, a, true)));
  ASSERT_TRUE(peer->WriteFrame(Seal(key, b, false)));
  ASSERT_TRUE(peer->WriteFrame(Seal(key, c, true)));
  ASSERT_TRUE(Frames([&] { return Has("recv:" + c); }));
  // Entries 0 and 1 are "connected" and relogin from the handshake, so the three messages are
  // entries 2 to 4.
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[2].what, "recv:" + a);
  EXPECT_EQ(events[3].what, "recv:" + b);

  // The reference server's compressed echo too.
  tools::GameServerOptions o;
  o.compress = true;
  ReferenceServer ref(o);
  ASSERT_TRUE(Connect(ref.server.address()));
  net->SendWithNotify(9, a);
  // The first copy of this text came from the raw server and is still in the list, so the echo is
  // the second.
  ASSERT_TRUE(Frames([&] { return Count("recv:" + a) == 2; }));
}

TEST_F(SessionReceive, UndecryptableFramesAreDroppedAndTheConnectionKept) {
  RawListener listener;
  auto peer = RawSession(listener, key);
  ASSERT_TRUE(peer);
  ASSERT_TRUE(peer->WriteFrame(std::string("garbage")));
  ASSERT_TRUE(peer->WriteFrame(Seal(key, "tiny")));  // shorter than the 8-byte head once decrypted
  ASSERT_TRUE(peer->WriteFrame(Seal(key, "{\"Opcode\":4}")));
  ASSERT_TRUE(Frames([&] { return Has("recv:{\"Opcode\":4}"); }));
  // The number before "==" is the length of the frame as received. "garbage" has 7 bytes and fails
  // before decryption; "tiny" was padded from 4 to 8 bytes, decrypts and then fails on its head.
  EXPECT_TRUE(log->Contains("7 == DES ciphertext length 7 is not a multiple of 8"));
  EXPECT_TRUE(log->Contains("8 == message of 4 bytes is shorter than its 8-byte head"));
  EXPECT_EQ(Count("recv:{\"Opcode\":4}"), 1u);
  EXPECT_TRUE(net->Connected());
}

TEST_F(SessionSend, MessageKeysComeBackUnchangedInOrder) {
  ReferenceServer ref;
  ASSERT_TRUE(Connect(ref.server.address()));
  // The keys are chosen for their range: one beyond 32 bits, one negative and the largest 64-bit
  // value. A narrower or unsigned type on the way would change at least one of them.
  const int64_t big = int64_t(1) << 40;
  net->SendWithNotify(big, "{\"Opcode\":10}");
  net->SendWithNotify(-7, "{\"Opcode\":11}");
  net->SendWithNotify(INT64_MAX, "{\"Opcode\":12}");
  ASSERT_TRUE(Frames([&] { return Has("recv:{\"Opcode\":12}"); }));
  std::vector<std::string> sent;
  for (auto& e : events)
    if (e.what.rfind("sent:", 0) == 0) sent.push_back(e.what);
  EXPECT_EQ(sent, (std::vector<std::string>{"sent:1099511627776", "sent:-7", "sent:9223372036854775807"}));
  EXPECT_EQ(ref.server.messagesReceived(),
            (std::vector<std::string>{"{\"Opcode\":10}", "{\"Opcode\":11}", "{\"Opcode\":12}"}));
}

TEST_F(SessionLimits, OversizeOutgoingMessageIsRefusedWholeAndTheLargestFitsExactly) {
  ReferenceServer ref;
  ASSERT_TRUE(Connect(ref.server.address()));
  net->SendWithNotify(1, std::string(65528, 'x'));  // 65536 bytes encrypted
  EXPECT_TRUE(log->Contains("more than one frame holds (65535); nothing sent"));
  std::string largest(65527, 'y');  // 65528 bytes encrypted
  // Eight characters replace eight, so the length stays 65527 while the message now begins like
  // the others.
  largest.replace(0, 8, "{\"Opcode");
  net->SendWithNotify(2, largest);
  ASSERT_TRUE(Frames([&] { return Has("recv:" + largest); }));
  // A refused message must not report its key, or the scripts would take it for sent. The server
  // has received only the second one.
  EXPECT_FALSE(Has("sent:1"));
  EXPECT_TRUE(Has("sent:2"));
  EXPECT_EQ(ref.server.messagesReceived().size(), 1u);
}

TEST_F(SessionLimits, IncomingLengthBeyondTheBufferClosesTheConnection) {
  RawListener listener;
  auto peer = RawSession(listener, key);
  ASSERT_TRUE(peer);
  // The prefix is two bytes, low byte first: 0xfe + 0xff * 256 = 65534, one above the limit. The
  // connection closes on the length alone, as only 100 bytes of the announced body ever come.
  ASSERT_TRUE(peer->Write(std::string("\xfe\xff", 2) + std::string(100, 'a')));
  EXPECT_TRUE(peer->WaitClosed());
  ASSERT_TRUE(Frames([&] { return Has("state:disconnected"); }));
  EXPECT_TRUE(
      log->Contains("frame length 65534 exceeds the receive buffer (at most 65533); closing the connection"));
}

TEST_F(SessionLimits, ZipBombIsDroppedAndTheConnectionKept) {
  RawListener listener;
  auto peer = RawSession(listener, key);
  ASSERT_TRUE(peer);
  // 17 MiB is 17825792 bytes, above the limit of 16777216. A run of one character compresses far
  // enough to fit in a single frame, so the limit has to act while inflating.
  std::string zeros(17u << 20, '0');
  ASSERT_TRUE(peer->WriteFrame(Seal(key, zeros, true)));
  ASSERT_TRUE(peer->WriteFrame(Seal(key, "{\"Opcode\":5}")));
  ASSERT_TRUE(Frames([&] { return Has("recv:{\"Opcode\":5}"); }));
  EXPECT_TRUE(log->Contains("zlib: inflated message exceeds 16777216 bytes"));
  // Connected, relogin and the small message: the oversized one leaves no event.
  EXPECT_EQ(events.size(), 3u);
}

TEST_F(SessionDelivery, OnlyTheLaterOfTwoStatesIsReportedAndUnboundEntriesKeepTheirQueue) {
  // No connection is needed, as the state and the queues are filled by hand. There is room for one
  // state, so the second replaces the first, while the message without a receiver stays queued for
  // a later delivery.
  net->SetState("connected");
  net->SetState("disconnected");
  net->socketRecvQueue.Push("a");
  net->socketSendedKeyQueue.Push(3);
  rx.socketReceive = nullptr;
  app->Step();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].what, "state:disconnected");
  EXPECT_EQ(events[1].what, "sent:3");
  EXPECT_EQ(net->socketRecvQueue.Count(), 1u);
  EXPECT_EQ(net->PeekState(), "");
}

TEST_F(SessionDelivery, AReceiverThatThrowsLeavesTheRestForTheNextFrame) {
  deliver = false;
  for (const char* m : {"a", "bad", "c"}) net->socketRecvQueue.Push(m);
  rx.socketReceive = [this](const std::string& s) {
    if (s == "bad") throw std::runtime_error("script error");
    events.push_back({frame(), "recv:" + s});
  };
  EXPECT_THROW(net->DeliverEvents(rx), std::runtime_error);
  // "a" was delivered and "bad" was taken off the queue before its receiver threw, so only "c" is
  // left. The second call therefore goes on with "c" and does not meet "bad" again.
  EXPECT_EQ(net->socketRecvQueue.Count(), 1u);
  net->DeliverEvents(rx);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].what, "recv:c");
}

TEST_F(SessionLifecycle, OneSurvivingInstanceWhoseDestructionStopsEverything) {
  EXPECT_EQ(NetworkService::Instance(), net);
  engine::SceneObject* go = app->scene().Find("NetworkService");
  ASSERT_NE(go, nullptr);
  EXPECT_TRUE(go->dontDestroyOnLoad);
  // The service's object is marked to outlive scene changes, so this must leave the same instance
  // in place.
  app->scene().DestroyForSceneChange();
  app->Step();
  EXPECT_EQ(NetworkService::Instance(), net);

  ReferenceServer ref;
  ASSERT_TRUE(Connect(ref.server.address()));
  // The frame-end hook calls through net, so delivery has to be off before the object behind it is
  // destroyed.
  deliver = false;
  app->scene().DestroyImmediate(go);
  EXPECT_TRUE(log->Contains("ln_socket OnDestroy over."));
  EXPECT_EQ(NetworkService::Instance(), nullptr);
  EXPECT_EQ(app->scene().Find("NetworkService"), nullptr);
}

TEST_F(SessionLifecycle, ReconnectsAndSendsUnderChurnWithoutLosingKeys) {
  ReferenceServer ref;
  int64_t next = 0;
  size_t expected = 0;
  for (int round = 0; round < 8; ++round) {
    ASSERT_TRUE(Connect(ref.server.address()));
    // The keys run on across rounds, from 0 to 319. Close follows at once, or after a single frame
    // in odd rounds, so sends may still be under way when the connection goes.
    for (int i = 0; i < 40; ++i, ++next)
      net->SendWithNotify(next, "{\"Opcode\":" + std::to_string(next) + "}");
    expected += 40;
    if (round % 2) app->Step();
    net->Close(round % 3 == 0);
  }
  // Each of the 320 keys must come back as a "sent" event even though its connection was closed
  // right after. The messages themselves need not have arrived.
  ASSERT_TRUE(Frames([&] {
    size_t sent = 0;
    for (auto& e : events) sent += e.what.rfind("sent:", 0) == 0;
    return sent == expected;
  }));
}

TEST_F(SessionTime, StampsRoundHalfToEvenAndMeasureGaps) {
  EXPECT_EQ(net->GetUseMilliSecond(), 0);
  EXPECT_EQ(net->GetIntervalMilliSecond(), 0);
  // Exact halves go to the even neighbour: 1.5 ms gives 2, 2.5 ms also gives 2, and one nanosecond
  // more gives 3. The same holds below zero, where -0.5 gives 0 and -1.5 gives -2. The last value
  // is too large for a double to hold exactly, so the rounding has to be done in integers.
  struct Case {
    int64_t nanos, ms;
  } cases[] = {{0, 0},       {1499999, 1}, {1500000, 2},   {2500000, 2},
               {2500001, 3}, {-500000, 0}, {-1500000, -2}, {1700000000123456789, 1700000000123}};
  for (auto& c : cases) EXPECT_EQ(NetworkService::RoundToMilliseconds(c.nanos), c.ms) << c.nanos;
  int64_t a = net->GetTimeStampMilliSecond();
  EXPECT_GT(a, 1600000000000);
  // After one stamp the time in use is 0, as it counts from that stamp. After the second, both
  // measures cover the same single gap.
  EXPECT_EQ(net->GetUseMilliSecond(), 0);
  EXPECT_EQ(net->GetIntervalMilliSecond(), a);  // the gap from no stamp
  int64_t b = net->GetTimeStampMilliSecond();
  EXPECT_EQ(net->GetIntervalMilliSecond(), b - a);
  EXPECT_EQ(net->GetUseMilliSecond(), b - a);
}

}  // namespace
}  // namespace shoal

namespace shoal {
namespace {

using test::StalledListener;

using SessionConnect = SessionFixture;

TEST_F(SessionConnect, SecondAttemptWhileConnectingOnlyLogsAndCloseEndsTheAttempt) {
  // The connect stays pending because the listener's queue is full. A kernel that answers anyway
  // leaves nothing to test, hence the skip below.
  StalledListener stalled;
  net->SetServerAddress("127.0.0.1:" + std::to_string(stalled.port()));
  net->AsyncConnGameServer();
  app->RunFrames(3);
  if (!net->tryConnIng()) GTEST_SKIP() << "this kernel answered a connect to a full accept queue";
  net->AsyncConnGameServer();
  EXPECT_EQ(log->CountContaining(" ln_socket  AsyncConnGameServer:"), 2u);
  // Despite its wording this line is logged when an attempt completes: there is none while the
  // connect is pending and exactly one after Close.
  EXPECT_EQ(log->CountContaining("Socket start Connect!"), 0u);
  EXPECT_TRUE(net->tryConnIng());

  // Closing ends the attempt at once: the completion runs, counts it as not connected and arms
  // the check, which stays silent because the scripts closed.
  net->Close(true);
  EXPECT_FALSE(net->tryConnIng());
  EXPECT_TRUE(net->startOver());
  EXPECT_EQ(log->CountContaining("Socket start Connect!"), 1u);
  // Long enough for the armed check to run through its countdown and disarm itself, which
  // startOver() shows at the end.
  app->RunFrames(400);
  EXPECT_FALSE(Has("state:disconnected"));
  EXPECT_FALSE(net->startOver());
}

}  // namespace
}  // namespace shoal

namespace shoal {
namespace {

using SessionHostile = SessionFixture;

// A server that never sends its key, or sends one of the wrong length: the connection is dropped
// after the handshake time (the manual clock drives it) and the scripts hear "disconnected".
TEST_F(SessionHostile, NoUsableKeyWithinTheHandshakeTimeReportsDisconnected) {
  for (size_t keyLength : {size_t(0), size_t(7)}) {
    SCOPED_TRACE(keyLength);
    // A "disconnected" left from the first pass would satisfy the wait of the second at once.
    events.clear();
    RawListener listener;
    // With the app's clock the 10 seconds pass as frames are stepped, not in real time. The 20 s
    // given to Frames below is the real-time bound.
    net->handshakeClock = [this] { return app->clock().Now(); };
    net->SetServerAddress(listener.address());
    net->AsyncConnGameServer();
    auto peer = listener.Accept();
    ASSERT_TRUE(peer);
    ASSERT_TRUE(peer->ReadFrame());  // the client's public key
    if (keyLength) {
      // A key sealed properly, but of 7 bytes: refused, and refused again every time.
      net::RsaPublicKey pub = net::RsaPublicKey::FromPem(crypto, net->PK());
      net::ByteVec shortKey(keyLength, 'k');
      for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(peer->WriteFrame(pub.Encrypt(shortKey.data(), shortKey.size())));
    }
    ASSERT_TRUE(Frames([&] { return Has("state:disconnected"); }, 20s));
    EXPECT_FALSE(Has("relogin"));
    EXPECT_TRUE(log->Contains("ln_socket handshake timed out: no session key within 10 s"));
    EXPECT_TRUE(peer->WaitClosed());
    EXPECT_FALSE(net->Connected());
  }
}

// A flood while the main thread takes nothing: the queue stops at its bound (the receive thread
// stops reading, nothing is lost), and once the scripts take messages again every one arrives in
// order. Garbage frames leave a bounded number of lines and a count of the rest.
TEST_F(SessionHostile, FloodsAreBoundedAndGarbageIsLoggedAtARateLimit) {
  RawListener listener;
  // The limit is set before the connection starts and is far below the 400 messages sent, so the
  // queue is sure to fill.
  net->socketRecvQueue.SetLimits({50, 1 << 20});
  auto peer = RawSession(listener, key);
  ASSERT_TRUE(peer);
  // Only switched off now, because RawSession needs delivery to see relogin.
  deliver = false;
  constexpr int kMessages = 400;
  // The writes need a thread of their own: once the client stops reading, the socket buffers can
  // fill up and a write would block the main thread.
  std::thread flood([&] {
    for (int i = 0; i < kMessages; ++i) peer->WriteFrame(Seal(key, "{\"Opcode\":" + std::to_string(i) + "}"));
    for (int i = 0; i < 300; ++i) peer->WriteFrame(std::string(16, 'g'));  // not a DES block stream
  });
  ASSERT_TRUE(WaitReal([&] { return net->socketRecvQueue.Count() >= 50; }));
  EXPECT_TRUE(WaitReal([&] { return log->Contains("queue full (50 messages"); }));
  for (int i = 0; i < 20; ++i) {
    std::this_thread::sleep_for(1ms);  // the receive thread would go on filling, were it not bounded
    EXPECT_LE(net->socketRecvQueue.Count(), 50u);
  }
  deliver = true;
  // Once delivery is on, each frame makes room in the queue and reading goes on. The message with
  // number 399 is the last, so its arrival ends the wait.
  ASSERT_TRUE(Frames([&] { return Count("recv:{\"Opcode\":" + std::to_string(kMessages - 1) + "}") == 1; }));
  flood.join();
  int expected = 0;
  for (const Event& e : events) {
    if (e.what.rfind("recv:", 0) == 0) {
      EXPECT_EQ(e.what, "recv:{\"Opcode\":" + std::to_string(expected++) + "}");
    }
  }
  EXPECT_EQ(expected, kMessages);
  // The queue may fill again and again while it drains, but the line is logged once.
  EXPECT_EQ(log->CountContaining("queue full"), 1u);
  net->Close(true);  // the rest of the count is reported when the connection ends
  // Of the 300 garbage frames of 16 bytes, 10 are logged one by one and the other 290 only
  // counted.
  ASSERT_TRUE(WaitReal([&] { return log->Contains("dropped frames: 290 more like it not logged"); }));
  EXPECT_EQ(log->CountContaining("16 == "), 10u);
}

}  // namespace
}  // namespace shoal
