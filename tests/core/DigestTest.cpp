/*
 * Checks hex conversion in both directions and MD5 text in upper and lower case.
 */
#include <gtest/gtest.h>

#include "core/Digest.h"

namespace shoal {
namespace {

TEST(Digest, HexBothWaysAndMD5InEitherCase) {
  const uint8_t bytes[] = {0x00, 0x9f, 0xff, 0x0a};
  EXPECT_EQ(ToHex(bytes, 4, HexCase::Upper), "009FFF0A");
  EXPECT_EQ(ToHex(bytes, 4, HexCase::Lower), "009fff0a");
  EXPECT_EQ(FromHex("009fFF0a"), (std::vector<uint8_t>{0x00, 0x9f, 0xff, 0x0a}));
  EXPECT_EQ(FromHex(""), std::vector<uint8_t>{});
  // Odd lengths, non-hex digits and spaces give no value, unlike the empty text, which is a valid
  // empty result.
  for (const char* bad : {"0", "0g", "abc", " 00"}) EXPECT_FALSE(FromHex(bad)) << bad;

  const std::string abc = "abc";
  EXPECT_EQ(MD5Hex(engine::MakeBytes(abc)), "900150983CD24FB0D6963F7D28E17F72");
  EXPECT_EQ(MD5Hex(reinterpret_cast<const uint8_t*>(abc.data()), abc.size(), HexCase::Lower),
            "900150983cd24fb0d6963f7d28e17f72");
  // Null bytes hash like empty input.
  EXPECT_EQ(MD5Hex(nullptr), "D41D8CD98F00B204E9800998ECF8427E");
}

}  // namespace
}  // namespace shoal
