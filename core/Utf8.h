#pragma once
// The one UTF-8 scanner of the shell: strict decoding (no overlong forms, surrogates or code points
// above U+10FFFF), as the session's wire check, the encryption helpers and the text helpers need it.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace shoal {

struct Utf8Char {
  char32_t codePoint;
  size_t length;  // bytes, 1 to 4
};

// The well-formed character starting at byte `at` of `text`; none when there is none there.
std::optional<Utf8Char> DecodeUtf8(std::string_view text, size_t at);
// The offset of the first byte that does not start a well-formed character, or npos.
size_t FindInvalidUtf8(std::string_view text);
// Code points of the text; each byte that does not start a well-formed character becomes U+FFFD.
std::u32string Utf8ToU32(std::string_view text);
std::string U32ToUtf8(std::u32string_view text);
// The text itself when it is well-formed; otherwise each byte that does not start a well-formed
// character replaced by U+FFFD (EF BF BD), as a decoder that never fails reads it.
std::string ToValidUtf8(std::string_view text);

}  // namespace shoal
