#pragma once
// An ordered list of load tasks (order of arrival) indexed by normalised path, so that "first task
// in list order whose path matches" costs the same with ten thousand tasks as with ten. Tasks whose
// reference count falls to 1 or below are remembered as idle candidates, so that sweeps visit only
// those instead of walking the whole list.
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace shoal {

class LoadTask;

// Lower case, backslashes as slashes: two paths are equal for every task lookup when their keys are.
std::string PathKey(std::string_view path);

template <class T, class = void>
struct HasSubKey : std::false_type {};
template <class T>
struct HasSubKey<T, std::void_t<decltype(std::declval<const T&>().subKey())>> : std::true_type {};

class TaskListBase {
 public:
  virtual ~TaskListBase() = default;

 protected:
  friend class LoadTask;
  // A member's reference count fell to 1 or below.
  virtual void OnIdle(LoadTask* task) = 0;
};

template <class T>
class TaskList final : public TaskListBase {
 public:
  using Ptr = std::shared_ptr<T>;

  TaskList() = default;
  TaskList(const TaskList&) = delete;
  TaskList& operator=(const TaskList&) = delete;
  ~TaskList() override { Clear(); }

  size_t size() const { return m_Items.size(); }
  uint64_t SeqOf(const T* task) const { return task->m_Seq; }
  bool empty() const { return m_Items.empty(); }
  T* front() const { return m_Items.empty() ? nullptr : static_cast<T*>(m_Items.front().get()); }
  bool Contains(const T* task) const { return task && task->m_List == this; }

  void Append(Ptr task) {
    T* raw = task.get();
    raw->m_List = this;
    raw->m_Seq = ++m_LastSeq;
    raw->m_Pos = m_Items.insert(m_Items.end(), task);
    Bucket& bucket = m_Index[raw->m_Key];
    bucket.all.emplace(raw->m_Seq, raw);
    if constexpr (HasSubKey<T>::value) bucket.bySubKey[raw->subKey()].emplace(raw->m_Seq, raw);
    if (raw->refCount <= 1) OnIdle(raw);
  }

  // Takes the task out of the list; the caller keeps what it needs of it.
  Ptr Remove(T* task) {
    if (!Contains(task)) return nullptr;
    Ptr keep = std::static_pointer_cast<T>(*task->m_Pos);
    m_Items.erase(task->m_Pos);
    auto bucket = m_Index.find(task->m_Key);
    if (bucket != m_Index.end()) {
      bucket->second.all.erase(task->m_Seq);
      if constexpr (HasSubKey<T>::value) {
        auto sub = bucket->second.bySubKey.find(task->subKey());
        if (sub != bucket->second.bySubKey.end()) {
          sub->second.erase(task->m_Seq);
          if (sub->second.empty()) bucket->second.bySubKey.erase(sub);
        }
      }
      if (bucket->second.all.empty()) m_Index.erase(bucket);
    }
    m_Idle.erase(task->m_Seq);
    task->m_List = nullptr;
    task->m_Pos = {};
    return keep;
  }

  // The first task in list order with this path key for which `match` holds.
  template <class Match>
  T* Find(const std::string& key, Match&& match) const {
    auto bucket = m_Index.find(key);
    if (bucket == m_Index.end()) return nullptr;
    for (auto& [seq, t] : bucket->second.all)
      if (match(*t)) return t;
    return nullptr;
  }

  // Lists whose tasks carry a second key (an asset's name): the first task in list order with this
  // path key whose second key is `subKey` or empty and for which `match` holds. An empty `subKey`
  // matches every task of the path.
  template <class Match>
  T* FindWithSubKey(const std::string& key, const std::string& subKey, Match&& match) const {
    static_assert(HasSubKey<T>::value);
    if (subKey.empty()) return Find(key, match);
    auto bucket = m_Index.find(key);
    if (bucket == m_Index.end()) return nullptr;
    auto firstIn = [&](const std::string& k) -> T* {
      auto sub = bucket->second.bySubKey.find(k);
      if (sub == bucket->second.bySubKey.end()) return nullptr;
      for (auto& [seq, t] : sub->second)
        if (match(*t)) return t;
      return nullptr;
    };
    T* named = firstIn(subKey);
    T* unnamed = firstIn(std::string());
    if (!named) return unnamed;
    if (!unnamed) return named;
    return named->m_Seq < unnamed->m_Seq ? named : unnamed;
  }

  template <class F>
  void ForEach(F&& f) const {
    for (auto& p : m_Items) f(static_cast<T*>(p.get()));
  }

  // Every task, from the last to the first (a snapshot: the visit may change the list).
  std::vector<Ptr> SnapshotFromEnd() const {
    std::vector<Ptr> out;
    out.reserve(m_Items.size());
    for (auto it = m_Items.rbegin(); it != m_Items.rend(); ++it)
      out.push_back(std::static_pointer_cast<T>(*it));
    return out;
  }
  std::vector<Ptr> Snapshot() const {
    std::vector<Ptr> out;
    out.reserve(m_Items.size());
    for (auto& p : m_Items) out.push_back(std::static_pointer_cast<T>(p));
    return out;
  }

  // Visits the idle candidates from the last in list order to the first, the way a walk from the end
  // of the list would meet them; candidates that become idle during the visit are met when they lie
  // before the one being visited. `visit` returns false to keep a candidate for a later visit.
  template <class Visit>
  void VisitIdleFromEnd(Visit&& visit) {
    uint64_t cursor = UINT64_MAX;
    std::vector<T*> kept;
    while (!m_Idle.empty()) {
      auto it = m_Idle.lower_bound(cursor);
      if (it == m_Idle.begin()) break;
      --it;
      cursor = it->first;
      T* task = it->second;
      m_Idle.erase(it);
      if (!visit(task)) kept.push_back(task);
    }
    for (T* t : kept)
      if (Contains(t)) m_Idle.emplace(t->m_Seq, t);
  }
  size_t idleCount() const { return m_Idle.size(); }

  // Replaces the idle bookkeeping by a hook of the list's owner (or by nothing, for lists that are
  // walked whole anyway).
  void SetIdleHook(std::function<void(T*)> hook) {
    m_IdleHook = std::move(hook);
    m_TrackIdle = false;
  }
  void DisableIdleTracking() { m_TrackIdle = false; }

  void Clear() {
    while (!m_Items.empty()) Remove(front());
  }

 protected:
  void OnIdle(LoadTask* task) override {
    T* t = static_cast<T*>(task);
    if (m_TrackIdle) m_Idle.emplace(t->m_Seq, t);
    if (m_IdleHook) m_IdleHook(t);
  }

 private:
  std::list<std::shared_ptr<LoadTask>> m_Items;
  struct Bucket {
    std::map<uint64_t, T*> all;  // by position in the list
    std::unordered_map<std::string, std::map<uint64_t, T*>> bySubKey;
  };
  std::unordered_map<std::string, Bucket> m_Index;
  std::map<uint64_t, T*> m_Idle;
  uint64_t m_LastSeq = 0;
  bool m_TrackIdle = true;
  std::function<void(T*)> m_IdleHook;
};

}  // namespace shoal
