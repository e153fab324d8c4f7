/*
 * Reduces a URL to an origin string and checks message senders against the set of allowed origins.
 * Allow and Accepts both go through UrlOrigin, so letter case, a default port or the path make no
 * difference to the match. An empty origin is neither stored nor accepted.
 */
#include "engine/web/PageOrigin.h"

#include <cctype>

#include "engine/core/Strings.h"

namespace engine {

std::string UrlOrigin(std::string_view url) {
  size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  std::string scheme = AsciiLower(url.substr(0, colon));
  for (char c : scheme)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
  if (url.substr(colon, 3) != "://") return {};
  if (scheme == "file") return "file://";
  if (scheme != "http" && scheme != "https") return {};
  std::string_view rest = url.substr(colon + 3);
  // A backslash ends the authority too, as browsers treat it like a slash in http URLs: "a\@b"
  // names host a, not b.
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#\\"));
  // Splitting at the last '@' leaves only the host part, even when the user information holds
  // another '@'.
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (authority.empty()) return {};
  std::string host(authority), port;
  size_t close = authority.rfind(']');
  size_t portColon = authority.rfind(':');
  // Colons inside brackets belong to an IPv6 host; only one after the ']' starts a port.
  if (portColon != std::string_view::npos && (close == std::string_view::npos || portColon > close)) {
    host = std::string(authority.substr(0, portColon));
    port = std::string(authority.substr(portColon + 1));
    for (char c : port)
      if (!std::isdigit(static_cast<unsigned char>(c))) return {};
    while (port.size() > 1 && port.front() == '0') port.erase(0, 1);
    // Leading zeros are gone by now, so "0080" on http is dropped just like "80". An empty port
    // after a colon also adds nothing to the origin.
    if ((scheme == "http" && port == "80") || (scheme == "https" && port == "443")) port.clear();
  }
  if (host.empty()) return {};
  if (host.front() == '[') {
    // An IPv6 literal, brackets and all: hex digits, colons and dots (a v4 tail) inside.
    if (host.size() < 3 || host.back() != ']') return {};
    for (size_t i = 1; i + 1 < host.size(); ++i)
      if (!std::isxdigit(static_cast<unsigned char>(host[i])) && host[i] != ':' && host[i] != '.') return {};
  } else {
    // No escapes, blanks or the characters that end or split a host ("a:b" would read as a port).
    for (char c : host)
      if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f ||
          std::string_view("%#/:<>?@[\\]^|").find(c) != std::string_view::npos)
        return {};
  }
  std::string origin = scheme + "://" + AsciiLower(host);
  if (!port.empty()) origin += ":" + port;
  return origin;
}

void PageOriginPolicy::Allow(std::string_view url) {
  std::string origin = UrlOrigin(url);
  if (!origin.empty()) m_Origins.insert(std::move(origin));
}

bool PageOriginPolicy::Accepts(std::string_view senderUrl, bool topFrame) const {
  if (!topFrame) return false;
  std::string origin = UrlOrigin(senderUrl);
  return !origin.empty() && m_Origins.count(origin) != 0;
}

}  // namespace engine
