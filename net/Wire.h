#pragma once
// The game server's wire format: frames of a 2-byte little-endian length and a payload, the client's
// PEM key in the clear, the session key under RSA, then DES-CBC messages that the server may
// compress with zlib (a plaintext starting with the 8 marker bytes is not compressed).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/Utf8.h"

#include "net/Crypto.h"

namespace shoal::net::wire {

// The length field's width bounds an outgoing payload.
constexpr size_t kMaxOutgoingPayload = 65535;
// The receive buffer holds 65535 bytes including the length field.
constexpr size_t kReceiveBufferSize = 65535;
constexpr size_t kMaxIncomingPayload = kReceiveBufferSize - 2;
// Inflated messages beyond this are dropped (a small frame can inflate to gigabytes).
constexpr size_t kMaxInflatedSize = 16u << 20;

// {"Opcode: the start of an uncompressed message.
constexpr uint8_t kPkgHead[8] = {0x7B, 0x22, 0x4F, 0x70, 0x63, 0x6F, 0x64, 0x65};

// Appends length and payload to `out`; false (nothing appended) when the payload is too long.
bool AppendFrame(ByteVec& out, const uint8_t* payload, size_t size);

// Reassembles frames from reads of any size. Reads go straight into its buffer.
class FrameAssembler {
 public:
  FrameAssembler();
  // Where the next read writes, and how much it may write (always at least one byte).
  uint8_t* WritePtr() { return m_Buffer.data() + m_End; }
  size_t WriteSpace() const { return m_Buffer.size() - m_End; }
  void Commit(size_t n) { m_End += n; }
  // Copies bytes in (for tests and the fuzz target); returns how many were taken.
  size_t Feed(const uint8_t* data, size_t size);

  enum class Result { NeedMore, Frame, Oversize };
  // The next complete frame's payload, valid until the next call. Oversize: a declared length that
  // does not fit the receive buffer; the stream cannot be resynchronised after it.
  Result Next(const uint8_t*& payload, size_t& size);
  size_t declaredLength() const { return m_Declared; }
  size_t buffered() const { return m_End - m_Begin; }

 private:
  ByteVec m_Buffer;
  size_t m_Begin = 0, m_End = 0;
  size_t m_Declared = 0;
};

// Encrypts a message text: the ciphertext that a frame carries. Throws CryptoError.
void EncryptMessage(DesCbc& des, const ByteVec& key, std::string_view text, ByteVec& out);

// Decodes a server frame's payload into the message text: decrypt, then inflate unless the
// plaintext begins with the marker, then check UTF-8. Throws CryptoError with the full reason.
// `scratch` buffers are reused between calls.
struct DecodeScratch {
  ByteVec plain, inflated;
};
std::string DecodeMessage(DesCbc& des, const ByteVec& key, const uint8_t* payload, size_t size,
                          DecodeScratch& scratch);

// The server side: the plaintext of a message, optionally compressed, then encrypted.
void EncodeServerMessage(DesCbc& des, const ByteVec& key, std::string_view text, bool compress, ByteVec& out);

// Strict UTF-8 (no overlongs, surrogates or code points above U+10FFFF): the offset of the first bad
// byte, or npos.
using shoal::FindInvalidUtf8;

}  // namespace shoal::net::wire
