#pragma once
// The headless page view: keeps what a real one would show (URL, visibility, last transition, cache
// clears) and loads nothing. Navigate() stands in for the page: a shoal:// URL becomes a message.
#include <string>
#include <utility>
#include <vector>

#include "engine/web/WebViewBackend.h"

namespace engine {

class NullWebView final : public WebViewBackend {
 public:
  const char* name() const override { return "headless"; }
  void Load(const std::string& url) override { m_Url = url; }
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
  std::vector<std::string> Poll() override { return std::exchange(m_Pending, {}); }

  // What a page does when it navigates: a message is intercepted, anything else is loaded.
  void Navigate(const std::string& url);

  const std::string& url() const { return m_Url; }
  const WebTransition& lastTransition() const { return m_LastTransition; }
  int cacheClears() const { return m_CacheClears; }
  bool backButtonEnabled() const { return m_BackButtonEnabled; }

 private:
  std::string m_Url;
  bool m_Visible = false;
  bool m_BackButtonEnabled = true;
  WebTransition m_LastTransition;
  int m_CacheClears = 0;
  std::vector<std::string> m_Pending;
};

}  // namespace engine
