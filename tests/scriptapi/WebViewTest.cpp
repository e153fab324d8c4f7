// WebView: page messages as JSON for the script callback, opening and closing the page; the real
// WebKitGTK backend once, under xvfb-run, over a real game window.
#include <SDL.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include "core/AppConstants.h"

#include <chrono>
#include <cstdlib>

#include "engine/platform/GameWindow.h"
#include "engine/platform/sdl/SdlWindow.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneFormatRegistry.h"
#include "engine/web/WebPanel.h"
#include "engine/web/null/NullWebView.h"
#include "scriptapi/ServiceComponents.h"
#include "scriptapi/WebView.h"
#include "startup/ScriptBindings_lua.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/LuaFixture.h"
#include "tests/support/ProcessMaps.h"
#include "tests/support/TempDir.h"

using namespace shoal;

namespace {

class WebViewTest : public test::LuaTest {
 protected:
  void Bind(lua::LuaEnv& e) override { BindShellForScripts(e); }
  void SetUp() override {
    test::LuaTest::SetUp();
    RegisterServiceComponents(app->Get<engine::ComponentRegistry>());
  }
  // A WebView made by a script, on a headless page view (fetching its pages when asked); `messages`
  // collects what the callback gets.
  engine::NullWebView* MakeView(bool withCallback, bool fetching = false) {
    engine::SceneObject* go = app->scene().CreateObject("Notice");
    auto* panel = go->AddComponent<engine::WebPanel>();
    auto headless =
        fetching ? std::make_unique<engine::NullWebView>(*app) : std::make_unique<engine::NullWebView>();
    engine::NullWebView* page = headless.get();
    panel->SetBackend(std::move(headless));
    if (!fetching) panel->Load("https://notice.example/page.html");  // the page the app opened
    env->SetGlobal("notice", go);
    EXPECT_EQ(Run(R"(
      messages = {}
      view = notice:AddComponent("WebView")
    )"),
              "");
    if (withCallback) {
      EXPECT_EQ(Run("view:SetCallback(function(json) messages[#messages + 1] = json end)"), "");
    }
    return page;
  }
  std::vector<std::string> Messages() { return env->GetGlobal<std::vector<std::string>>("messages"); }
  // Frames until `cond` holds, for at most 20 s of real time (pages come over real sockets).
  bool WaitFor(const std::function<bool()>& cond) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!cond() && std::chrono::steady_clock::now() < deadline) app->Step();
    return cond();
  }
};

TEST_F(WebViewTest, MessagesReachTheCallbackAsJsonWithPathFirst) {
  engine::NullWebView* page = MakeView(true);
  app->Step();
  EXPECT_FALSE(page->backButtonEnabled());  // the back key goes to the game
  page->Navigate("shoal://close?a=1&b=x");
  // The value decodes to a quote, q, a quote, a backslash, a newline, the control byte 1 and a
  // Chinese character, which covers what JSON has to escape and what it may leave alone. The empty
  // `z` must be kept as a member, not skipped.
  page->Navigate("shoal://say?t=%22q%22%5C%0A%01%E4%BD%A0&z=");
  // Two different failures: %zz is not a hex escape at all, while %FF decodes to a byte that can't
  // occur in UTF-8. Each is logged and dropped, so four navigations give two messages.
  page->Navigate("shoal://bad?a=%zz");
  page->Navigate("shoal://bad?a=%FF");
  app->Step();
  std::vector<std::string> got = Messages();
  ASSERT_EQ(got.size(), 2u);
  // Parameters follow the path in query order, and their values stay strings, so 1 arrives as "1".
  EXPECT_EQ(got[0], R"({"path":"close","a":"1","b":"x"})");
  // Parsed rather than compared as text, because JSON allows more than one spelling for an escaped
  // control character. RapidJSON keeps members in document order, so walking the iterator also
  // checks the order.
  rapidjson::Document d;
  d.Parse(got[1].c_str());
  ASSERT_FALSE(d.HasParseError()) << got[1];
  ASSERT_TRUE(d.IsObject());
  auto it = d.MemberBegin();
  EXPECT_STREQ(it->name.GetString(), "path");
  EXPECT_STREQ(it->value.GetString(), "say");
  EXPECT_EQ(std::string((++it)->value.GetString()), "\"q\"\\\n\x01你");
  EXPECT_STREQ((++it)->name.GetString(), "z");
  EXPECT_TRUE(log->Contains("malformed escape \"%zz\""));
  EXPECT_TRUE(log->Contains("is not UTF-8 text"));
}

// Only the top frame of a page of an origin the app opened (or of its own content server) may send;
// a frame inside it, a page of another origin the view was sent on to, and a blank page may not.
TEST_F(WebViewTest, PageMessagesAreAcceptedOnlyFromTheOriginsTheAppOpened) {
  engine::NullWebView* page = MakeView(true);
  app->Step();
  auto* panel = app->scene().Find("Notice")->GetComponent<engine::WebPanel>();
  struct Case {
    std::string sender;
    bool topFrame;
    bool accepted;
  } cases[] = {
      {"https://notice.example/page.html", true, true},
      {"HTTPS://Notice.Example:443/other.html?x#y", true, true},
      {AppConstants::GetHotUpdateUrl() + "/release/android/help.html", true, true},
      {"https://notice.example/page.html", false, false},  // a frame inside the opened page
      {"https://ads.example/frame.html", false, false},
      {"https://notice.example.evil/page.html", true, false},
      {"https://notice.example:8443/page.html", true, false},
      {"http://notice.example/page.html", true, false},
      {"about:blank", true, false},
      {"", true, false},
      {"file:///etc/page.html", true, false},
  };
  for (const Case& c : cases) {
    if (c.topFrame) {
      page->Load(c.sender);  // the view was sent on to this page (a refresh, a link)
      page->Navigate("shoal://hello?from=" + std::to_string(&c - cases));
    } else {
      page->Load("https://notice.example/page.html");
      page->NavigateFromFrame("shoal://hello?from=" + std::to_string(&c - cases), c.sender);
    }
    size_t before = Messages().size();
    app->Step();
    EXPECT_EQ(Messages().size(), before + (c.accepted ? 1 : 0)) << c.sender << (c.topFrame ? "" : " (frame)");
  }
  EXPECT_TRUE(log->Contains("WebPanel: page message refused from frame https://ads.example/frame.html"));
  EXPECT_EQ(log->CountContaining("refused from page about:blank"), 1u);
  // A file page may send once the app opened one.
  panel->Load("file:///tmp/notice.html");
  page->Navigate("shoal://local");
  app->Step();
  EXPECT_EQ(Messages().back(), R"({"path":"local"})");
}

TEST_F(WebViewTest, MessageBeforeSetCallbackIsDroppedAndCloseThenSetUrlShowsAgain) {
  engine::NullWebView* page = MakeView(false);
  app->Step();
  page->Navigate("shoal://early?a=1");
  // This frame handles the message while no callback is set. Setting one afterwards must not
  // replay it, so only "late" arrives, and with no query it carries just its path.
  app->Step();
  ASSERT_EQ(Run("view:SetCallback(function(json) messages[#messages + 1] = json end)"), "");
  page->Navigate("shoal://late");
  app->Step();
  EXPECT_EQ(Messages(), std::vector<std::string>{R"({"path":"late"})"});

  ASSERT_EQ(Run("view:SetUrl('https://example.test/notice.html')"), "");
  // No frame is run after SetUrl: the page has to be visible, with its address set, as soon as the
  // call returns.
  EXPECT_TRUE(page->visible());
  EXPECT_EQ(page->url(), "https://example.test/notice.html");
  EXPECT_FALSE(page->lastTransition().fade);
  EXPECT_EQ(page->lastTransition().edge, engine::WebEdge::None);
  EXPECT_FLOAT_EQ(page->lastTransition().duration, 0.4f);
  ASSERT_EQ(Run("view:Close()"), "");
  EXPECT_FALSE(page->visible());
  // Close hides the page and clears its cache once, but keeps the view, so the next SetUrl shows
  // the same `page` object again.
  EXPECT_EQ(page->cacheClears(), 1);
  ASSERT_EQ(Run("view:SetUrl('https://example.test/pay.html')"), "");
  EXPECT_TRUE(page->visible());
  EXPECT_EQ(page->url(), "https://example.test/pay.html");
}

TEST_F(WebViewTest, HeadlessPagesAreFetchedAndTheirRefreshIsFollowed) {
  test::LoopbackHttpServer server;
  server.Put("/notice.html", R"(<html><head><META HTTP-EQUIV="Refresh" CONTENT="0.1; URL=)" + server.url() +
                                 R"(/next.html"></head></html>)");
  server.Put("/next.html",
             R"(<meta http-equiv="refresh" content="0;url=shoal://close?from=page&t=%E4%BD%A0">)");
  server.Put("/relative.html", R"(<meta http-equiv="refresh" content="0; url=next.html">)");
  engine::NullWebView* page = MakeView(true, true);
  ASSERT_EQ(Run("view:SetUrl('" + server.url() + "/notice.html')"), "");
  ASSERT_TRUE(WaitFor([&] { return !Messages().empty(); }));
  EXPECT_EQ(Messages(), std::vector<std::string>{R"({"path":"close","from":"page","t":"你"})"});
  // The message address never becomes the page's address; the view stays on the last page it
  // really loaded.
  EXPECT_EQ(page->url(), server.url() + "/next.html");
  EXPECT_EQ(server.RequestCount("/notice.html"), 1u);

  // A refresh with a relative target is not followed. It sets loadError and is logged, which is
  // what ends the wait.
  ASSERT_EQ(Run("view:SetUrl('" + server.url() + "/relative.html')"), "");
  ASSERT_TRUE(WaitFor([&] { return !page->loadError().empty(); }));
  EXPECT_TRUE(log->Contains("refresh to \"next.html\" ignored"));
  ASSERT_EQ(Run("view:SetUrl('" + server.url() + "/missing.html')"), "");
  // Relies on SetUrl clearing the earlier error: leftover text would end this wait at once and
  // fail the 404 check below.
  ASSERT_TRUE(WaitFor([&] { return !page->loadError().empty(); }));
  EXPECT_NE(page->loadError().find("404"), std::string::npos) << page->loadError();
}

// WebKitGTK is a module of its own: a run whose pages stay headless never maps it, and the shell
// itself does not need it to start.
TEST_F(WebViewTest, ARunWithoutAPageWindowMapsNoWebKitAndTheShellDoesNotNeedIt) {
  MakeView(true);
  ASSERT_EQ(Run("view:SetUrl('https://example.invalid/notice.html')"), "");
  app->RunFrames(3);
  for (const char* library : {"libwebkit2gtk-4.1.so", "libjavascriptcoregtk-4.1.so", "libgtk-3.so"})
    EXPECT_FALSE(test::MapsLibrary(library)) << library;
  // The libraries the dynamic linker loads for `shoal` itself, as `ldd` lists them.
  setenv("LD_TRACE_LOADED_OBJECTS", "1", 1);
  test::TempDir scratch;
  test::ProcessResult r = test::RunProcess({SHOAL_EXE}, scratch.path());
  unsetenv("LD_TRACE_LOADED_OBJECTS");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("libSDL2"), std::string::npos) << r.out;
  for (const char* library : {"libwebkit2gtk", "libjavascriptcoregtk", "libgtk-3", "libsoup"})
    EXPECT_EQ(r.out.find(library), std::string::npos) << library << " in\n" << r.out;
}

TEST_F(WebViewTest, AWebKitModuleThatCannotBeLoadedIsAClearErrorAndThePageStaysHeadless) {
  test::TempDir dir;
  test::WriteFile(dir / "libshoal_webkit.so", std::string(4096, 'x'));  // not a shared object
  struct Case {
    std::string module, reason;
  };
  for (const Case& c : {Case{(dir / "none" / "libshoal_webkit.so").string(), "No such file or directory"},
                        Case{(dir / "libshoal_webkit.so").string(), "invalid ELF header"}}) {
    SCOPED_TRACE(c.module);
    setenv("SHOAL_WEBVIEW", "webkit", 1);
    setenv("SHOAL_WEBKIT_MODULE", c.module.c_str(), 1);
    engine::SceneObject* go = app->scene().CreateObject("Notice");
    env->SetGlobal("notice", go);
    ASSERT_EQ(Run("view = notice:AddComponent('WebView'); view:SetUrl('file:///nowhere.html')"), "");
    unsetenv("SHOAL_WEBVIEW");
    unsetenv("SHOAL_WEBKIT_MODULE");
    auto* panel = go->GetComponent<engine::WebPanel>();
    ASSERT_NE(panel, nullptr);
    EXPECT_STREQ(panel->backend().name(), "headless");
    EXPECT_TRUE(log->Contains("web view: the WebKitGTK module cannot be loaded (" + c.module + ": "))
        << ::testing::PrintToString(log->Texts());
    EXPECT_TRUE(log->Contains(c.reason)) << ::testing::PrintToString(log->Texts());
    EXPECT_TRUE(log->Contains("; pages are kept headless"));
  }
}

// The real page view: a page served on loopback sends a message from its script; the page window
// lies over the game window's client area and follows it when it moves and changes size. Runs under
// xvfb-run (ctest's WebKitUnderXvfb); skipped where no display is there.
TEST_F(WebViewTest, WebKitPageMessageReachesTheScript) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under xvfb-run)";
  setenv("SHOAL_WEBVIEW", "webkit", 1);
  engine::WindowOptions options;
  options.width = 360;
  options.height = 640;
  options.vsync = false;
  std::string why;
  std::unique_ptr<engine::SdlWindow> window = engine::SdlWindow::Open(*app, options, &why);
  ASSERT_TRUE(window) << why;
  app->Step();
  test::LoopbackHttpServer server;
  server.Put("/notice.html", R"(<!doctype html><meta charset="utf-8"><body>notice<script>
    location.href = 'shoal://close?a=1&b=' + encodeURIComponent('x "y" 你好');
  </script></body>)");
  engine::SceneObject* go = app->scene().CreateObject("Notice");
  env->SetGlobal("notice", go);
  ASSERT_EQ(Run(R"(
    got = nil
    view = notice:AddComponent("WebView")
    view:SetCallback(function(json) got = json end)
  )"),
            "");
  auto* panel = go->GetComponent<engine::WebPanel>();
  ASSERT_NE(panel, nullptr);
  EXPECT_STREQ(panel->backend().name(), "webkit");
  ASSERT_EQ(Run("view:SetUrl('" + server.url() + "/notice.html')"), "");
  EXPECT_TRUE(panel->visible());
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (env->GetGlobal<lua::LuaValue>("got").type() == LUA_TNIL &&
         std::chrono::steady_clock::now() < deadline)
    app->Step();
  ASSERT_NE(env->GetGlobal<lua::LuaValue>("got").type(), LUA_TNIL)
      << "no message within 30 s; page requests: " << server.Requests().size()
      << "; log: " << ::testing::PrintToString(log->Texts());
  EXPECT_EQ(env->GetGlobal<std::string>("got"), R"({"path":"close","a":"1","b":"x \"y\" 你好"})");
  EXPECT_EQ(server.RequestCount("/notice.html"), 1u);

  // WebKitGTK came in with the first page.
  EXPECT_TRUE(shoal::test::MapsLibrary("libwebkit2gtk-4.1.so"));
  // Where the page window is against the game window's client area (window system units).
  engine::WebViewBackend* page = &panel->backend();
  auto placement = [&] {
    int x = 0, y = 0, w = 0, h = 0;
    if (!page->WindowArea(x, y, w, h)) return std::string("not shown");
    return std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(w) + "x" + std::to_string(h);
  };
  auto game = [&] {
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(window->sdl(), &x, &y);
    SDL_GetWindowSize(window->sdl(), &w, &h);
    return std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(w) + "x" + std::to_string(h);
  };
  EXPECT_TRUE(WaitFor([&] { return placement() == game(); }))
      << "page window at " << placement() << ", game window at " << game();
  EXPECT_EQ(game(), placement());
  SDL_SetWindowPosition(window->sdl(), 40, 30);
  SDL_SetWindowSize(window->sdl(), 300, 500);
  EXPECT_TRUE(WaitFor([&] { return game() == "40,30 300x500" && placement() == game(); }))
      << "page window at " << placement() << ", game window at " << game();

  ASSERT_EQ(Run("view:Close()"), "");
  EXPECT_FALSE(panel->visible());
  unsetenv("SHOAL_WEBVIEW");
}

}  // namespace
