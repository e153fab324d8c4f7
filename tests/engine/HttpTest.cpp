/*
 * Runs the HTTP client against a real server on the loopback interface, whose handlers answer on
 * other threads of the same process. The test thread moves the client on by alternating Wait() and
 * Step() and reads the request's state between rounds; Fetch() does without such rounds and
 * returns a finished request. A handler can send part of a body and then block on a shared flag,
 * which freezes a transfer at a known byte while the test looks at it. Blocked handlers have to be
 * let go before the server is stopped. One plain test of URL path escaping needs neither server
 * nor app.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>

#include "engine/assets/AudioClip.h"
#include "engine/assets/TextAsset.h"
#include "engine/assets/Texture2D.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/BundleWriter.h"
#include "engine/http/HttpClient.h"
#include "tests/support/AppFixture.h"
#include "tests/support/HttpServerThread.h"

using namespace engine;

namespace {

// A loopback server whose handlers can hold a body back until the test lets it go.
class HttpTest : public shoal::test::AppTest {
 protected:
  // The server is already listening when a test body starts, so a test must register its handlers
  // before it sends the first request for their paths.
  void SetUp() override {
    AppTest::SetUp();
    running = std::make_unique<shoal::test::HttpServerThread>(server);
    port = running->port();
    ASSERT_GT(port, 0);
    ASSERT_TRUE(server.is_running());
  }
  // The order matters: a handler still blocked in Hold() or still streaming would keep a server
  // worker busy, so both kinds are told to end before the connections close and the server thread
  // is joined with its object.
  void TearDown() override {
    stopServing = true;
    Release();
    AppTest::TearDown();  // closes the client's connections, so the server's workers can end
    running.reset();
  }

  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
  HttpClient& http() { return app->Get<HttpClient>(); }

  // Frames with waits on real I/O until the request is done; bounded.
  bool Pump(const HttpRequestPtr& r, int maxRounds = 3000) {
    // Done is checked before each round, so a finished request costs no frame. Running out of
    // rounds returns false instead of hanging, which is why callers assert on the result.
    for (int i = 0; i < maxRounds && !r->isDone(); ++i) {
      http().Wait(20);
      app->Step();
    }
    return r->isDone();
  }
  template <class F>
  bool PumpUntil(F cond, int maxRounds = 3000) {
    // The condition runs before every round and once more after the loop, so it must be cheap to
    // repeat and free of side effects.
    for (int i = 0; i < maxRounds && !cond(); ++i) {
      http().Wait(20);
      app->Step();
    }
    return cond();
  }

  // Handlers that hold back wait here until Release() (or the end of the test).
  void Hold() {
    // The predicate covers two cases: a spurious wakeup goes back to sleep, and a handler that
    // arrives after Release() passes straight through because the flag stays set.
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return released; });
  }
  void Release() {
    // Setting the flag under the lock means a handler between its check and its sleep cannot miss
    // the notification. Calling this twice does no harm, as happens when a test releases and
    // TearDown() does so again.
    std::lock_guard lock(mutex);
    released = true;
    cv.notify_all();
  }

  httplib::Server server;
  // Refers to server, so it is declared after it and destroyed before it.
  std::unique_ptr<shoal::test::HttpServerThread> running;
  int port = 0;
  std::mutex mutex;
  std::condition_variable cv;
  // Guarded by mutex. It only goes from false to true, so within one test nothing can be held
  // again after the first release.
  bool released = false;
  // Atomic because the test thread sets it while server threads read it without taking the mutex.
  std::atomic<bool> stopServing{false};  // endless bodies end
};

// The seed is fixed, so equal lengths give equal bytes in every run. Each byte is the low 8 bits
// of one draw, which makes a lost, repeated or reordered block show up in a comparison.
std::string RandomBytes(size_t n) {
  std::mt19937 rng(7);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

TEST_F(HttpTest, BodyWithProgress) {
  std::string body = RandomBytes(200000);
  server.Get("/half", [&](const httplib::Request&, httplib::Response& res) {
    // The provider is called again with a growing offset until the announced length has been sent.
    // Here the first call sends 100000 of 200000 bytes and the second, at offset 100000, blocks.
    res.set_content_provider(body.size(), "application/octet-stream",
                             [&](size_t offset, size_t, httplib::DataSink& sink) {
                               if (offset == 0) {
                                 sink.write(body.data(), body.size() / 2);
                                 return true;
                               }
                               Hold();
                               sink.write(body.data() + offset, body.size() - offset);
                               return true;
                             });
  });
  auto r = http().Get(Url("/half"));
  EXPECT_EQ(r->url(), Url("/half"));
  EXPECT_FALSE(r->isDone());
  EXPECT_EQ(r->progress(), 0.0f);
  // Nothing past the first half can arrive before Release(), so progress comes to rest at 100000 /
  // 200000 and the check below can ask for exactly 0.5.
  ASSERT_TRUE(PumpUntil([&] { return r->progress() >= 0.5f; }));
  EXPECT_FALSE(r->isDone());
  EXPECT_FLOAT_EQ(r->progress(), 0.5f);
  EXPECT_EQ(r->contentLength(), static_cast<int64_t>(body.size()));
  Release();
  ASSERT_TRUE(Pump(r));
  EXPECT_EQ(r->error(), "");
  EXPECT_EQ(r->statusCode(), 200);
  EXPECT_EQ(r->progress(), 1.0f);
  ASSERT_TRUE(r->bytes());
  EXPECT_EQ(r->bytes()->view(), body);
  EXPECT_EQ(r->bytes(), r->bytes()) << "one shared buffer";
  EXPECT_EQ(http().activeCount(), 0u);
}

TEST_F(HttpTest, LargeBody) {
  // 24 << 20 is 25165824 bytes, far more than one read from a socket delivers, so the body has to
  // be put together from many pieces.
  std::string body = RandomBytes(24 << 20);
  server.Get("/big", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(body, "application/octet-stream");
  });
  auto r = http().Get(Url("/big"));
  ASSERT_TRUE(Pump(r));
  EXPECT_EQ(r->error(), "");
  EXPECT_EQ(r->bytesReceived(), body.size());
  // Compared inside EXPECT_TRUE because a failing EXPECT_EQ would print both bodies.
  EXPECT_TRUE(r->bytes()->view() == body);
}

TEST_F(HttpTest, ErrorsCarryTheirText) {
  server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("nothing here", "text/plain");
  });
  // A port nobody listens on: bind one, then close it.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Zeroed, so the port is 0 and bind() picks a free one; getsockname() then tells which. After
  // close() nothing listens there and a connection is refused.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  std::string refused = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/x";

  auto notFound = http().Get(Url("/missing"));
  auto noServer = http().Get(refused);
  auto badUrl = http().Get("gopher://127.0.0.1/x");
  auto empty = http().Get("");
  // All four requests were started before the first round, so they are in progress together and
  // each must keep its own result.
  for (auto& r : {notFound, noServer, badUrl, empty}) ASSERT_TRUE(Pump(r)) << r->url();

  EXPECT_EQ(notFound->error(), "HTTP/1.1 404 Not Found");
  EXPECT_EQ(notFound->statusCode(), 404);
  // An error status fails the request but keeps the body the server sent with it.
  EXPECT_EQ(notFound->text(), "nothing here");
  // Leaves out the first letter so that both "Connect" and "connect" match.
  EXPECT_NE(noServer->error().find("onnect"), std::string::npos) << noServer->error();
  EXPECT_EQ(noServer->statusCode(), 0);
  EXPECT_FALSE(badUrl->error().empty());
  EXPECT_FALSE(empty->error().empty());
  std::string why;
  // A typed result of a failed request is null, and the reason given is the request's own error,
  // not a decoding error.
  EXPECT_FALSE(notFound->texture(&why));
  EXPECT_EQ(why, "HTTP/1.1 404 Not Found");
}

TEST_F(HttpTest, StalledBodyFailsAfterTheStallTime) {
  server.Get("/stall", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(1000, "application/octet-stream",
                             [&](size_t offset, size_t, httplib::DataSink& sink) {
                               if (offset == 0) {
                                 sink.write("0123456789", 10);
                                 return true;
                               }
                               // After 10 of the 1000 announced bytes the connection stays open
                               // and silent, so only the client's own time rule can end the
                               // request. Returning false after the release breaks the body off.
                               Hold();
                               return false;
                             });
  });
  HttpOptions options;
  options.stallTimeout = 1.0;
  auto r = http().Get(Url("/stall"), options);
  auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(Pump(r));
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(r->error(), "download stalled: nothing received for 1 s");
  EXPECT_EQ(r->bytesReceived(), 10u);
  // The wait is in real time. Only the lower bound is checked, since an upper one would depend on
  // how busy the machine is.
  EXPECT_GE(took.count(), 1.0);
}

TEST_F(HttpTest, FetchRunsTheRequestToItsEndWithinItsLimits) {
  std::string agent;
  server.Get("/page", [&](const httplib::Request& req, httplib::Response& res) {
    // Written on a server thread before the answer goes out, and read by the test only after
    // Fetch() has returned with that answer.
    agent = req.get_header_value("User-Agent");
    res.set_content(RandomBytes(100000), "application/octet-stream");
  });
  server.Get("/held", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(1000, "application/octet-stream",
                             [&](size_t offset, size_t, httplib::DataSink& sink) {
                               if (offset == 0) return sink.write("0123456789", 10);
                               Hold();
                               return false;
                             });
  });
  HttpOptions options;
  options.headers = {"User-Agent: probe/2"};
  auto r = http().Fetch(Url("/page"), options);
  EXPECT_TRUE(r->isDone());
  EXPECT_EQ(r->error(), "");
  EXPECT_EQ(r->bytes()->size(), 100000u);
  EXPECT_EQ(agent, "probe/2");

  options.maxBytes = 50000;
  EXPECT_EQ(http().Fetch(Url("/page"), options)->error(), "the answer is larger than 50000 bytes");

  // Resetting also drops the header and the 50000 byte cap, so neither plays a part in the next
  // fetch.
  options = {};
  options.totalTimeout = 0.5;  // the stall time alone would wait 30 s
  auto started = std::chrono::steady_clock::now();
  r = http().Fetch(Url("/held"), options);
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
  EXPECT_NE(r->error().find("timed out"), std::string::npos) << r->error();
  // Ten seconds leaves room for a slow machine yet stays well under the 30 s stall time, so
  // passing shows that the total limit ended the request.
  EXPECT_LT(took.count(), 10.0);
}

TEST_F(HttpTest, AbortEndsTheTransfer) {
  server.Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(1000, "text/plain", [&](size_t, size_t, httplib::DataSink&) {
      Hold();
      return false;
    });
  });
  auto r = http().Get(Url("/slow"));
  // One round gives the transfer a chance to get going. The handler blocks before writing
  // anything, so the request cannot have finished by itself when it is aborted.
  http().Wait(20);
  app->Step();
  r->Abort();
  EXPECT_TRUE(r->isDone());
  EXPECT_EQ(r->error(), "aborted");
  // The request counts as done right after Abort(), but the active count is checked only after a
  // further frame.
  app->Step();
  EXPECT_EQ(http().activeCount(), 0u);
}

TEST_F(HttpTest, FilesAndTypedResults) {
  BundleWriter w;
  ASSERT_TRUE(w.Add("hello.txt", std::string_view("hello")));
  Bytes bundleBytes = w.Finish();
  Texture2D t(4, 4);
  // Four different channel bytes at a pixel that a flip would move: swapped channels, reversed
  // rows or a lost alpha would all show after the PNG round trip.
  t.SetPixel(1, 1, 0x11223344);
  Bytes png = t.EncodeToPNG();
  server.Get("/b.ab", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(bundleBytes->str(), "application/octet-stream");
  });
  server.Get("/t.png", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(png->str(), "image/png");
  });
  shoal::test::WriteFile(tmp / "data/dir with space/f.txt", "on disk");

  auto b = http().Get(Url("/b.ab?v=3"));
  auto tex = http().Get(Url("/t.png"));
  // In a file URL "%20" must be decoded to a space and the query dropped before the file is
  // opened. The next two requests use bare paths, with literal spaces and with or without a query.
  auto file = http().Get("file://" + (tmp / "data/dir%20with%20space/f.txt").string() + "?v=1");
  auto plain = http().Get((tmp / "data/dir with space/f.txt").string());
  auto plainQuery = http().Get((tmp / "data/dir with space/f.txt").string() + "?v=1.0.1");
  auto none = http().Get("file://" + (tmp / "data/nothing.txt").string());
  EXPECT_FALSE(file->isDone()) << "files, too, complete in a later frame";
  for (auto& r : {b, tex, file, plain, plainQuery, none}) ASSERT_TRUE(Pump(r)) << r->url();

  auto bundle = b->assetBundle();
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle, b->assetBundle()) << "the same object for every caller";
  // The name comes from the last part of the URL's path, without "?v=3".
  EXPECT_EQ(bundle->name(), "b.ab");
  EXPECT_EQ(bundle->LoadAsset<TextAsset>("hello", AssetType::TextAsset)->text(), "hello");
  ASSERT_TRUE(tex->texture());
  EXPECT_EQ(tex->texture()->GetPixel(1, 1), 0x11223344u);
  std::string why;
  // The download itself succeeded, but its bytes are a bundle and no sound, so the reason here has
  // to come from the decoding.
  EXPECT_FALSE(b->audioClip(&why));
  EXPECT_FALSE(why.empty());

  EXPECT_EQ(file->error(), "");
  EXPECT_EQ(file->text(), "on disk");
  EXPECT_EQ(plain->text(), "on disk");
  EXPECT_EQ(plainQuery->text(), "on disk") << plainQuery->error();
  EXPECT_NE(none->error().find("nothing.txt"), std::string::npos) << none->error();
}

// A server with a certificate nobody vouches for: verification must refuse it.
TEST_F(HttpTest, HttpsVerifiesCertificates) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  ASSERT_TRUE(key);
  X509* cert = X509_new();
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  // Valid from an hour ago until an hour from now, so the dates give no cause for refusal.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                             -1, -1, 0);
  // Subject and issuer are the same, which makes the certificate self-signed. Signing comes last
  // because the signature covers the fields set above.
  X509_set_issuer_name(cert, name);
  ASSERT_GT(X509_sign(cert, key, EVP_sha256()), 0);

  httplib::SSLServer tls(cert, key);
  tls.Get("/x",
          [](const httplib::Request&, httplib::Response& res) { res.set_content("secret", "text/plain"); });
  shoal::test::HttpServerThread tlsRunning(tls);
  int tlsPort = tlsRunning.port();

  auto r = http().Get("https://127.0.0.1:" + std::to_string(tlsPort) + "/x");
  // The result is kept and asserted only after the cleanup, because a failing ASSERT returns at
  // once and would skip the frees.
  bool done = Pump(r);
  // Destroying the app closes the client's connections, so the server's workers can end when it
  // stops. The request is held by its own pointer and can still be read afterwards.
  app.reset();
  tlsRunning.Stop();
  X509_free(cert);
  EVP_PKEY_free(key);
  ASSERT_TRUE(done);
  EXPECT_NE(r->error().find("certificate"), std::string::npos) << r->error();
  EXPECT_NE(r->text(), "secret");
}

}  // namespace

// Names of files on the content server become URL paths: folders stay folders, every other byte
// that a URL does not carry as it is (spaces, query and fragment marks, "%", UTF-8) is escaped.
TEST(UrlEncodePath, KeepsSeparatorsAndUnreservedBytesAndEscapesTheRest) {
  struct Case {
    std::string path, url;
  };
  // Escapes go byte by byte: the fish character is E9 B1 BC in UTF-8 and becomes three of them.
  // "+" is escaped because form decoding reads it as a space, and a backslash counts as an
  // ordinary byte, not a separator.
  const Case cases[] = {
      {"ui/icon-1_a.b~c.ab", "ui/icon-1_a.b~c.ab"},
      {"fish/gold fish.ab", "fish/gold%20fish.ab"},
      {"a?b#c%d+e&f", "a%3Fb%23c%25d%2Be%26f"},
      {"鱼/x", "%E9%B1%BC/x"},
      {"back\\slash", "back%5Cslash"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(engine::UrlEncodePath(c.path), c.url) << c.path;
}

namespace {

// A hostile content server: a drip of bytes, an endless body, a length over the cap. The time rules
// run on the app's manual clock (one second a frame), so 30 s of rules pass in a few real frames.
TEST_F(HttpTest, HostileBodiesTripTheRateDeadlineAndSizeRules) {
  server.Get("/drip", [&](const httplib::Request&, httplib::Response& res) {
    // Chunked, so no length is announced and the client cannot tell from the headers that the body
    // never ends.
    res.set_chunked_content_provider("application/octet-stream", [&](size_t, httplib::DataSink& sink) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the server's own pace
      return !stopServing && sink.write("x", 1);
    });
  });
  server.Get("/endless", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream", [&](size_t, httplib::DataSink& sink) {
      static const std::string block(64 * 1024, 'e');
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return !stopServing && sink.write(block.data(), block.size());
    });
  });
  server.Get("/huge", [&](const httplib::Request&, httplib::Response& res) {
    // Announces 2^40 bytes without ever holding them, since the provider repeats one 4096 byte
    // block. The cast comes before the shift because a 32-bit int cannot be shifted by 40.
    res.set_content_provider(uint64_t(1) << 40, "application/octet-stream",
                             [&](size_t, size_t, httplib::DataSink& sink) {
                               static const std::string block(4096, 'h');
                               return !stopServing && sink.write(block.data(), block.size());
                             });
  });
  // Set before any request starts, so that the rules measure each transfer on the manual clock
  // from its beginning.
  http().SetRuleClock([this] { return app->clock().Now(); });
  app->manualClock()->SetStep(1.0);
  struct Case {
    std::string path;
    HttpOptions options;
    std::string fault;
  };
  HttpOptions endless;
  endless.totalTimeout = 20;
  // No transfer is slower than 0, so the deadline of 20 manual seconds, about 20 frames, is what
  // ends this body.
  endless.minRate = 0;
  HttpOptions capped;
  capped.maxBytes = 1 << 20;
  for (const Case& c :
       {Case{"/drip", {}, "download too slow: "}, Case{"/endless", endless, "download timed out"},
        Case{"/huge", capped, "the answer is larger than 1048576 bytes"}}) {
    SCOPED_TRACE(c.path);
    auto r = http().Get(Url(c.path), c.options);
    ASSERT_TRUE(Pump(r, 2000));
    EXPECT_NE(r->error().find(c.fault), std::string::npos) << r->error();
    // The cap holds for what was taken in, too, not just for the error text.
    EXPECT_LE(r->bytesReceived(), c.options.byteCap());
  }
}

// The HTTP layer never throws at its callers: files that cannot even be looked at are error texts.
TEST_F(HttpTest, FileUrlsThatCannotBeStatedAreErrorsNotExceptions) {
  std::filesystem::create_directories(tmp.path() / "folder");
  // In turn: a name of 300 bytes, over the usual limit of 255; a path of 5000, over Linux's 4096;
  // a folder, which exists but is no file; and a plain missing path.
  for (const std::string& url :
       {"file:///" + std::string(300, 'n') + "/x.png", "file:///" + std::string(5000, 'n'),
        "file://" + (tmp.path() / "folder").string(), (tmp.path() / "none").string()}) {
    HttpRequestPtr r;
    ASSERT_NO_THROW({
      r = http().Get(url);
      Pump(r);
    });
    // Pump()'s result is dropped inside the macro's block, so this is where a request that never
    // finished would show.
    EXPECT_TRUE(r->isDone());
    EXPECT_NE(r->error().find("cannot open file"), std::string::npos) << r->error();
  }
}

}  // namespace
