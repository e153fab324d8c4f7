// The session's key exchange as a game server drives it: key frames sealed with the client's real
// public key around plaintexts of any length (the fuzzer's), raw frames among them, then messages
// under whatever key was taken. Promises checked: a key is taken once, only when it is 8 bytes and the
// plaintext of a frame sealed so far, no frame before it yields a message, and every message is UTF-8.
//
// Input: records, each [1 byte: kind][1 byte: length L][L bytes]
//   kind & 3 == 0: a key frame: the L bytes sealed with RSA (PKCS#1 v1.5) under the client's key
//   kind & 3 == 1: a raw frame of the L bytes
//   kind & 3 == 2: a message frame: the L bytes encrypted with the key the fuzzer last sealed
//   kind & 3 == 3: the L bytes fed as they are (a frame split anywhere)
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "net/Crypto.h"
#include "net/SessionReceiver.h"
#include "net/Wire.h"

namespace {
struct Fixture {
  std::shared_ptr<shoal::net::CryptoContext> crypto = std::make_shared<shoal::net::CryptoContext>();
  shoal::net::RsaKeyPair pair = shoal::net::RsaKeyPair::Generate(crypto);
  shoal::net::RsaPublicKey pub = shoal::net::RsaPublicKey::FromPem(crypto, pair.PublicPem());
  shoal::net::DesCbc des{crypto};
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Fixture* f = new Fixture();            // made once per process; the key pair is slow to make
  std::vector<shoal::net::ByteVec> sealedKeys;  // the 8-byte plaintexts sealed so far
  shoal::net::ByteVec lastSealed;
  bool keyed = false;
  shoal::net::SessionReceiver::Events events;
  events.key = [&](const shoal::net::ByteVec& k) {
    if (keyed || k.size() != 8 || std::find(sealedKeys.begin(), sealedKeys.end(), k) == sealedKeys.end())
      __builtin_trap();
    keyed = true;
  };
  events.message = [&](std::string text) {
    if (!keyed || shoal::net::wire::FindInvalidUtf8(text) != std::string::npos) __builtin_trap();
  };
  shoal::net::SessionReceiver receiver(f->crypto, &f->pair, events);

  size_t i = 0;
  bool open = true;
  while (open && i + 2 <= size) {
    uint8_t kind = data[i] & 3;
    size_t len = std::min<size_t>(data[i + 1], size - i - 2);
    const uint8_t* body = data + i + 2;
    i += 2 + len;
    shoal::net::ByteVec frame;
    if (kind == 0) {
      if (len > 117) len = 117;  // what PKCS#1 v1.5 seals under a 1024-bit key
      shoal::net::ByteVec sealed = f->pub.Encrypt(body, len);
      lastSealed.assign(body, body + len);
      if (len == 8) sealedKeys.push_back(lastSealed);
      shoal::net::wire::AppendFrame(frame, sealed.data(), sealed.size());
    } else if (kind == 1) {
      shoal::net::wire::AppendFrame(frame, body, len);
    } else if (kind == 2) {
      if (lastSealed.size() != 8) continue;
      shoal::net::ByteVec cipher;
      f->des.Encrypt(lastSealed.data(), lastSealed.size(), body, len, cipher);
      shoal::net::wire::AppendFrame(frame, cipher.data(), cipher.size());
    } else {
      frame.assign(body, body + len);
    }
    open = receiver.Feed(frame.data(), frame.size());
  }
  return 0;
}
