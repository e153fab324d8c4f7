/*
 * Converts between UTF-8 bytes and code points. DecodeUtf8 holds the validity rules, and the
 * scanning functions call it at successive offsets, moving on by the length it reports or, where a
 * bad byte is replaced, by one. Encoding in U32ToUtf8 is separate and makes no validity check.
 */
#include "engine/core/Utf8.h"

namespace engine {

std::optional<Utf8Char> DecodeUtf8(std::string_view text, size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  if (at >= n) return std::nullopt;
  const unsigned c = p[at];
  if (c < 0x80) return Utf8Char{c, 1};
  size_t len;
  char32_t cp;
  // C0 and C1 could only start overlong forms and F5 upwards would pass U+10FFFF, so neither range
  // is accepted; 80 to BF are continuation bytes and cannot start a character.
  if (c >= 0xC2 && c <= 0xDF)
    len = 2, cp = c & 0x1F;
  else if (c >= 0xE0 && c <= 0xEF)
    len = 3, cp = c & 0x0F;
  else if (c >= 0xF0 && c <= 0xF4)
    len = 4, cp = c & 0x07;
  else
    return std::nullopt;
  if (at + len > n) return std::nullopt;
  for (size_t k = 1; k < len; ++k) {
    if ((p[at + k] & 0xC0) != 0x80) return std::nullopt;
    // Each continuation byte adds six bits: E2 82 AC goes 2, 0x82, 0x20AC.
    cp = (cp << 6) | (p[at + k] & 0x3F);
  }
  // The lead byte alone does not exclude these: E0 80 80 is overlong and ED A0 80 is a surrogate.
  if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
      (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
    return std::nullopt;
  return Utf8Char{cp, len};
}

char32_t NextCodepoint(std::string_view text, size_t& i) {
  auto ch = DecodeUtf8(text, i);
  i += ch ? ch->length : 1;
  return ch ? ch->codePoint : U'\uFFFD';
}

size_t FindInvalidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    auto ch = DecodeUtf8(text, i);
    if (!ch) return i;
    i += ch->length;
  }
  return std::string_view::npos;
}

std::string ToValidUtf8(std::string_view text) {
  size_t bad = FindInvalidUtf8(text);
  if (bad == std::string_view::npos) return std::string(text);
  std::string out(text.substr(0, bad));
  size_t i = bad;
  while (i < text.size()) {
    auto ch = DecodeUtf8(text, i);
    if (ch) {
      out.append(text.substr(i, ch->length));
      i += ch->length;
    } else {
      out.append("\xEF\xBF\xBD");
      // Stepping one byte lets a valid character right after a broken lead byte be read: C3 41
      // becomes U+FFFD and then A.
      i += 1;
    }
  }
  return out;
}

std::u32string Utf8ToU32(std::string_view text) {
  std::u32string out;
  size_t i = 0;
  while (i < text.size()) out.push_back(NextCodepoint(text, i));
  return out;
}

std::string U32ToUtf8(std::u32string_view text) {
  std::string out;
  for (char32_t cp : text) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

}  // namespace engine
