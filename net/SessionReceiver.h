#pragma once
// The receive path of one connection, without the socket: frames reassembled from reads of any
// size; while keyless, each frame is tried as the RSA-sealed session key; then each frame is
// decrypted, inflated unless marked plain, and checked as UTF-8. The session's receive thread and
// the fuzz target both drive it.
#include <functional>
#include <memory>
#include <string>

#include "net/Crypto.h"
#include "net/Wire.h"

namespace shoal::net {

class SessionReceiver {
 public:
  struct Events {
    // A session key of 8 bytes arrived; the receiver uses it from the next frame on.
    std::function<void(const ByteVec& key)> key;
    std::function<void(std::string text)> message;
    // A keyless frame that did not yield a usable key; the next one is tried again.
    std::function<void(const std::string& error)> keyError;
    // A message frame of `length` bytes that was dropped.
    std::function<void(size_t length, const std::string& error)> frameError;
    // A declared length beyond the receive buffer; the stream is lost.
    std::function<void(size_t declared)> oversize;
  };
  SessionReceiver(std::shared_ptr<const CryptoContext> crypto, const RsaKeyPair* priKey, Events events);

  uint8_t* WritePtr() { return m_Frames.WritePtr(); }
  size_t WriteSpace() const { return m_Frames.WriteSpace(); }
  // Handles `n` bytes just read into WritePtr(); false once the stream must be closed.
  bool Commit(size_t n);
  // Copies bytes in and handles them (tests, fuzzing).
  bool Feed(const uint8_t* data, size_t size);

  bool keyed() const { return !m_Key.empty(); }
  void SetKey(ByteVec key) { m_Key = std::move(key); }

 private:
  void HandleKeyFrame(const uint8_t* payload, size_t size);
  wire::FrameAssembler m_Frames;
  DesCbc m_Des;
  wire::DecodeScratch m_Scratch;
  const RsaKeyPair* m_PriKey;
  Events m_Events;
  ByteVec m_Key;
  bool m_Lost = false;
};

}  // namespace shoal::net
