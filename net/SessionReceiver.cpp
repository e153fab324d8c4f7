/*
 * Turns committed bytes into events. Feed copies input into the assembler's buffer, and Commit
 * drains the complete frames in it: they go to HandleKeyFrame until a key is set, then through
 * wire::DecodeMessage to the message event. An oversize length sets m_Lost for good, after which
 * Feed and Commit return false.
 */
#include "net/SessionReceiver.h"

#include <cstring>

namespace shoal::net {

SessionReceiver::SessionReceiver(std::shared_ptr<const CryptoContext> crypto, const RsaKeyPair* priKey,
                                 Events events)
    : m_Des(std::move(crypto)), m_PriKey(priKey), m_Events(std::move(events)) {}

bool SessionReceiver::Feed(const uint8_t* data, size_t size) {
  while (size > 0 && !m_Lost) {
    size_t n = std::min(size, WriteSpace());
    std::memcpy(WritePtr(), data, n);
    if (!Commit(n)) return false;
    data += n;
    size -= n;
  }
  return !m_Lost;
}

bool SessionReceiver::Commit(size_t n) {
  if (m_Lost) return false;
  m_Frames.Commit(n);
  const uint8_t* payload;
  size_t size;
  for (;;) {
    auto r = m_Frames.Next(payload, size);
    if (r == wire::FrameAssembler::Result::NeedMore) return true;
    if (r == wire::FrameAssembler::Result::Oversize) {
      m_Lost = true;
      if (m_Events.oversize) m_Events.oversize(m_Frames.declaredLength());
      return false;
    }
    // Tested again for each frame, so one read may carry the key frame and the first messages
    // behind it.
    if (!keyed()) {
      HandleKeyFrame(payload, size);
      continue;
    }
    // Next has already stepped over this frame, so a failed decode costs one message and the loop
    // goes on at the next length field.
    try {
      std::string text = wire::DecodeMessage(m_Des, m_Key, payload, size, m_Scratch);
      if (m_Events.message) m_Events.message(std::move(text));
    } catch (const std::exception& e) {
      if (m_Events.frameError) m_Events.frameError(size, e.what());
    }
  }
}

void SessionReceiver::HandleKeyFrame(const uint8_t* payload, size_t size) {
  ByteVec plain;
  try {
    if (!m_PriKey) throw CryptoError("no private key");
    plain = m_PriKey->Decrypt(payload, size);
  } catch (const std::exception& e) {
    if (m_Events.keyError) m_Events.keyError(e.what());
    return;
  }
  if (plain.size() != DesCbc::kKeySize) {
    // The bytes themselves are never reported.
    if (m_Events.keyError)
      m_Events.keyError("session key of " + std::to_string(plain.size()) + " bytes refused (DES needs 8)");
    return;
  }
  m_Key = std::move(plain);
  if (m_Events.key) m_Events.key(m_Key);
}

}  // namespace shoal::net
