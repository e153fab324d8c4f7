#pragma once
// Which pages may talk to the scripts. A page message is accepted only from the top frame of a page
// whose origin the app loaded itself (a page it opened with WebPanel::Load, or its own content that
// the shell names with Allow); a frame inside such a page, or a page the view was sent on to (a
// refresh, a link) of another origin, is refused. Backend-independent: every backend reports who sent
// each message (PagePost).
#include <set>
#include <string>
#include <string_view>

namespace engine {

// "scheme://host[:port]" in lower case without a default port (80 for http, 443 for https) and
// without user information; "file://" for every file URL; empty for a URL that has no origin of its
// own (about:, data:, javascript:, blob:, a relative or malformed one), which nothing matches.
std::string UrlOrigin(std::string_view url);

class PageOriginPolicy {
 public:
  // Allows the origin of `url` (ignored when it has none).
  void Allow(std::string_view url);
  // Whether a message from a page at `senderUrl` may reach the scripts; `topFrame` false (a frame
  // inside the page) never may.
  bool Accepts(std::string_view senderUrl, bool topFrame) const;
  const std::set<std::string>& origins() const { return m_Origins; }

 private:
  std::set<std::string> m_Origins;
};

}  // namespace engine
