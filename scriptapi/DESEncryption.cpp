#include "scriptapi/DESEncryption.h"

#include <stdexcept>

#include "core/Utf8.h"
#include "net/Crypto.h"
#include "net/Wire.h"

namespace shoal {

namespace {
// The size counts bytes, so six ASCII letters plus one two-byte UTF-8 character pass the first
// test and fail the second. The loop variable must be unsigned: as a signed char no byte would
// reach 0x80.
void CheckKey(const std::string& key) {
  if (key.size() != net::DesCbc::kKeySize)
    throw std::invalid_argument("DES key must be 8 ASCII characters, got " + std::to_string(key.size()) +
                                " bytes");
  for (unsigned char c : key)
    if (c >= 0x80) throw std::invalid_argument("DES key must be 8 ASCII characters");
}
const uint8_t* U8(const std::string& s) {
  return reinterpret_cast<const uint8_t*>(s.data());
}
}  // namespace

std::string DESEncryption::GenerateKey() {
  // A secure generator: a key drawn from a clock's millisecond would be one of only 1000.
  constexpr unsigned kFirst = 0x41, kCount = 0x79 - 0x41 + 1;  // 57 codes
  // 256 % 57 is 28, so the limit is 228, or four full rounds of 57: byte 227 maps to 0x41 + 56 =
  // 0x79, while 228 to 255 are dropped.
  constexpr unsigned kLimit = 256 - 256 % kCount;              // rejection keeps the draw uniform
  std::string key;
  uint8_t pool[32];
  // A pool may hold fewer than eight usable bytes, hence the outer loop, or more, hence the size
  // test inside.
  while (key.size() < 8) {
    net::RandomBytes(pool, sizeof pool);
    for (uint8_t b : pool)
      if (b < kLimit && key.size() < 8) key.push_back(static_cast<char>(kFirst + b % kCount));
  }
  return key;
}

std::string DESEncryption::Encrypt(const std::string& dataToEncrypt, const std::string& DESKey) {
  CheckKey(DESKey);
  // The UTF-8 of whatever text is given: bytes that are not UTF-8 become replacement characters.
  const std::string text = ToValidUtf8(dataToEncrypt);
  net::DesCbc des(net::CryptoContext::ForCurrentApp());
  net::ByteVec out;
  des.Encrypt(U8(DESKey), DESKey.size(), U8(text), text.size(), out);
  return net::ToHexLower(out.data(), out.size());
}

std::string DESEncryption::Decrypt(const std::string& dataToDecrypt, const std::string& DESKey) {
  CheckKey(DESKey);
  net::ByteVec cipher;
  try {
    cipher = net::FromHex(dataToDecrypt);
  } catch (const net::CryptoError& e) {
    throw std::invalid_argument(std::string("DESDecrypt: ") + e.what());
  }
  net::DesCbc des(net::CryptoContext::ForCurrentApp());
  net::ByteVec plain;
  try {
    des.Decrypt(U8(DESKey), DESKey.size(), cipher.data(), cipher.size(), plain);
  } catch (const net::CryptoError& e) {
    throw std::runtime_error(std::string("DESDecrypt: ") + e.what());
  }
  // Decoded as UTF-8 with replacement characters where the plaintext is not UTF-8.
  return ToValidUtf8(std::string_view(reinterpret_cast<const char*>(plain.data()), plain.size()));
}

}  // namespace shoal
