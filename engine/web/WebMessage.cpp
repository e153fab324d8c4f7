/*
 * Recognises message URLs and splits them into a path and arguments. The text is cut at '#', '?',
 * '&' and '=' while still escaped, and Decode then runs on each piece, so an escaped separator
 * stays plain text. The first bad piece ends parsing with false, and the output may then be partly
 * filled.
 */
#include "engine/web/WebMessage.h"

#include <cctype>

#include "engine/core/Utf8.h"

namespace engine {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool Decode(std::string_view part, bool plusIsSpace, std::string& out, std::string& error,
            std::string_view what) {
  out.clear();
  out.reserve(part.size());
  for (size_t i = 0; i < part.size(); ++i) {
    char c = part[i];
    if (c == '%') {
      // A digit past the end of the piece reads as -1, so a trailing "%4" is malformed. "%41"
      // gives 4 * 16 + 1 = 65, the letter A.
      int hi = i + 1 < part.size() ? HexDigit(part[i + 1]) : -1;
      int lo = i + 2 < part.size() ? HexDigit(part[i + 2]) : -1;
      if (hi < 0 || lo < 0) {
        error = "malformed escape \"" + std::string(part.substr(i, 3)) + "\" in the " + std::string(what);
        return false;
      }
      out.push_back(char(hi * 16 + lo));
      i += 2;
    } else if (c == '+' && plusIsSpace) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  // Checked on the whole result because one character may span several escapes, as "%C3%A9" does.
  if (FindInvalidUtf8(out) != std::string_view::npos) {
    error = "the " + std::string(what) + " is not UTF-8 text";
    return false;
  }
  return true;
}

}  // namespace

bool IsWebMessageUrl(std::string_view url) {
  if (url.size() < kWebMessageScheme.size()) return false;
  for (size_t i = 0; i < kWebMessageScheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(url[i])) != kWebMessageScheme[i]) return false;
  return true;
}

bool ParseWebMessage(std::string_view url, WebMessage& out, std::string& error) {
  out = {};
  if (!IsWebMessageUrl(url)) {
    error = "not a shoal:// message";
    return false;
  }
  std::string_view rest = url.substr(kWebMessageScheme.size());
  // The fragment goes first, so a '?' behind the '#' does not start a query.
  if (size_t hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
  size_t q = rest.find('?');
  std::string_view path = rest.substr(0, q);
  // Browsers may add a slash to an authority-only URL (shoal://close/).
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  if (!Decode(path, false, out.path, error, "path")) return false;
  if (q == std::string_view::npos) return true;
  std::string_view query = rest.substr(q + 1);
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    // Skips the gaps in "a=1&&b=2" and after a trailing '&'.
    if (pair.empty()) continue;
    // Only the first '=' splits, so "a=b=c" has the value "b=c". Without one, the whole pair is
    // the name and the value stays empty.
    size_t eq = pair.find('=');
    std::string key, value;
    if (!Decode(pair.substr(0, eq), true, key, error, "argument name")) return false;
    if (eq != std::string_view::npos &&
        !Decode(pair.substr(eq + 1), true, value, error, "value of argument \"" + key + "\""))
      return false;
    // Names are compared after decoding, so "%61=3" replaces the value of an earlier "a=1".
    bool replaced = false;
    for (auto& [k, v] : out.args)
      if (k == key) {
        v = value;
        replaced = true;
      }
    if (!replaced) out.args.emplace_back(std::move(key), std::move(value));
  }
  return true;
}

}  // namespace engine
