// The public-IP lookup against a real HTTP server on loopback serving GBK pages.
#include <gtest/gtest.h>
#include <httplib.h>
#include <iconv.h>

#include "core/AppConstants.h"
#include "net/ToolFuncHelper.h"
#include "tests/support/AppFixture.h"
#include "tests/support/HttpServerThread.h"

namespace shoal {
namespace {

// Looks up the public address through a local HTTP server that serves a page encoded as GBK, so
// the download, the decoding, the address search and the comparison with known addresses run
// together. Each test sets the page text and the lookup settings, then calls the helper. This
// function turns the UTF-8 literals of the tests into the bytes such a server sends. Address
// pattern and decoding are also tested alone, without a request.
std::string ToGbk(const std::string& utf8) {
  iconv_t cd = iconv_open("GBK", "UTF-8");
  // GBK needs at most two bytes for a character, so this buffer is large enough; the unused tail
  // is cut off below.
  std::string out(utf8.size() * 2 + 16, '\0');
  char* in = const_cast<char*>(utf8.data());
  char* o = out.data();
  size_t inLeft = utf8.size(), oLeft = out.size();
  // iconv moves both pointers and lowers both counts, so oLeft ends as the number of unused bytes.
  iconv(cd, &in, &inLeft, &o, &oLeft);
  iconv_close(cd);
  out.resize(out.size() - oLeft);
  return out;
}

class NetToolFuncHelper : public test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // The handler reads `page` when a request comes in, so a test can change the page between two
    // lookups. It runs on the server's thread; tests read `agent` after the lookup has returned.
    server.Get("/static/customercare/yourip.asp",
               [this](const httplib::Request& req, httplib::Response& res) {
                 agent = req.get_header_value("User-Agent");
                 res.set_content(ToGbk(page), "text/html; charset=gbk");
               });
    server.Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    running = std::make_unique<test::HttpServerThread>(server);
    port = running->port();
    // Just scheme, host and port: the helper adds the path that the handler above serves.
    ToolFuncHelper::settings().lookupUrl = "http://127.0.0.1:" + std::to_string(port);
  }
  void TearDown() override {
    // The server has to stop first. `page` and `agent` are declared last and so destroyed first,
    // and the handler uses both.
    running->Stop();
    AppTest::TearDown();
  }
  httplib::Server server;
  std::unique_ptr<test::HttpServerThread> running;
  int port = 0;
  std::string page, agent;
};

TEST_F(NetToolFuncHelper, FirstAddressOfTheGbkPageIsComparedExactly) {
  // The page holds two addresses, and the one in brackets comes first.
  page = "<html><h1>您的IP地址</h1><center>您的IP是：[203.0.113.7] 来自：上海市 电信</center>10.0.0.1</html>";
  ToolFuncHelper::settings().knownAddresses = {"203.0.113.7"};
  EXPECT_EQ(ToolFuncHelper::GetPublicIP(), "203.0.113.7");
  EXPECT_TRUE(ToolFuncHelper::CheckIsIntranet());
  EXPECT_EQ(agent.rfind("Mozilla/5.0 (Windows NT 10.0; WOW64)", 0), 0u);
  // The first entry is the found address with one more digit, the second is on the page but not
  // first. Neither may match, which rules out prefix comparison and a search of the whole page.
  ToolFuncHelper::settings().knownAddresses = {"203.0.113.70", "10.0.0.1"};
  EXPECT_FALSE(ToolFuncHelper::CheckIsIntranet());
  page = "<h1>无法获取</h1>";
  // A page without an address gives an empty string and no exception, unlike a failed request.
  EXPECT_EQ(ToolFuncHelper::GetPublicIP(), "");
  EXPECT_FALSE(ToolFuncHelper::CheckIsIntranet());
}

TEST_F(NetToolFuncHelper, PatternAndDecoding) {
  struct Case {
    std::string text, address;
  } cases[] = {
      {"<h1>1.2.3.4</h1>", "1.2.3.4"},  // "1>" is not the start of an address
      {"ip 1-2-3-4 end", "1-2-3-4"},    // the dots match any character
      {"IP：192.168.001.010", "192.168.001.010"},
      {"1234.5.6.7", "1234.5.6"},  // "123" "4" "." "5" ... : any character between the groups
      {"1.2.3", ""},
      {"地址１.２.３.４", ""},  // full-width digits are not \d
  };
  for (auto& c : cases) EXPECT_EQ(ToolFuncHelper::FirstAddress(c.text), c.address) << c.text;
  EXPECT_EQ(ToolFuncHelper::DecodeGbk(ToGbk("电信 1.2.3.4")), "电信 1.2.3.4");
  // The byte ff is not valid GBK and becomes U+FFFD, which is EF BF BD in UTF-8. The literal is
  // split because "\xffb" would be read as one longer hex escape.
  EXPECT_EQ(ToolFuncHelper::DecodeGbk(std::string("a\xff"
                                                  "b",
                                                  3)),
            "a\xEF\xBF\xBD"
            "b");
}

TEST_F(NetToolFuncHelper, FailedRequestsRaise) {
  ToolFuncHelper::settings().lookupUrl = "http://127.0.0.1:" + std::to_string(port) + "/missing";
  EXPECT_THROW(ToolFuncHelper::GetPublicIP(), std::runtime_error);
  ToolFuncHelper::settings().lookupUrl = "file:///etc/passwd";
  EXPECT_THROW(ToolFuncHelper::GetPublicIP(), std::runtime_error);
  // A URL with a path of its own is used unchanged; the one below has just a slash and gets the
  // default path.
  EXPECT_EQ(ToolFuncHelper::LookupUrl(), "file:///etc/passwd");
  ToolFuncHelper::settings().lookupUrl = "http://example.invalid/";
  EXPECT_EQ(ToolFuncHelper::LookupUrl(), "http://example.invalid/static/customercare/yourip.asp");
}

}  // namespace
}  // namespace shoal

namespace shoal {
namespace {

TEST_F(NetToolFuncHelper, DefaultsComeFromTheAppSettings) {
  // SetUp filled this in; it has to be empty for the app settings to be used.
  ToolFuncHelper::settings().lookupUrl.clear();
  // Works on a copy, so the other settings keep their values when it is applied.
  AppSettings s = AppConstants::settings();
  s.ipLookupUrl = "http://127.0.0.1:" + std::to_string(port);
  s.intranetAddress = "198.51.100.4";
  AppConstants::ApplySettings(s);
  page = "IP 198.51.100.4";
  EXPECT_EQ(ToolFuncHelper::LookupUrl(), s.ipLookupUrl + "/static/customercare/yourip.asp");
  EXPECT_TRUE(ToolFuncHelper::CheckIsIntranet());
}

}  // namespace
}  // namespace shoal
