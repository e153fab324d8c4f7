#pragma once
// The message a page sends to the game: it navigates to shoal://PATH?key=value&key=value, which the
// view intercepts instead of loading. Path, keys and values are URL-decoded ('+' is a space).
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

struct WebMessage {
  std::string path;
  // In the order the page wrote them; a repeated key keeps its first place and its last value.
  std::vector<std::pair<std::string, std::string>> args;
};

inline constexpr std::string_view kWebMessageScheme = "shoal://";

// Whether a navigation is a message (scheme compared without regard to case).
bool IsWebMessageUrl(std::string_view url);
// Parses a message URL. False, with `error` saying what and where, for another scheme, a malformed
// %-escape or text that is not UTF-8 once decoded.
bool ParseWebMessage(std::string_view url, WebMessage& out, std::string& error);

}  // namespace engine
