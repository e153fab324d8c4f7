/*
 * Keeps a page's state without drawing it. Navigate queues a message URL for the next Poll, or
 * makes the URL current and may start a fetch. Poll takes the finished response, schedules a
 * refresh found in it, follows one that is due through Navigate, and returns the queued messages.
 */
#include "engine/web/null/NullWebView.h"

#include <regex>

#include "engine/core/App.h"
#include "engine/http/HttpClient.h"
#include "engine/web/WebMessage.h"

namespace engine {

namespace {
// A page cannot send the view round in circles for ever.
constexpr int kMaxRefreshes = 20;

// <meta http-equiv="refresh" content="SECONDS; url=TARGET">, attributes in either order of quoting.
bool FindRefresh(const std::string& page, double& seconds, std::string& target) {
  static const std::regex meta(
      R"re(<meta\s+[^>]*http-equiv\s*=\s*["']?refresh["']?[^>]*content\s*=\s*["']\s*([0-9]+(?:\.[0-9]+)?)\s*[;,]\s*url\s*=\s*['"]?([^"'>\s]+))re",
      std::regex::icase);
  std::smatch m;
  if (!std::regex_search(page, m, meta)) return false;
  seconds = std::stod(m[1].str());
  target = m[2].str();
  return true;
}

bool Absolute(const std::string& url) {
  auto scheme = url.find("://");
  return scheme != std::string::npos && scheme > 0 && url.find_first_of("/?#") > scheme;
}
}  // namespace

NullWebView::~NullWebView() {
  if (m_Request) m_Request->Abort();
}

void NullWebView::Navigate(const std::string& url) {
  if (IsWebMessageUrl(url)) {
    m_Pending.push_back({url, m_Url, true});
    return;
  }
  m_Url = url;
  m_Page.clear();
  m_LoadError.clear();
  m_RefreshAt = -1;
  // Dropping the old request keeps its late answer from being taken for the new page.
  if (m_Request) m_Request->Abort();
  m_Request.reset();
  if (m_App &&
      (url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0 || url.rfind("file://", 0) == 0))
    m_Request = m_App->Get<HttpClient>().Get(url);
}

void NullWebView::NavigateFromFrame(const std::string& url, const std::string& frameUrl) {
  if (IsWebMessageUrl(url)) m_Pending.push_back({url, frameUrl, false});
}

std::vector<PagePost> NullWebView::Poll() {
  if (m_Request && m_Request->isDone()) {
    std::shared_ptr<HttpRequest> done = std::move(m_Request);
    m_LoadError = done->error();
    m_Page = done->text();
    double seconds = 0;
    std::string target;
    if (m_LoadError.empty() && FindRefresh(m_Page, seconds, target)) {
      if (!Absolute(target)) {
        m_LoadError = "refresh to \"" + target + "\" ignored: only absolute URLs are followed";
      } else if (++m_Redirects > kMaxRefreshes) {
        // Load resets the count but Navigate does not, so a chain gets 20 refreshes and the 21st
        // ends here.
        m_LoadError = "more than " + std::to_string(kMaxRefreshes) + " refreshes";
      } else {
        m_RefreshUrl = target;
        m_RefreshAt = m_App->time().time + seconds;
      }
    }
    if (!m_LoadError.empty()) m_App->log().Error("web view (headless): " + m_Url + ": " + m_LoadError);
  }
  if (m_RefreshAt >= 0 && m_App && m_App->time().time >= m_RefreshAt) {
    // Cleared first because Navigate returns early for a message URL, which would otherwise be
    // queued again at every later poll.
    m_RefreshAt = -1;
    Navigate(m_RefreshUrl);
  }
  return std::exchange(m_Pending, {});
}

}  // namespace engine
