// Page messages: shoal://PATH?key=value URLs as a page sends them.
#include <gtest/gtest.h>

#include "engine/web/PageOrigin.h"
#include "engine/web/WebMessage.h"

using namespace engine;

namespace {

using Args = std::vector<std::pair<std::string, std::string>>;

// Escapes are decoded only after the URL is split at ? & and =, so %2F, %3D and %26 end up as
// plain characters inside a path, a name or a value. A repeated name keeps its first place but
// takes its last value: z=1&a=2&z=3 gives z=3, then a=2.
TEST(WebMessageTest, DecodesPathsAndArgumentsInOrder) {
  struct Case {
    const char* url;
    const char* path;
    Args args;
  };
  std::vector<Case> cases = {
      {"shoal://close?a=1&b=x", "close", {{"a", "1"}, {"b", "x"}}},
      {"shoal://close", "close", {}},
      {"shoal://close/", "close", {}},
      {"SHOAL://pay?id=7#top", "pay", {{"id", "7"}}},
      {"shoal://say?t=x+y%20z&empty=&flag", "say", {{"t", "x y z"}, {"empty", ""}, {"flag", ""}}},
      {"shoal://a%2Fb?k%3D=v%26w", "a/b", {{"k=", "v&w"}}},
      {"shoal://x?z=1&a=2&z=3", "x", {{"z", "3"}, {"a", "2"}}},
      {"shoal://x?t=%E4%BD%A0%E5%A5%BD&&q=%22%5C%0A", "x", {{"t", "你好"}, {"q", "\"\\\n"}}},
  };
  for (const Case& c : cases) {
    WebMessage m;
    std::string error;
    ASSERT_TRUE(ParseWebMessage(c.url, m, error)) << c.url << ": " << error;
    EXPECT_EQ(m.path, c.path) << c.url;
    // Args is a list of pairs, so this compares the order of the arguments as well as their names
    // and values.
    EXPECT_EQ(m.args, c.args) << c.url;
  }
}

// Each message must say which part is at fault: the path, the name of an argument, or the value of
// a named one.
TEST(WebMessageTest, RefusesBadEscapesBadTextAndOtherSchemes) {
  struct Case {
    const char* url;
    const char* error;
  };
  std::vector<Case> cases = {
      {"shoal://x?a=%zz", "malformed escape \"%zz\" in the value of argument \"a\""},
      {"shoal://x?a=1%4", "malformed escape \"%4\""},
      {"shoal://x%?a=1", "malformed escape \"%\" in the path"},
      {"shoal://x?a=%FF%FE", "the value of argument \"a\" is not UTF-8 text"},
      {"shoal://x?%C0%AF=1", "the argument name is not UTF-8 text"},  // overlong '/'
      {"shoal://x?a=%ED%A0%80", "not UTF-8"},                         // a surrogate
      {"http://x?a=1", "not a shoal:// message"},
  };
  for (const Case& c : cases) {
    WebMessage m;
    std::string error;
    EXPECT_FALSE(ParseWebMessage(c.url, m, error)) << c.url;
    // The expected text may be just a piece of the message, so a case can leave out the part it
    // does not test.
    EXPECT_NE(error.find(c.error), std::string::npos) << c.url << ": " << error;
  }
  // The scheme matches in either letter case, but both slashes are required.
  EXPECT_TRUE(IsWebMessageUrl("Shoal://x"));
  EXPECT_FALSE(IsWebMessageUrl("shoal:/x"));
}

}  // namespace

// The origin a page message is checked against: stable (an origin is its own origin), and empty for
// every URL whose host could be read two ways.
TEST(PageOriginTest, OriginsOfUrls) {
  struct Case {
    const char* url;
    const char* origin;
  };
  // Scheme and host come out in lower case, user data is dropped, and a port is left out when its
  // number is the scheme's default: 0443 reads as 443 and disappears for https, while 8080 stays.
  const Case cases[] = {
      {"https://Notice.Example/a/b.html?x=1", "https://notice.example"},
      {"http://user:pw@127.0.0.1:8080/page", "http://127.0.0.1:8080"},
      {"http://example.com:80/", "http://example.com"},
      {"https://example.com:0443", "https://example.com"},
      {"http://[::1]:88/x", "http://[::1]:88"},
      {"file:///tmp/notice.html", "file://"},
      {"about:blank", ""},
      {"data:text/html,hi", ""},
      {"http://user@[::1]:88`ttps://notice.example/=", ""},  // a colon left in the host
      {"http://[::1", ""},
      {"http://[zz]/", ""},
      {"http://a b/", ""},
      {"http://a%2eb/", ""},
      {"http://a^b/", ""},
      {"http://:80/", ""},
      {"ftp://example.com/", ""},
  };
  for (const Case& c : cases) {
    const std::string origin = UrlOrigin(c.url);
    EXPECT_EQ(origin, c.origin) << c.url;
    if (!origin.empty() && origin != "file://") {
      EXPECT_EQ(UrlOrigin(origin), origin) << c.url;
    }
  }
}
