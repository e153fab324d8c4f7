/*
 * Cuts a byte stream into length-prefixed frames and converts message texts to and from encrypted
 * payloads. Reads land at m_End and Next consumes from m_Begin, making room again before it asks
 * for more. The message functions leave the length field to AppendFrame and FrameAssembler.
 */
#include "net/Wire.h"

#include <cstring>

namespace shoal::net::wire {

bool AppendFrame(ByteVec& out, const uint8_t* payload, size_t size) {
  if (size > kMaxOutgoingPayload) return false;
  // This may reallocate, so payload must not point into out. A size of 4660 (0x1234) is then
  // written as 0x34, 0x12.
  out.reserve(out.size() + 2 + size);
  out.push_back(static_cast<uint8_t>(size & 0xFF));
  out.push_back(static_cast<uint8_t>(size >> 8));
  out.insert(out.end(), payload, payload + size);
  return true;
}

// Twice the largest frame, so a partial frame always fits behind the data consumed before it.
FrameAssembler::FrameAssembler() : m_Buffer(2 * (kReceiveBufferSize + 1)) {}

size_t FrameAssembler::Feed(const uint8_t* data, size_t size) {
  size_t n = std::min(size, WriteSpace());
  std::memcpy(WritePtr(), data, n);
  Commit(n);
  return n;
}

FrameAssembler::Result FrameAssembler::Next(const uint8_t*& payload, size_t& size) {
  size_t have = m_End - m_Begin;
  if (have >= 2) {
    size_t length = m_Buffer[m_Begin] + 256u * m_Buffer[m_Begin + 1];
    m_Declared = length;
    // Refused as soon as the length field is in, without waiting for the body; 65533 is the
    // largest length accepted.
    if (length > kMaxIncomingPayload) return Result::Oversize;
    if (have >= 2 + length) {
      payload = m_Buffer.data() + m_Begin + 2;
      size = length;
      m_Begin += 2 + length;
      return Result::Frame;
    }
  }
  // Move the partial frame to the front once the space behind it runs short.
  if (m_Begin == m_End) {
    m_Begin = m_End = 0;
  } else if (m_Buffer.size() - m_End < kReceiveBufferSize + 1) {
    // At most 65534 bytes are pending here, so after the move at least 65538 of the buffer's
    // 131072 are free for the next read.
    std::memmove(m_Buffer.data(), m_Buffer.data() + m_Begin, have);
    m_Begin = 0;
    m_End = have;
  }
  return Result::NeedMore;
}

void EncryptMessage(DesCbc& des, const ByteVec& key, std::string_view text, ByteVec& out) {
  des.Encrypt(key.data(), key.size(), reinterpret_cast<const uint8_t*>(text.data()), text.size(), out);
}

std::string DecodeMessage(DesCbc& des, const ByteVec& key, const uint8_t* payload, size_t size,
                          DecodeScratch& scratch) {
  des.Decrypt(key.data(), key.size(), payload, size, scratch.plain);
  const ByteVec& plain = scratch.plain;
  // Compressed plaintexts must reach 8 bytes too, because the memcmp below reads the whole marker.
  if (plain.size() < sizeof kPkgHead)
    throw CryptoError("message of " + std::to_string(plain.size()) +
                      " bytes is shorter than its 8-byte head");
  const ByteVec* message = &plain;
  if (std::memcmp(plain.data(), kPkgHead, sizeof kPkgHead) != 0) {
    InflateCapped(plain.data(), plain.size(), kMaxInflatedSize, scratch.inflated);
    message = &scratch.inflated;
  }
  std::string text(reinterpret_cast<const char*>(message->data()), message->size());
  size_t bad = FindInvalidUtf8(text);
  if (bad != std::string::npos)
    throw CryptoError("message is not valid UTF-8 (byte " + std::to_string(bad) + ")");
  return text;
}

void EncodeServerMessage(DesCbc& des, const ByteVec& key, std::string_view text, bool compress,
                         ByteVec& out) {
  // Uncompressed text must begin with the marker, or DecodeMessage would try to inflate it. A zlib
  // stream cannot be mistaken for marked text: the low four bits of its first byte are 8, those of
  // 0x7B are 11.
  if (!compress) return EncryptMessage(des, key, text, out);
  ByteVec z = Deflate(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  des.Encrypt(key.data(), key.size(), z.data(), z.size(), out);
}

}  // namespace shoal::net::wire
