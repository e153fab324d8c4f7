// The session's receive path: frame reassembly over reads of any size, the keyless key exchange,
// DES decryption, the plain marker, capped inflation and the UTF-8 check.
//
// Input: one flag byte, then the stream.
//   bit 0: start with a session key (else the first frames go to the RSA key exchange)
//   bit 1: the stream is records [2-byte length][plaintext]; each plaintext is encrypted with the
//          session key and framed before feeding, so the fuzzer reaches inflation and the text check
//   bits 2-7: read size - 1 (reads of 1 to 64 bytes), scaled up for long inputs
#include <cstddef>
#include <cstdint>
#include <memory>

#include "net/Crypto.h"
#include "net/SessionReceiver.h"
#include "net/Wire.h"

namespace {
struct Fixture {
  std::shared_ptr<shoal::net::CryptoContext> crypto = std::make_shared<shoal::net::CryptoContext>();
  shoal::net::RsaKeyPair pair = shoal::net::RsaKeyPair::Generate(crypto);
  shoal::net::DesCbc des{crypto};
  shoal::net::ByteVec key{'f', 'u', 'z', 'z', 'k', 'e', 'y', '!'};
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Fixture* f = new Fixture();  // made once per process; the key pair is slow to make
  if (size < 1) return 0;
  uint8_t flags = data[0];
  ++data, --size;

  shoal::net::ByteVec stream;
  if (flags & 2) {
    size_t i = 0;
    while (i + 2 <= size) {
      size_t len = std::min<size_t>(data[i] | (data[i + 1] << 8), size - i - 2);
      shoal::net::ByteVec sealed;
      f->des.Encrypt(f->key.data(), f->key.size(), data + i + 2, len, sealed);
      shoal::net::wire::AppendFrame(stream, sealed.data(), sealed.size());
      i += 2 + len;
    }
  } else {
    stream.assign(data, data + size);
  }

  size_t messages = 0;
  shoal::net::SessionReceiver::Events events;
  events.message = [&](std::string text) {
    if (shoal::net::wire::FindInvalidUtf8(text) != std::string::npos) __builtin_trap();
    if (text.size() > shoal::net::wire::kMaxInflatedSize) __builtin_trap();
    ++messages;
  };
  events.key = [&](const shoal::net::ByteVec& k) {
    if (k.size() != 8) __builtin_trap();
  };
  shoal::net::SessionReceiver receiver(f->crypto, &f->pair, events);
  if (flags & 1 || flags & 2) receiver.SetKey(f->key);

  size_t chunk = ((flags >> 2) + 1) * (stream.size() > 4096 ? 64 : 1);
  for (size_t off = 0; off < stream.size(); off += chunk)
    if (!receiver.Feed(stream.data() + off, std::min(chunk, stream.size() - off))) break;
  return 0;
}
