#pragma once
// The opt-in manifest signature: "version.json.sig" beside version.json holds the Ed25519
// signature of version.json's exact bytes as 128 hexadecimal digits. When the build carries a
// public key, a manifest whose signature is missing or wrong is refused like a failed download, so
// a content server (or anyone on the way to it) cannot hand the device scripts of its own.
#include <optional>
#include <string>
#include <string_view>

namespace shoal {

// Checks `signatureText` over `manifest` with the 32-byte public key given as 64 hex digits.
// False with the reason in `error` for a bad key, a malformed signature text or a wrong signature.
bool VerifyManifestSignature(std::string_view publicKeyHex, std::string_view manifest,
                             std::string_view signatureText, std::string* error);

// An Ed25519 private key: a PEM file ("openssl genpkey -algorithm ed25519") or 64 hex digits of the
// 32-byte seed. Signs `manifest` and returns the signature text; the public key goes to
// `publicKeyHex`. Nothing, with the reason in `error`, when the key text is not usable.
std::optional<std::string> SignManifest(std::string_view privateKeyText, std::string_view manifest,
                                        std::string* publicKeyHex, std::string* error);

}  // namespace shoal
