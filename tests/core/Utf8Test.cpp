/*
 * Checks UTF-8 decoding, which replaces bad bytes, the search for the first bad byte, and
 * encoding.
 */
#include <gtest/gtest.h>

#include "core/Utf8.h"

namespace shoal {
namespace {

TEST(Utf8, StrictDecodingAndTheLenientConversion) {
  struct Case {
    std::string text;
    std::u32string points;  // each bad byte as U+FFFD
    size_t firstBad;
  } cases[] = {
      {"a电\xF0\x9F\x90\x9F", U"a电\U0001F41F", std::string::npos},
      {"\xC0\xAF", U"\uFFFD\uFFFD", 0},              // overlong "/"
      {"x\xED\xA0\x80", U"x\uFFFD\uFFFD\uFFFD", 1},  // a surrogate
      {"\xE4\xB8", U"\uFFFD\uFFFD", 0},              // cut short
      {"\xE4"
       "AB",
       U"\uFFFDAB", 0},                                      // no continuation
      {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD", 0},  // above U+10FFFF
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8ToU32(c.text), c.points) << c.text;
    // The position counts bytes: the surrogate after "x" is reported at 1, and valid text gives
    // npos.
    EXPECT_EQ(FindInvalidUtf8(c.text), c.firstBad) << c.text;
  }
  // Covers each encoded length: "a" takes one byte, U+00E9 two, 电 three and U+1F41F four.
  EXPECT_EQ(U32ToUtf8(U"a电\U0001F41F\u00e9"), "a电\xF0\x9F\x90\x9F\xC3\xA9");
}

}  // namespace
}  // namespace shoal
