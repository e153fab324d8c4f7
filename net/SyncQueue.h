#pragma once
// A first-in-first-out queue that the session's threads fill and the main thread drains, one
// operation at a time.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace shoal::net {

template <class T>
class SyncQueue {
 public:
  void Push(T value) {
    {
      std::lock_guard<std::mutex> lock(m_Lock);
      m_Items.push_back(std::move(value));
    }
    m_Ready.notify_one();
  }
  std::optional<T> TryPop() {
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_Items.empty()) return std::nullopt;
    T value = std::move(m_Items.front());
    m_Items.pop_front();
    return value;
  }
  // Waits up to `timeout` for an item (benchmarks and tools that drain as fast as it fills).
  std::optional<T> WaitPop(std::chrono::nanoseconds timeout) {
    std::unique_lock<std::mutex> lock(m_Lock);
    if (!m_Ready.wait_for(lock, timeout, [&] { return !m_Items.empty(); })) return std::nullopt;
    T value = std::move(m_Items.front());
    m_Items.pop_front();
    return value;
  }
  size_t Count() const {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Items.size();
  }
  bool Empty() const { return Count() == 0; }
  void Clear() {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Items.clear();
  }

 private:
  mutable std::mutex m_Lock;
  std::condition_variable m_Ready;
  std::deque<T> m_Items;
};

}  // namespace shoal::net
