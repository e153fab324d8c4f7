// The scripts' text, time and encryption operations.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <set>

#include "net/Crypto.h"
#include "scriptapi/DESEncryption.h"
#include "scriptapi/LCC.h"
#include "tests/support/AppFixture.h"

namespace shoal {
namespace {

using NetLCC = test::AppTest;

TEST_F(NetLCC, Md5IsLowerCaseHexOfTheUtf8Bytes) {
  EXPECT_EQ(LCC::GetMD5(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(LCC::GetMD5("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(LCC::GetMD5("中")  // md5sum of the three UTF-8 bytes
            ,
            "aed1dfbc31703955e64806b799b67645");
}

TEST_F(NetLCC, DesEncryptMatchesOpenSslAndRoundTrips) {
  // `printf 'hello world' | openssl enc -des-cbc -K 3132333435363738 -iv 3132333435363738`
  EXPECT_EQ(LCC::DESEncrypt("hello world", "12345678"), "0b2a92e81fb49ce1a43266aacaea7b81");
  EXPECT_EQ(LCC::DESDecrypt("0B2A92E81FB49CE1A43266AACAEA7B81", "12345678"), "hello world");
  for (std::string text :
       {std::string(""), std::string("x"), std::string("八个字节"), std::string(1000, 'q')}) {
    std::string key = LCC::GenerateDESKey();
    EXPECT_EQ(LCC::DESDecrypt(LCC::DESEncrypt(text, key), key), text);
  }
  // A trailing odd digit is ignored.
  EXPECT_EQ(LCC::DESDecrypt("0b2a92e81fb49ce1a43266aacaea7b81f", "12345678"), "hello world");
  // Not UTF-8 on either side: encrypted as the UTF-8 of the text (a replacement character for each
  // bad byte), decrypted with replacement characters, never an error.
  EXPECT_EQ(LCC::DESEncrypt("a\xFF", "12345678"), LCC::DESEncrypt("a\xEF\xBF\xBD", "12345678"));
  net::DesCbc des(net::CryptoContext::ForCurrentApp());
  net::ByteVec cipher;
  const std::string raw = "ok\xC3(\x80";
  des.Encrypt(reinterpret_cast<const uint8_t*>("12345678"), 8, reinterpret_cast<const uint8_t*>(raw.data()),
              raw.size(), cipher);
  EXPECT_EQ(LCC::DESDecrypt(net::ToHexLower(cipher.data(), cipher.size()), "12345678"),
            "ok\xEF\xBF\xBD(\xEF\xBF\xBD");
}

TEST_F(NetLCC, BadKeysAndCiphertextsRaise) {
  EXPECT_THROW(LCC::DESEncrypt("t", "1234567"), std::invalid_argument);
  EXPECT_THROW(LCC::DESEncrypt("t", "123456789"), std::invalid_argument);
  // This key has eight bytes, so the length alone would pass; the byte outside ASCII is what gets
  // it refused.
  EXPECT_THROW(LCC::DESEncrypt("t", "1234567\xc3"), std::invalid_argument);
  // The exception type tells the cases apart: text that is not hex is an invalid argument, while
  // readable hex that does not decrypt is a runtime error.
  EXPECT_THROW(LCC::DESDecrypt("zz", "12345678"), std::invalid_argument);
  EXPECT_THROW(LCC::DESDecrypt("0b2a92e81fb49ce1", "12345678"), std::runtime_error);  // bad padding
  EXPECT_THROW(LCC::DESDecrypt("0b2a92", "12345678"), std::runtime_error);            // not a block
}

TEST_F(NetLCC, GeneratedKeysAreEightCodesFromAToLowerY) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    std::string k = LCC::GenerateDESKey();
    ASSERT_EQ(k.size(), 8u);
    // The range includes the punctuation between 'Z' and 'a', so a key is not purely letters.
    for (char c : k) EXPECT_TRUE(c >= 0x41 && c <= 0x79) << k;
    seen.insert(k);
  }
  EXPECT_EQ(seen.size(), 200u);  // not tied to the clock's millisecond
}

TEST_F(NetLCC, CountChineseWordsNumber) {
  // The count is all or nothing: one other character makes the result 0, as in "捕a鱼". The accepted
  // characters run from U+4E00 to U+9FA5, so 〇 and 鿦 fall outside, and a truncated UTF-8 sequence
  // also gives 0.
  struct Case {
    std::string words;
    int32_t count;
  } cases[] = {{"捕鱼王", 3}, {"捕a鱼", 0}, {"", 0},  {"一", 1},      {"龥", 1},
               {"〇", 0},     {"鿦", 0},   {"🐟", 0}, {"\xe4\xb8", 0}};
  for (auto& c : cases) EXPECT_EQ(LCC::CountChineseWordsNumber(c.words), c.count) << c.words;
}

// Sets the zone for one test and restores it.
struct ZoneScope {
  explicit ZoneScope(const char* zone) {
    // The old value is copied before setenv, which may invalidate the pointer from getenv. had
    // separates an unset variable from an empty one, so the destructor can restore either.
    if (const char* old = std::getenv("TZ")) saved = old, had = true;
    setenv("TZ", zone, 1);
    // Makes the C library take up the new zone now.
    tzset();
  }
  ~ZoneScope() {
    if (had)
      setenv("TZ", saved.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  std::string saved;
  bool had = false;
};

TEST_F(NetLCC, GetTimeStampConvertsLocalTimeAndRejectsWhatDoesNotFit) {
  ZoneScope utc("UTC");
  EXPECT_EQ(LCC::GetTimeStamp(1970, 1, 1, 0, 0, 0), 0);
  EXPECT_EQ(LCC::GetTimeStamp(2024, 2, 29, 12, 30, 15), 1709209815);
  // The result is a 32-bit number of seconds, so this and the next line are the last and first
  // moments that fit.
  EXPECT_EQ(LCC::GetTimeStamp(2038, 1, 19, 3, 14, 7), INT32_MAX);
  EXPECT_EQ(LCC::GetTimeStamp(1901, 12, 13, 20, 45, 52), INT32_MIN);
  EXPECT_EQ(LCC::GetTimeStamp(1969, 12, 31, 23, 59, 59), -1);
  struct Bad {
    // The first two rows lie one second beyond those limits. The others are fields that mktime
    // would normally carry over, such as 29 February 2023 becoming 1 March, and must be refused
    // instead.
    int y, mo, d, h, mi, s;
  } bad[] = {{2038, 1, 19, 3, 14, 8}, {1901, 12, 13, 20, 45, 51}, {2023, 2, 29, 0, 0, 0},
             {2024, 13, 1, 0, 0, 0},  {2024, 1, 0, 0, 0, 0},      {2024, 1, 1, 24, 0, 0},
             {2024, 1, 1, 0, 60, 0},  {0, 1, 1, 0, 0, 0}};
  for (auto& b : bad)
    EXPECT_THROW(LCC::GetTimeStamp(b.y, b.mo, b.d, b.h, b.mi, b.s), std::invalid_argument)
        << b.y << "-" << b.mo << "-" << b.d;
  // This scope saves "UTC" as its old zone. Destruction runs in reverse order, so UTC comes back
  // first and then the zone from before the test.
  ZoneScope shanghai("Asia/Shanghai");
  // Shanghai is eight hours ahead of UTC, so 08:00 there is second 0.
  EXPECT_EQ(LCC::GetTimeStamp(1970, 1, 1, 8, 0, 0), 0);
}

}  // namespace
}  // namespace shoal
