// Frames, keys, ciphers and the receive decoder, without sockets.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <sstream>

#include "net/Crypto.h"
#include "net/Wire.h"

namespace shoal::net {
namespace {

using wire::FrameAssembler;

// Checks the wire layers from the outside in: length-prefixed frames, the RSA exchange of the
// session key, DES encryption, and the decoder that turns a received payload into text. Byte
// vectors are the common currency, and B and S convert between them and strings. The decoder tests
// build payloads the way a server would, by optional compression followed by encryption, and then
// expect either the original text or an error that names its reason.
ByteVec B(std::string_view s) {
  return ByteVec(s.begin(), s.end());
}
std::string S(const ByteVec& v) {
  return std::string(v.begin(), v.end());
}

// Function-local static: created on first use, then shared by the keys and ciphers of the tests
// below.
std::shared_ptr<CryptoContext> Crypto() {
  static const auto crypto = std::make_shared<CryptoContext>();  // one per test process
  return crypto;
}

TEST(WireFrame, LengthIsTwoBytesLittleEndianAndBoundedByItsWidth) {
  ByteVec out;
  // 0x0102 is 258 and has two different bytes, so a swapped order would show: 02 comes first, then
  // 01.
  std::string payload(0x0102, 'x');
  ASSERT_TRUE(wire::AppendFrame(out, B(payload).data(), payload.size()));
  ASSERT_EQ(out.size(), payload.size() + 2);
  EXPECT_EQ(out[0], 0x02);
  EXPECT_EQ(out[1], 0x01);
  ByteVec max(65535), tooLong(65536);
  ByteVec f1, f2;
  EXPECT_TRUE(wire::AppendFrame(f1, max.data(), max.size()));
  EXPECT_EQ(f1[0], 0xFF);
  EXPECT_EQ(f1[1], 0xFF);
  // 65536 needs a third byte. The call must fail without writing, so that no partial frame ends up
  // in the stream.
  EXPECT_FALSE(wire::AppendFrame(f2, tooLong.data(), tooLong.size()));
  EXPECT_TRUE(f2.empty());
}

// The same stream cut into reads of every kind yields the same frames.
TEST(WireFrame, ReassemblesFramesFromReadsOfAnySize) {
  // Includes an empty payload and one of 65533 bytes, the largest the receive buffer takes; with
  // its length it fills 65535.
  std::vector<std::string> payloads = {"a", "", std::string(300, 'b'), std::string(65533, 'c'), "tail"};
  ByteVec stream;
  for (auto& p : payloads) wire::AppendFrame(stream, B(p).data(), p.size());
  for (size_t chunk :
       {size_t(1), size_t(2), size_t(3), size_t(7), size_t(1000), size_t(65536), stream.size()}) {
    SCOPED_TRACE("chunk " + std::to_string(chunk));
    FrameAssembler fa;
    std::vector<std::string> got;
    size_t off = 0;
    while (off < stream.size()) {
      // Feed may take less than it is offered when its buffer is full, so the loop advances by
      // what was taken. Taking nothing would loop forever, hence the assertion.
      size_t n = fa.Feed(stream.data() + off, std::min(chunk, stream.size() - off));
      ASSERT_GT(n, 0u);
      off += n;
      const uint8_t* p;
      size_t size;
      FrameAssembler::Result r;
      // Taking out the complete frames after each read makes room for the next; one read may
      // finish several frames or none.
      while ((r = fa.Next(p, size)) == FrameAssembler::Result::Frame)
        got.emplace_back(reinterpret_cast<const char*>(p), size);
      ASSERT_EQ(r, FrameAssembler::Result::NeedMore);
    }
    EXPECT_EQ(got, payloads);
    EXPECT_EQ(fa.buffered(), 0u);
  }
}

TEST(WireFrame, DeclaredLengthBeyondTheReceiveBufferIsOversize) {
  for (uint16_t length : {uint16_t(65534), uint16_t(65535)}) {
    FrameAssembler fa;
    // Low byte first, as on the wire: 65534 becomes fe ff.
    uint8_t head[2] = {uint8_t(length & 0xFF), uint8_t(length >> 8)};
    fa.Feed(head, 2);
    const uint8_t* p;
    size_t size;
    // Two bytes suffice for the verdict, so the receiver does not wait for a payload that could
    // never fit.
    EXPECT_EQ(fa.Next(p, size), FrameAssembler::Result::Oversize);
    EXPECT_EQ(fa.declaredLength(), length);
  }
}

TEST(WireKeys, PemIsASubjectPublicKeyInfoWith64CharacterLinesEachEndedByALineFeed) {
  auto pair = RsaKeyPair::Generate(Crypto());
  std::string pem = pair.PublicPem();
  std::istringstream in(pem);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines.front(), "-----BEGIN PUBLIC KEY-----");
  EXPECT_EQ(lines.back(), "-----END PUBLIC KEY-----");
  EXPECT_EQ(pem.back(), '\n');
  EXPECT_EQ(pem.find('\r'), std::string::npos);
  // Skips the header line, the last body line, which may be shorter, and the footer. A key of this
  // size encodes to 216 characters: three full lines and one of 24.
  for (size_t i = 1; i + 2 < lines.size(); ++i) EXPECT_EQ(lines[i].size(), 64u) << i;
  EXPECT_LE(lines[lines.size() - 2].size(), 64u);

  // Modulus of 1024 bits and exponent 3, as the server reads them back.
  auto pub = RsaPublicKey::FromPem(Crypto(), pem);
  EXPECT_EQ(pub.bits(), 1024);
  // The key is parsed again with OpenSSL itself, so the exponent is checked independently of
  // RsaPublicKey. The BIO reads from pem's memory without copying it.
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  EVP_PKEY* key = PEM_read_bio_PUBKEY_ex(bio, nullptr, nullptr, nullptr, Crypto()->lib(), nullptr);
  BIO_free(bio);
  ASSERT_NE(key, nullptr);
  BIGNUM* e = nullptr;
  // As e is null on entry, OpenSSL allocates the number, and the test has to free it.
  ASSERT_EQ(EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_E, &e), 1);
  EXPECT_EQ(BN_get_word(e), 3u);
  BN_free(e);
  EVP_PKEY_free(key);

  // Two pairs differ: the generator is random.
  EXPECT_NE(RsaKeyPair::Generate(Crypto()).PublicPem(), pem);
}

TEST(WireKeys, SessionKeyTravelsUnderPkcs1AndGarbageFailsWithTheLibrarysText) {
  auto pair = RsaKeyPair::Generate(Crypto());
  auto pub = RsaPublicKey::FromPem(Crypto(), pair.PublicPem());
  ByteVec key = B("8bytekey");
  ByteVec sealed = pub.Encrypt(key.data(), key.size());
  // An RSA block is as long as the modulus: 1024 bits are 128 bytes, whatever the length of the
  // key inside.
  EXPECT_EQ(sealed.size(), 128u);
  EXPECT_EQ(pair.Decrypt(sealed.data(), sealed.size()), key);
  sealed[5] ^= 0x40;
  try {
    pair.Decrypt(sealed.data(), sealed.size());
    // Reaching this line means altered ciphertext produced a key; the exception is the expected
    // path.
    FAIL() << "tampered ciphertext decrypted";
  } catch (const CryptoError& e) {
    EXPECT_NE(std::string(e.what()).find("RSA PKCS#1 v1.5 decryption failed"), std::string::npos);
  }
  EXPECT_THROW(RsaPublicKey::FromPem(Crypto(), "not a key"), CryptoError);
}

// Known answers from `openssl enc -des-cbc` with key = IV.
TEST(WireDes, MatchesOpenSslDesCbcWithTheKeyAsIv) {
  struct Case {
    std::string key, plain, hex;
  } cases[] = {
      {"12345678", "hello world", "0b2a92e81fb49ce1a43266aacaea7b81"},
      {"abcdefgh", "{\"Opcode\":1,\"msg\":\"你好\"}",
       "1c6608a12a3089b58b3f2cc949f4aee6c174cc3b5620a4ed616bd24e4ecd4ef1"},
      {"ABCDEFGH", "", "56b35e5c0a302034"},
  };
  // One cipher object serves all cases although their keys differ, so nothing of an earlier key
  // may linger in it.
  DesCbc des(Crypto());
  for (auto& c : cases) {
    ByteVec out, back;
    des.Encrypt(B(c.key).data(), 8, B(c.plain).data(), c.plain.size(), out);
    // Padding shows in the lengths: 11 bytes give 16, and the empty text still gives one full
    // block of 8.
    EXPECT_EQ(ToHexLower(out.data(), out.size()), c.hex) << c.plain;
    des.Decrypt(B(c.key).data(), 8, out.data(), out.size(), back);
    EXPECT_EQ(S(back), c.plain);
  }
  ByteVec out;
  EXPECT_THROW(des.Encrypt(B("1234567").data(), 7, B("x").data(), 1, out), CryptoError);
}

// Seal encrypts a payload as it would arrive, Decode runs the receive path on it, and DecodeError
// gives the reason for a failure or an empty string when there was none. The scratch buffers are
// reused between calls, so leftovers of one message would show in the next.
struct DecodeFixture : ::testing::Test {
  ByteVec key = B("k3yk3yk3");
  DesCbc des{Crypto()};
  wire::DecodeScratch scratch;
  ByteVec Seal(const ByteVec& plain) {
    ByteVec out;
    des.Encrypt(key.data(), key.size(), plain.data(), plain.size(), out);
    return out;
  }
  std::string Decode(const ByteVec& payload) {
    return wire::DecodeMessage(des, key, payload.data(), payload.size(), scratch);
  }
  std::string DecodeError(const ByteVec& payload) {
    try {
      Decode(payload);
    } catch (const CryptoError& e) {
      return e.what();
    }
    return "";
  }
};

using WireDecode = DecodeFixture;

TEST_F(WireDecode, MarkedMessagesPassUnchangedOthersAreInflated) {
  std::string plain = "{\"Opcode\":7,\"data\":\"鱼\"}";
  EXPECT_EQ(Decode(Seal(B(plain))), plain);
  std::string big = "{\"Opcode\":8,\"list\":[" + std::string(5000, '1') + "]}";
  ByteVec z = Deflate(B(big).data(), big.size());
  // Makes sure the message really shrank, so that the next line tests inflation.
  EXPECT_LT(z.size(), big.size());
  EXPECT_EQ(Decode(Seal(z)), big);
  // A compressed message need not start with the marker once inflated.
  ByteVec z2 = Deflate(B("[1,2,3]").data(), 7);
  EXPECT_EQ(Decode(Seal(z2)), "[1,2,3]");
}

TEST_F(WireDecode, FaultsAreReportedWithTheirReason) {
  ByteVec zeros(17u << 20, 0);
  ByteVec bomb = Deflate(zeros.data(), zeros.size(), 9);
  // The bomb must fit in one frame even with up to 8 bytes of padding, or the frame limit would
  // stop it before the decoder does.
  ASSERT_LT(bomb.size(), 65533u - 8);
  struct Case {
    const char* name;
    ByteVec payload;
    const char* reason;
  } cases[] = {
      {"short plaintext", Seal(B("{\"Op")), "shorter than its 8-byte head"},
      {"not a whole block", B("abcdefg"), "not a multiple of 8"},
      {"wrong key",
       [&] {
         ByteVec o;
         // Both keys are fixed, so the padding comes out wrong on each run; with a random key it
         // could now and then look valid.
         des.Encrypt(B("otherkey").data(), 8, B("{\"Opcode\":1}").data(), 12, o);
         return o;
       }(),
       "bad padding"},
      {"not zlib", Seal(B("plain text not json")), "zlib"},
      {"zip bomb", Seal(bomb), "exceeds 16777216 bytes"},
      {"truncated zlib",
       [&] {
         ByteVec z = Deflate(B("hello hello hello").data(), 17);
         // A zlib stream ends with a 4-byte checksum, so cutting 5 bytes also takes away some of
         // the compressed data.
         z.resize(z.size() - 5);
         return Seal(z);
       }(),
       "zlib"},
      {"invalid UTF-8", Seal(B("{\"Opcode\":\"\xff\xfe\"}")), "not valid UTF-8"},
  };
  for (auto& c : cases)
    EXPECT_NE(DecodeError(c.payload).find(c.reason), std::string::npos)
        << c.name << ": " << DecodeError(c.payload);
  // An inflated message just under the cap is delivered.
  ByteVec fits(wire::kMaxInflatedSize, '7');
  fits[0] = '[';
  // A message of exactly the limit still passes; the 17 MiB one above does not.
  EXPECT_EQ(Decode(Seal(Deflate(fits.data(), fits.size(), 9))).size(), wire::kMaxInflatedSize);
}

TEST(WireText, Utf8CheckerRejectsMalformedSequences) {
  struct Case {
    std::string text;
    // Index of the first byte of the faulty sequence, or npos for valid text. In turn the bad
    // cases are a lone continuation byte, an overlong form, a surrogate, a value above U+10FFFF
    // and a sequence cut short, which is reported at its start.
    size_t bad;
  } cases[] = {
      {"plain", std::string::npos}, {"中文🐟", std::string::npos}, {"a\x80", 1},      {"\xc0\xaf", 0},
      {"\xed\xa0\x80", 0},          {"\xf4\x90\x80\x80", 0},      {"ab\xe4\xb8", 2},
  };
  for (auto& c : cases) EXPECT_EQ(wire::FindInvalidUtf8(c.text), c.bad) << c.text;
}

TEST(WireText, HexReadsPairsOfEitherCaseAndIgnoresALastUnpairedDigit) {
  // Five digits make two pairs; the last 1 is dropped without an error, whereas characters that
  // are not hex digits raise one.
  EXPECT_EQ(FromHex("0aFf1"), (ByteVec{0x0a, 0xff}));
  EXPECT_EQ(FromHex(""), ByteVec{});
  EXPECT_THROW(FromHex("zz"), CryptoError);
  uint8_t b[] = {0, 0x9f, 0xff};
  // The zero byte must give two digits, or the pairs after it would shift.
  EXPECT_EQ(ToHexLower(b, 3), "009fff");
}

}  // namespace
}  // namespace shoal::net
