#pragma once
// OpenSSL plumbing of the session and of the scripts' text encryption: a library context of the
// shell's own (DES lives in OpenSSL's legacy provider, which must not be loaded into the process-wide
// default context), the DES-CBC cipher, RSA key pairs, MD5 and zlib with a capped output.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

typedef struct ossl_lib_ctx_st OSSL_LIB_CTX;
typedef struct evp_cipher_st EVP_CIPHER;
typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;
typedef struct evp_md_st EVP_MD;
typedef struct evp_pkey_st EVP_PKEY;

namespace engine {
class App;
}

namespace shoal::net {

using ByteVec = std::vector<uint8_t>;

// Every failure of this layer: the text is the full error, OpenSSL's queue included.
class CryptoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Drains this thread's OpenSSL error queue into `what` followed by the library's messages.
std::string OpenSslErrorText(std::string_view what);

// One library context with the default and legacy providers, and the algorithms fetched from it
// once. Immutable after construction, so any thread may use it.
class CryptoContext {
 public:
  CryptoContext();
  ~CryptoContext();
  CryptoContext(const CryptoContext&) = delete;
  CryptoContext& operator=(const CryptoContext&) = delete;

  OSSL_LIB_CTX* lib() const { return m_Lib; }
  const EVP_CIPHER* desCbc() const { return m_DesCbc; }

  // The current app's context (made on first use); throws when no app is current.
  static std::shared_ptr<CryptoContext> ForCurrentApp();
  // Gives `app` this context instead of one of its own: apps stepped on a pool of threads (a load
  // tool's shells) share one, which outlives the threads. OpenSSL keeps per-thread state for every
  // library context a thread used, and a thread that ends after such a context was freed would clean
  // up freed state.
  static void ShareWith(engine::App& app, std::shared_ptr<CryptoContext> crypto);

 private:
  void Release();
  OSSL_LIB_CTX* m_Lib = nullptr;
  struct Providers;
  std::unique_ptr<Providers> m_Providers;
  EVP_CIPHER* m_DesCbc = nullptr;
};

// DES in CBC mode with PKCS#7 padding; the key serves as initialisation vector as well. One object
// per thread: it keeps its cipher context between messages.
class DesCbc {
 public:
  static constexpr size_t kKeySize = 8;
  explicit DesCbc(std::shared_ptr<const CryptoContext> crypto);
  ~DesCbc();
  DesCbc(const DesCbc&) = delete;
  DesCbc& operator=(const DesCbc&) = delete;

  // Both throw CryptoError (a key that is not 8 bytes, wrong padding, ...). `out` is replaced.
  void Encrypt(const uint8_t* key, size_t keySize, const uint8_t* data, size_t size, ByteVec& out);
  void Decrypt(const uint8_t* key, size_t keySize, const uint8_t* data, size_t size, ByteVec& out);

 private:
  void Run(bool encrypt, const uint8_t* key, size_t keySize, const uint8_t* data, size_t size, ByteVec& out);
  std::shared_ptr<const CryptoContext> m_Crypto;
  EVP_CIPHER_CTX* m_Ctx;
};

// The client's RSA key pair: 1024-bit modulus, public exponent 3, from OpenSSL's secure generator.
class RsaKeyPair {
 public:
  static RsaKeyPair Generate(std::shared_ptr<const CryptoContext> crypto, int bits = 1024,
                             unsigned exponent = 3);
  RsaKeyPair(RsaKeyPair&&) noexcept;
  RsaKeyPair& operator=(RsaKeyPair&&) noexcept;
  ~RsaKeyPair();

  // The public key as PEM text: "PUBLIC KEY" block of the SubjectPublicKeyInfo, 64-character lines,
  // every line ended by a line feed.
  std::string PublicPem() const;
  // PKCS#1 v1.5 decryption with the private key; throws CryptoError with the full error text.
  ByteVec Decrypt(const uint8_t* data, size_t size) const;

 private:
  RsaKeyPair(std::shared_ptr<const CryptoContext> crypto, EVP_PKEY* key);
  std::shared_ptr<const CryptoContext> m_Crypto;
  EVP_PKEY* m_Key;
};

// A peer's public key read from PEM text (the server side of the key exchange).
class RsaPublicKey {
 public:
  static RsaPublicKey FromPem(std::shared_ptr<const CryptoContext> crypto, std::string_view pem);
  RsaPublicKey(RsaPublicKey&&) noexcept;
  ~RsaPublicKey();
  // PKCS#1 v1.5 encryption.
  ByteVec Encrypt(const uint8_t* data, size_t size) const;
  int bits() const;

 private:
  RsaPublicKey(std::shared_ptr<const CryptoContext> crypto, EVP_PKEY* key);
  std::shared_ptr<const CryptoContext> m_Crypto;
  EVP_PKEY* m_Key;
};

// Secure random bytes.
void RandomBytes(uint8_t* out, size_t size);

// zlib (RFC 1950) inflation that stops with CryptoError once the output would pass `maxOutput`.
void InflateCapped(const uint8_t* data, size_t size, size_t maxOutput, ByteVec& out);
ByteVec Deflate(const uint8_t* data, size_t size, int level = 6);

std::string ToHexLower(const uint8_t* data, size_t size);
// Hexadecimal digit pairs of either case; a last unpaired digit is ignored. Throws on a non-digit.
ByteVec FromHex(std::string_view hex);

}  // namespace shoal::net
