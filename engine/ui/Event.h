#pragma once
// Listener lists of widgets (a button's onClick, a slider's onValueChanged). Listeners added or
// removed while the event runs take effect from the next Invoke.
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace engine {

template <class... Args>
class Event {
 public:
  using Listener = std::function<void(Args...)>;
  using Id = uint64_t;

  Id AddListener(Listener fn) {
    Id id = ++m_Next;
    m_Listeners.push_back({id, std::move(fn)});
    return id;
  }
  void RemoveListener(Id id) {
    std::erase_if(m_Listeners, [id](const Entry& e) { return e.id == id; });
  }
  void RemoveAllListeners() { m_Listeners.clear(); }
  size_t listenerCount() const { return m_Listeners.size(); }
  void Invoke(Args... args) {
    auto copy = m_Listeners;
    for (auto& e : copy)
      if (e.fn) e.fn(args...);
  }

 private:
  struct Entry {
    Id id;
    Listener fn;
  };
  std::vector<Entry> m_Listeners;
  Id m_Next = 0;
};

}  // namespace engine
