#pragma once
// The received messages on their way from the receive thread to the main thread's hand-over.
//
// Bounded: a push waits while the queue holds its most messages or bytes, so a main thread that
// stalls slows the game server down through TCP's own flow control instead of piling the messages up
// in memory; nothing is dropped. A push wakes a thread that waits for messages (no polling), and an
// empty queue is seen without taking the lock, so the frame's hand-over of nothing costs one atomic
// load. The hand-over takes everything queued in one step. Decryption happens before the push, never
// under the queue's lock.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace shoal::net {

class MessageQueue {
 public:
  struct Limits {
    size_t maxMessages = 4096;
    size_t maxBytes = 8u << 20;  // 8 MiB of text
  };

  MessageQueue() = default;
  explicit MessageQueue(Limits limits) : m_Limits(limits) {}
  void SetLimits(Limits limits);
  Limits limits() const;

  // Appends `text`, waiting while the queue is full until there is room or `stop()` holds (checked
  // whenever the queue's state changes and after Interrupt). `onFull` runs once, without the lock,
  // when this push has to wait. False when stopped: the text is not queued.
  bool Push(std::string text, const std::function<bool()>& stop = {},
            const std::function<void()>& onFull = {});
  // Wakes every push waiting for room, so it looks at its stop condition again.
  void Interrupt();

  // Everything queued, oldest first, appended to `out`; returns how many.
  size_t TakeAll(std::deque<std::string>& out);
  // Puts messages taken but not handled back in front of the queue, in their order (they may exceed
  // the limits for a moment).
  void PutBack(std::deque<std::string>& items);
  std::optional<std::string> TryPop();
  // Waits up to `timeout` for a message and takes it (tools and benchmarks that drain as it fills).
  std::optional<std::string> WaitPop(std::chrono::nanoseconds timeout);
  // Waits up to `timeout` until a message is queued, without taking it.
  bool WaitNotEmpty(std::chrono::nanoseconds timeout);

  size_t Count() const;
  size_t Bytes() const;
  bool Empty() const { return m_Count.load(std::memory_order_acquire) == 0; }
  void Clear();

 private:
  bool FullLocked(size_t adding) const;
  void Popped();

  Limits m_Limits;
  mutable std::mutex m_Lock;
  std::condition_variable m_NotEmpty, m_NotFull;
  std::deque<std::string> m_Items;
  size_t m_Bytes = 0;
  std::atomic<size_t> m_Count{0};
  size_t m_WaitingForRoom = 0;
};

}  // namespace shoal::net
