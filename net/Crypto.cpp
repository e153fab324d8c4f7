/*
 * Wraps OpenSSL and zlib for the session: DES-CBC messages, RSA key exchange, random bytes, capped
 * inflation and hex text. Cipher and key objects share ownership of a CryptoContext, so the
 * library context they came from lives at least as long as they do. Failures surface as
 * CryptoError, and the RSA calls that can fail first empty the thread's OpenSSL error queue so
 * that older entries stay out of their message. The RSA code gathers its result in a flag or
 * pointer and frees the raw handles before it throws.
 */
#include "net/Crypto.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/provider.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <zlib.h>

#include <cstring>

#include "core/Digest.h"
#include "engine/core/App.h"

namespace shoal::net {

std::string OpenSslErrorText(std::string_view what) {
  std::string text(what);
  unsigned long code;
  char buf[256];
  // ERR_get_error removes each entry it returns, so the loop leaves the queue empty.
  while ((code = ERR_get_error()) != 0) {
    ERR_error_string_n(code, buf, sizeof buf);
    text += text.empty() ? "" : ": ";
    text += buf;
  }
  return text;
}

struct CryptoContext::Providers {
  OSSL_PROVIDER* base = nullptr;
  OSSL_PROVIDER* legacy = nullptr;
};

CryptoContext::CryptoContext() : m_Providers(std::make_unique<Providers>()) {
  m_Lib = OSSL_LIB_CTX_new();
  if (!m_Lib) throw CryptoError(OpenSslErrorText("cannot create the OpenSSL library context"));
  m_Providers->base = OSSL_PROVIDER_load(m_Lib, "default");
  m_Providers->legacy = OSSL_PROVIDER_load(m_Lib, "legacy");
  m_DesCbc = EVP_CIPHER_fetch(m_Lib, "DES-CBC", nullptr);
  if (!m_Providers->base || !m_Providers->legacy || !m_DesCbc) {
    // The text is read before Release, and Release is called by hand because a constructor that
    // throws never runs its destructor.
    std::string error = OpenSslErrorText("cannot load OpenSSL's default and legacy providers (DES-CBC)");
    Release();
    throw CryptoError(error);
  }
}

CryptoContext::~CryptoContext() {
  Release();
}

// Undoes the constructor in reverse: the cipher, the providers, then the context they were loaded
// into. Nulling each pointer lets it cope with a half-built object and with a second call.
void CryptoContext::Release() {
  EVP_CIPHER_free(m_DesCbc);
  m_DesCbc = nullptr;
  if (m_Providers) {
    if (m_Providers->legacy) OSSL_PROVIDER_unload(m_Providers->legacy);
    if (m_Providers->base) OSSL_PROVIDER_unload(m_Providers->base);
    m_Providers->legacy = m_Providers->base = nullptr;
  }
  OSSL_LIB_CTX_free(m_Lib);
  m_Lib = nullptr;
}

namespace {
struct AppCrypto {
  std::shared_ptr<CryptoContext> crypto;  // made on first use unless shared
};
}  // namespace

std::shared_ptr<CryptoContext> CryptoContext::ForCurrentApp() {
  engine::App* app = engine::App::Current();
  if (!app) throw CryptoError("no running app on this thread");
  AppCrypto& c = app->Get<AppCrypto>();
  if (!c.crypto) c.crypto = std::make_shared<CryptoContext>();
  return c.crypto;
}

void CryptoContext::ShareWith(engine::App& app, std::shared_ptr<CryptoContext> crypto) {
  // Objects that already took the app's earlier context keep it through their own shared_ptr;
  // later ForCurrentApp calls get this one.
  app.Get<AppCrypto>().crypto = std::move(crypto);
}

// ---- DES-CBC ----

DesCbc::DesCbc(std::shared_ptr<const CryptoContext> crypto)
    : m_Crypto(std::move(crypto)), m_Ctx(EVP_CIPHER_CTX_new()) {
  if (!m_Ctx) throw CryptoError(OpenSslErrorText("cannot create a cipher context"));
}

DesCbc::~DesCbc() {
  EVP_CIPHER_CTX_free(m_Ctx);
}

void DesCbc::Encrypt(const uint8_t* key, size_t keySize, const uint8_t* data, size_t size, ByteVec& out) {
  Run(true, key, keySize, data, size, out);
}

void DesCbc::Decrypt(const uint8_t* key, size_t keySize, const uint8_t* data, size_t size, ByteVec& out) {
  Run(false, key, keySize, data, size, out);
}

// One body for both directions. Padding adds 1 to 8 bytes, so 0 bytes encrypt to 8, 5 to 8 and 8
// to 16. An empty ciphertext passes the length check but fails at the final step for want of a
// padded block. `data` must not point into `out`, which is resized before the data is read.
void DesCbc::Run(bool encrypt, const uint8_t* key, size_t keySize, const uint8_t* data, size_t size,
                 ByteVec& out) {
  if (keySize != kKeySize) throw CryptoError("DES key must be 8 bytes, got " + std::to_string(keySize));
  if (!encrypt && size % 8 != 0)
    throw CryptoError("DES ciphertext length " + std::to_string(size) + " is not a multiple of 8");
  // EVP lengths are ints; the margin keeps the cast and the sum n1 + n2 in range once padding is
  // added.
  if (size > static_cast<size_t>(INT32_MAX) - 16) throw CryptoError("DES input too long");
  // Key and initialisation vector are the same 8 bytes.
  if (EVP_CipherInit_ex2(m_Ctx, m_Crypto->desCbc(), key, key, encrypt ? 1 : 0, nullptr) != 1)
    throw CryptoError(OpenSslErrorText("DES-CBC init failed"));
  out.resize(size + 8);
  int n1 = 0, n2 = 0;
  if (EVP_CipherUpdate(m_Ctx, out.data(), &n1, data, static_cast<int>(size)) != 1)
    throw CryptoError(OpenSslErrorText(encrypt ? "DES-CBC encryption failed" : "DES-CBC decryption failed"));
  // Decryption holds back the last block until here, where its padding is checked and stripped: 16
  // bytes that carry 13 of text give n1 = 8 and n2 = 5.
  if (EVP_CipherFinal_ex(m_Ctx, out.data() + n1, &n2) != 1)
    throw CryptoError(
        OpenSslErrorText(encrypt ? "DES-CBC encryption failed" : "DES-CBC decryption failed: bad padding"));
  out.resize(static_cast<size_t>(n1 + n2));
}

// ---- RSA ----

RsaKeyPair::RsaKeyPair(std::shared_ptr<const CryptoContext> crypto, EVP_PKEY* key)
    : m_Crypto(std::move(crypto)), m_Key(key) {}
RsaKeyPair::RsaKeyPair(RsaKeyPair&& o) noexcept : m_Crypto(std::move(o.m_Crypto)), m_Key(o.m_Key) {
  o.m_Key = nullptr;
}
RsaKeyPair& RsaKeyPair::operator=(RsaKeyPair&& o) noexcept {
  if (this != &o) {
    // The old key goes before m_Crypto is replaced, since that may drop the last reference to the
    // context the key came from.
    EVP_PKEY_free(m_Key);
    m_Crypto = std::move(o.m_Crypto);
    m_Key = o.m_Key;
    o.m_Key = nullptr;
  }
  return *this;
}
RsaKeyPair::~RsaKeyPair() {
  EVP_PKEY_free(m_Key);
}

RsaKeyPair RsaKeyPair::Generate(std::shared_ptr<const CryptoContext> crypto, int bits, unsigned exponent) {
  ERR_clear_error();
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(crypto->lib(), "RSA", nullptr);
  BIGNUM* e = BN_new();
  EVP_PKEY* key = nullptr;
  // The first failing step skips the rest, so a null ctx or e is never used. The set1 call copies
  // the exponent, which is why e can be freed whatever the outcome.
  bool ok = ctx && e && BN_set_word(e, exponent) == 1 && EVP_PKEY_keygen_init(ctx) == 1 &&
            EVP_PKEY_CTX_set_rsa_keygen_bits(ctx, bits) == 1 &&
            EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx, e) == 1 && EVP_PKEY_generate(ctx, &key) == 1;
  BN_free(e);
  EVP_PKEY_CTX_free(ctx);
  if (!ok) {
    EVP_PKEY_free(key);
    throw CryptoError(OpenSslErrorText("RSA key generation failed"));
  }
  return RsaKeyPair(std::move(crypto), key);
}

namespace {
std::string BioText(BIO* bio) {
  char* data = nullptr;
  // The pointer leads into the BIO's own buffer, so the text is copied out before the caller frees
  // the BIO.
  long n = BIO_get_mem_data(bio, &data);
  return std::string(data, n > 0 ? static_cast<size_t>(n) : 0);
}
}  // namespace

std::string RsaKeyPair::PublicPem() const {
  BIO* bio = BIO_new(BIO_s_mem());
  if (!bio || PEM_write_bio_PUBKEY_ex(bio, m_Key, m_Crypto->lib(), nullptr) != 1) {
    BIO_free(bio);
    throw CryptoError(OpenSslErrorText("PEM encoding of the public key failed"));
  }
  std::string pem = BioText(bio);
  BIO_free(bio);
  return pem;
}

// Two passes: with a null output OpenSSL gives the largest possible size, then the real call
// lowers outSize to the true length. For a 1024-bit key and an 8-byte message, `out` is first 128
// bytes and ends as 8.
ByteVec RsaKeyPair::Decrypt(const uint8_t* data, size_t size) const {
  ERR_clear_error();
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(m_Crypto->lib(), m_Key, nullptr);
  size_t outSize = 0;
  ByteVec out;
  bool ok = ctx && EVP_PKEY_decrypt_init(ctx) == 1 &&
            EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
            EVP_PKEY_decrypt(ctx, nullptr, &outSize, data, size) == 1;
  if (ok) {
    out.resize(outSize);
    ok = EVP_PKEY_decrypt(ctx, out.data(), &outSize, data, size) == 1;
    out.resize(ok ? outSize : 0);
  }
  EVP_PKEY_CTX_free(ctx);
  if (!ok) throw CryptoError(OpenSslErrorText("RSA PKCS#1 v1.5 decryption failed"));
  return out;
}

RsaPublicKey::RsaPublicKey(std::shared_ptr<const CryptoContext> crypto, EVP_PKEY* key)
    : m_Crypto(std::move(crypto)), m_Key(key) {}
RsaPublicKey::RsaPublicKey(RsaPublicKey&& o) noexcept : m_Crypto(std::move(o.m_Crypto)), m_Key(o.m_Key) {
  o.m_Key = nullptr;
}
RsaPublicKey::~RsaPublicKey() {
  EVP_PKEY_free(m_Key);
}

RsaPublicKey RsaPublicKey::FromPem(std::shared_ptr<const CryptoContext> crypto, std::string_view pem) {
  ERR_clear_error();
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  EVP_PKEY* key =
      bio ? PEM_read_bio_PUBKEY_ex(bio, nullptr, nullptr, nullptr, crypto->lib(), nullptr) : nullptr;
  BIO_free(bio);
  if (!key) throw CryptoError(OpenSslErrorText("not a PEM public key"));
  // The same PEM block can carry other kinds of key, such as EC; they are refused here.
  if (!EVP_PKEY_is_a(key, "RSA")) {
    EVP_PKEY_free(key);
    throw CryptoError("the PEM public key is not an RSA key");
  }
  return RsaPublicKey(std::move(crypto), key);
}

int RsaPublicKey::bits() const {
  return EVP_PKEY_get_bits(m_Key);
}

// The same two passes as RsaKeyPair::Decrypt. The padding takes at least 11 bytes, so a 1024-bit
// key accepts at most 128 - 11 = 117 bytes; longer data throws.
ByteVec RsaPublicKey::Encrypt(const uint8_t* data, size_t size) const {
  ERR_clear_error();
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(m_Crypto->lib(), m_Key, nullptr);
  size_t outSize = 0;
  ByteVec out;
  bool ok = ctx && EVP_PKEY_encrypt_init(ctx) == 1 &&
            EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
            EVP_PKEY_encrypt(ctx, nullptr, &outSize, data, size) == 1;
  if (ok) {
    out.resize(outSize);
    ok = EVP_PKEY_encrypt(ctx, out.data(), &outSize, data, size) == 1;
    out.resize(ok ? outSize : 0);
  }
  EVP_PKEY_CTX_free(ctx);
  if (!ok) throw CryptoError(OpenSslErrorText("RSA PKCS#1 v1.5 encryption failed"));
  return out;
}

// ---- digests, random ----

void RandomBytes(uint8_t* out, size_t size) {
  if (RAND_bytes(out, static_cast<int>(size)) != 1)
    throw CryptoError(OpenSslErrorText("no secure random bytes"));
}

// ---- zlib ----

void InflateCapped(const uint8_t* data, size_t size, size_t maxOutput, ByteVec& out) {
  z_stream zs;
  std::memset(&zs, 0, sizeof zs);
  if (inflateInit(&zs) != Z_OK) throw CryptoError("zlib: cannot start inflation");
  out.clear();
  zs.next_in = const_cast<Bytef*>(data);
  zs.avail_in = static_cast<uInt>(size);
  uint8_t chunk[16384];
  int rc = Z_OK;
  // Inflates in 16 KiB steps and checks the total before each append. With maxOutput 20000, a
  // first full chunk of 16384 is kept; a second would make 32768, so it throws and leaves the
  // first in `out`. Bytes after the end of the stream are ignored.
  while (rc != Z_STREAM_END) {
    zs.next_out = chunk;
    zs.avail_out = sizeof chunk;
    rc = inflate(&zs, Z_NO_FLUSH);
    // Empty input makes no progress and comes back as Z_BUF_ERROR, reported as truncated.
    if (rc != Z_OK && rc != Z_STREAM_END) {
      std::string msg =
          zs.msg ? zs.msg : (rc == Z_BUF_ERROR ? "truncated stream" : "error " + std::to_string(rc));
      inflateEnd(&zs);
      throw CryptoError("zlib: " + msg);
    }
    size_t produced = sizeof chunk - zs.avail_out;
    if (out.size() + produced > maxOutput) {
      inflateEnd(&zs);
      throw CryptoError("zlib: inflated message exceeds " + std::to_string(maxOutput) + " bytes");
    }
    out.insert(out.end(), chunk, chunk + produced);
    if (rc == Z_OK && produced == 0 && zs.avail_in == 0) {
      inflateEnd(&zs);
      throw CryptoError("zlib: truncated stream");
    }
  }
  inflateEnd(&zs);
}

ByteVec Deflate(const uint8_t* data, size_t size, int level) {
  // The bound covers data that does not compress at all; compress2 then lowers n to the real
  // length.
  uLongf n = compressBound(static_cast<uLong>(size));
  ByteVec out(n);
  if (compress2(out.data(), &n, data, static_cast<uLong>(size), level) != Z_OK)
    throw CryptoError("zlib: compression failed");
  out.resize(n);
  return out;
}

// ---- hex ----

std::string ToHexLower(const uint8_t* data, size_t size) {
  return ToHex(data, size, HexCase::Lower);
}

ByteVec FromHex(std::string_view hex) {
  ByteVec out;
  out.reserve(hex.size() / 2);
  // Testing i + 1 < size avoids an unsigned wrap on empty text. "4a7" gives the single byte 0x4a;
  // in "4g" the bad digit is reported at position 1, counted from zero.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    int hi = HexDigitValue(hex[i]), lo = HexDigitValue(hex[i + 1]);
    if (hi < 0 || lo < 0)
      throw CryptoError("invalid hexadecimal digit at position " + std::to_string(hi < 0 ? i : i + 1));
    out.push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  return out;
}

}  // namespace shoal::net
