/*
 * Converts bytes to hexadecimal text and back, and digests buffers with MD5 through OpenSSL into
 * that text.
 */
#include "core/Digest.h"

#include <openssl/evp.h>

namespace shoal {

std::string ToHex(const uint8_t* data, size_t size, HexCase letters) {
  const char* digits = letters == HexCase::Upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out(size * 2, '0');
  for (size_t i = 0; i < size; ++i) {
    // High half first: 0xA7 gives 'A' then '7'.
    out[2 * i] = digits[data[i] >> 4];
    out[2 * i + 1] = digits[data[i] & 15];
  }
  return out;
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::vector<uint8_t>> FromHex(std::string_view hex) {
  // An odd length is refused; empty text gives an empty vector, not nullopt.
  if (hex.size() % 2 != 0) return std::nullopt;
  std::vector<uint8_t> out(hex.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) {
    int hi = HexDigitValue(hex[2 * i]), lo = HexDigitValue(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // "3f" gives 3 * 16 + 15 = 63.
    out[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  return out;
}

std::string MD5Hex(const uint8_t* data, size_t size, HexCase letters) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // Gives EVP_Digest a valid pointer when data is null; size must then be 0, as only this one byte
  // is there.
  static const uint8_t kEmpty = 0;
  EVP_Digest(data ? data : &kEmpty, size, digest, &len, EVP_md5(), nullptr);
  return ToHex(digest, len, letters);
}

std::string MD5Hex(const engine::Bytes& data, HexCase letters) {
  if (!data) return MD5Hex(nullptr, 0, letters);
  return MD5Hex(data->data(), data->size(), letters);
}

}  // namespace shoal
