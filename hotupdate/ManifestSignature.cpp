/*
 * Checks and creates Ed25519 signatures over the manifest text, with keys and signatures carried
 * as hexadecimal text. Both directions work on the exact bytes of the manifest, so a changed blank
 * or line ending breaks the match. SignManifest returns the 128 digits that
 * VerifyManifestSignature expects, along with the 64-digit public key if the caller asks for it.
 * Failures come back as a false or empty result with a reason in `error`, which may be null.
 */
#include "hotupdate/ManifestSignature.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>
#include <vector>

#include "core/Digest.h"

namespace shoal {

namespace {

// These deleters let unique_ptr free the OpenSSL objects on every early return below.
struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};
struct BioFree {
  void operator()(BIO* p) const { BIO_free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\n' || s.front() == '\r' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\r' || s.back() == '\t'))
    s.remove_suffix(1);
  return s;
}

// Exactly `bytes` bytes as hexadecimal digits, blanks around them allowed.
std::optional<std::vector<uint8_t>> FromHex(std::string_view hex, size_t bytes) {
  hex = Trim(hex);
  // Two digits stand for one byte, so a 32-byte key needs 64 digits and a 64-byte signature 128.
  if (hex.size() != bytes * 2) return std::nullopt;
  // The qualifier is needed: inside this unnamed namespace the plain name finds the two-argument
  // function itself.
  return shoal::FromHex(hex);
}


bool Fail(std::string* error, const char* text) {
  if (error) *error = text;
  return false;
}

}  // namespace

bool VerifyManifestSignature(std::string_view publicKeyHex, std::string_view manifest,
                             std::string_view signatureText, std::string* error) {
  auto key = FromHex(publicKeyHex, 32);
  if (!key) return Fail(error, "the manifest public key is not 64 hexadecimal digits");
  auto sig = FromHex(signatureText, 64);
  if (!sig) return Fail(error, "version.json.sig is not 128 hexadecimal digits");
  Pkey pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key->data(), key->size()));
  if (!pkey) return Fail(error, "the manifest public key is not an Ed25519 key");
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  // The digest argument stays null because Ed25519 does its own hashing; OpenSSL rejects a
  // separate digest for it.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
    return Fail(error, "cannot set up the Ed25519 check");
  int ok = EVP_DigestVerify(ctx.get(), sig->data(), sig->size(),
                            reinterpret_cast<const unsigned char*>(manifest.data()), manifest.size());
  // Only 1 means a match. OpenSSL returns 0 or a negative value otherwise, so testing for non-zero
  // would accept errors.
  if (ok != 1) return Fail(error, "the signature of version.json does not match");
  return true;
}

std::optional<std::string> SignManifest(std::string_view privateKeyText, std::string_view manifest,
                                        std::string* publicKeyHex, std::string* error) {
  Pkey pkey;
  if (privateKeyText.find("-----BEGIN") != std::string_view::npos) {
    // The buffer is read in place, not copied, so privateKeyText must stay valid while `bio` is in
    // use.
    std::unique_ptr<BIO, BioFree> bio(
        BIO_new_mem_buf(privateKeyText.data(), static_cast<int>(privateKeyText.size())));
    pkey.reset(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    // PEM can hold other key types, such as RSA, so the type is checked after loading.
    if (!pkey || EVP_PKEY_get_id(pkey.get()) != EVP_PKEY_ED25519) {
      Fail(error, "the key file is not an Ed25519 private key in PEM form");
      return std::nullopt;
    }
  } else {
    auto seed = FromHex(privateKeyText, 32);
    if (!seed) {
      Fail(error, "the key file is neither PEM nor 64 hexadecimal digits of an Ed25519 seed");
      return std::nullopt;
    }
    pkey.reset(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed->data(), seed->size()));
    if (!pkey) {
      Fail(error, "the seed is not a usable Ed25519 key");
      return std::nullopt;
    }
  }
  unsigned char pub[32];
  size_t pubLen = sizeof pub;
  // pubLen goes in as the buffer's size and comes back as the key's length.
  if (EVP_PKEY_get_raw_public_key(pkey.get(), pub, &pubLen) != 1 || pubLen != 32) {
    Fail(error, "cannot derive the public key");
    return std::nullopt;
  }
  if (publicKeyHex) *publicKeyHex = ToHex(pub, pubLen, HexCase::Lower);
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  unsigned char sig[64];
  // Must hold the buffer's size before signing; the call then sets it to the length written.
  size_t sigLen = sizeof sig;
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1 ||
      EVP_DigestSign(ctx.get(), sig, &sigLen, reinterpret_cast<const unsigned char*>(manifest.data()),
                     manifest.size()) != 1) {
    Fail(error, "signing failed");
    return std::nullopt;
  }
  return ToHex(sig, sigLen, HexCase::Lower);
}

}  // namespace shoal
