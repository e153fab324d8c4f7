#pragma once
// The headless page view: keeps what a real one would show (URL, visibility, last transition, cache
// clears) without drawing. Made with an app, it fetches the pages it loads (http, https, file) and
// follows a page's <meta http-equiv="refresh"> after its delay (game time), the one navigation a
// page can make without scripts; scripts do not run. Navigate() stands in for a page's own
// navigation: a shoal:// URL becomes a message, anything else is loaded.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/web/WebViewBackend.h"

namespace engine {

class App;
class HttpRequest;

class NullWebView final : public WebViewBackend {
 public:
  NullWebView() = default;  // loads nothing
  explicit NullWebView(App& app) : m_App(&app) {}
  ~NullWebView() override;

  const char* name() const override { return "headless"; }
  void Load(const std::string& url) override {
    m_Redirects = 0;
    Navigate(url);
  }
  void Show(const WebTransition& t) override {
    m_Visible = true;
    m_LastTransition = t;
  }
  void Hide(const WebTransition& t) override {
    m_Visible = false;
    m_LastTransition = t;
  }
  bool visible() const override { return m_Visible; }
  void ClearCache() override { ++m_CacheClears; }
  void SetBackButtonEnabled(bool enabled) override { m_BackButtonEnabled = enabled; }
  std::vector<PagePost> Poll() override;

  // The page's own navigation (from its top frame).
  void Navigate(const std::string& url);
  // A navigation made by a frame inside the page, showing `frameUrl` (a shoal:// URL is a message
  // from that frame; anything else loads in the frame, which the headless view does not keep).
  void NavigateFromFrame(const std::string& url, const std::string& frameUrl);

  const std::string& url() const { return m_Url; }
  // The last page fetched, and why the last fetch failed (empty when it did not).
  const std::string& pageText() const { return m_Page; }
  const std::string& loadError() const { return m_LoadError; }
  const WebTransition& lastTransition() const { return m_LastTransition; }
  int cacheClears() const { return m_CacheClears; }
  bool backButtonEnabled() const { return m_BackButtonEnabled; }

 private:
  App* m_App = nullptr;
  std::string m_Url;
  bool m_Visible = false;
  bool m_BackButtonEnabled = true;
  WebTransition m_LastTransition;
  int m_CacheClears = 0;
  std::vector<PagePost> m_Pending;
  std::shared_ptr<HttpRequest> m_Request;
  std::string m_Page, m_LoadError;
  // A refresh the loaded page asked for: where to, and at which game time.
  std::string m_RefreshUrl;
  double m_RefreshAt = -1;
  int m_Redirects = 0;
};

}  // namespace engine
