/*
 * Carries texts from pushing threads to taking ones under one mutex, with m_NotEmpty waking takers
 * and m_NotFull waking pushes that wait for room. m_Items and m_Bytes change together under the
 * lock, and m_Count then copies the item count so that Empty can answer without it. Each removal
 * ends in Popped, which refreshes that copy and wakes waiting pushes.
 */
#include "net/MessageQueue.h"

namespace shoal::net {

void MessageQueue::SetLimits(Limits limits) {
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Limits = limits;
  }
  m_NotFull.notify_all();
}

MessageQueue::Limits MessageQueue::limits() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_Limits;
}

// The lock must be held. With maxBytes 100 and 60 bytes queued, adding 50 gives 110 and counts as
// full.
bool MessageQueue::FullLocked(size_t adding) const {
  // An empty queue takes any one message, however long, so a message never waits forever.
  if (m_Items.empty()) return false;
  return m_Items.size() >= m_Limits.maxMessages || m_Bytes + adding > m_Limits.maxBytes;
}

bool MessageQueue::Push(std::string text, const std::function<bool()>& stop,
                        const std::function<void()>& onFull) {
  std::unique_lock<std::mutex> lock(m_Lock);
  if (FullLocked(text.size())) {
    if (onFull) {
      // Unlocked because onFull may call this queue, as the receive loop's does with limits(), and
      // m_Lock is not recursive.
      lock.unlock();
      onFull();
      lock.lock();
    }
    ++m_WaitingForRoom;
    m_NotFull.wait(lock, [&] { return !FullLocked(text.size()) || (stop && stop()); });
    --m_WaitingForRoom;
    // Room wins over a stop: when both hold, the text is still queued.
    if (FullLocked(text.size())) return false;  // stopped
  }
  m_Bytes += text.size();
  m_Items.push_back(std::move(text));
  m_Count.store(m_Items.size(), std::memory_order_release);
  lock.unlock();
  m_NotEmpty.notify_one();
  return true;
}

// Call it after the stop condition has become true.
void MessageQueue::Interrupt() {
  { std::lock_guard<std::mutex> lock(m_Lock); }  // a push between its check and its wait sees the change
  m_NotFull.notify_all();
}

void MessageQueue::Popped() {
  m_Count.store(m_Items.size(), std::memory_order_release);
  // All are woken because waiting texts differ in size: one may fit where another does not.
  if (m_WaitingForRoom) m_NotFull.notify_all();
}

size_t MessageQueue::TakeAll(std::deque<std::string>& out) {
  if (Empty()) return 0;
  std::lock_guard<std::mutex> lock(m_Lock);
  size_t n = m_Items.size();
  if (out.empty()) {
    out.swap(m_Items);
  } else {
    for (auto& t : m_Items) out.push_back(std::move(t));
    m_Items.clear();
  }
  m_Bytes = 0;
  Popped();
  return n;
}

void MessageQueue::PutBack(std::deque<std::string>& items) {
  if (items.empty()) return;
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    // Back to front: items A, B before a queued C go in as B, then A, which gives A, B, C.
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
      m_Bytes += it->size();
      m_Items.push_front(std::move(*it));
    }
    items.clear();
    m_Count.store(m_Items.size(), std::memory_order_release);
  }
  m_NotEmpty.notify_one();
}

std::optional<std::string> MessageQueue::TryPop() {
  if (Empty()) return std::nullopt;
  std::lock_guard<std::mutex> lock(m_Lock);
  // Another taker may have emptied the queue since the unlocked check.
  if (m_Items.empty()) return std::nullopt;
  std::string text = std::move(m_Items.front());
  m_Items.pop_front();
  m_Bytes -= text.size();
  Popped();
  return text;
}

std::optional<std::string> MessageQueue::WaitPop(std::chrono::nanoseconds timeout) {
  std::unique_lock<std::mutex> lock(m_Lock);
  if (!m_NotEmpty.wait_for(lock, timeout, [&] { return !m_Items.empty(); })) return std::nullopt;
  std::string text = std::move(m_Items.front());
  m_Items.pop_front();
  m_Bytes -= text.size();
  Popped();
  return text;
}

bool MessageQueue::WaitNotEmpty(std::chrono::nanoseconds timeout) {
  if (!Empty()) return true;
  std::unique_lock<std::mutex> lock(m_Lock);
  return m_NotEmpty.wait_for(lock, timeout, [&] { return !m_Items.empty(); });
}

size_t MessageQueue::Count() const {
  return m_Count.load(std::memory_order_acquire);
}

size_t MessageQueue::Bytes() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_Bytes;
}

void MessageQueue::Clear() {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_Items.clear();
  m_Bytes = 0;
  Popped();
}

}  // namespace shoal::net
