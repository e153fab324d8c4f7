#pragma once
// The one UTF-8 decoder: strict (no overlong forms, surrogates or code points above U+10FFFF), for
// text layout, page messages, the session's wire check, the encryption helpers and the text helpers.
// Each caller decides what a malformed byte means: a replacement character, or a refusal.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

struct Utf8Char {
  char32_t codePoint;
  size_t length;  // bytes, 1 to 4
};

// The well-formed character starting at byte `at` of `text`; none when there is none there.
std::optional<Utf8Char> DecodeUtf8(std::string_view text, size_t at);
// The character at byte `i` of `text`, advancing `i` past it; a byte that does not start a
// well-formed character is U+FFFD and advances `i` by one.
char32_t NextCodepoint(std::string_view text, size_t& i);
// The offset of the first byte that does not start a well-formed character, or npos.
size_t FindInvalidUtf8(std::string_view text);
// Code points of the text; each byte that does not start a well-formed character becomes U+FFFD.
std::u32string Utf8ToU32(std::string_view text);
std::string U32ToUtf8(std::u32string_view text);
// The text itself when it is well-formed; otherwise each byte that does not start a well-formed
// character replaced by U+FFFD (EF BF BD), as a decoder that never fails reads it.
std::string ToValidUtf8(std::string_view text);

}  // namespace engine
