#pragma once
// Text encryption for the scripts: DES-CBC with PKCS#7 padding, the 8-character key also serving as
// initialisation vector, ciphertext as lower-case hexadecimal.
#include <string>

namespace shoal {

class DESEncryption {
 public:
  // 8 characters, each from the codes 0x41 to 0x79 ('A' .. 'y').
  static std::string GenerateKey();
  // Both throw std::invalid_argument for a key that is not 8 ASCII characters, invalid hexadecimal,
  // or a plaintext that is not UTF-8; std::runtime_error for a ciphertext that does not decrypt.
  static std::string Encrypt(const std::string& dataToEncrypt, const std::string& DESKey);
  static std::string Decrypt(const std::string& dataToDecrypt, const std::string& DESKey);
};

}  // namespace shoal
