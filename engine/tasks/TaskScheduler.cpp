/*
 * Keeps coroutines suspended until what they wait for has come, then resumes them. Start pairs a
 * root coroutine with a TaskState and runs it to its first wait, where SuspendOn notes the
 * innermost coroutine and what it waits for. The frame passes share RunWhere, which resumes the
 * entries that are due and then sweeps. Stopping only sets a flag; Sweep destroys the frames once
 * no resume is in progress.
 */
#include "engine/tasks/TaskScheduler.h"

#include <algorithm>

#include "engine/core/Log.h"

namespace engine {

namespace detail {

void SuspendOn(Task::Handle h, WaitKind kind, double seconds, std::function<bool()> condition) {
  TaskState* s = h.promise().state;
  if (!s) return;  // a task that was never started cannot wait
  s->leaf = h;
  s->wait = kind;
  s->condition = std::move(condition);
  const Time& t = s->scheduler->time();
  switch (kind) {
    case WaitKind::FixedUpdate: s->stamp = t.fixedStepCount; break;
    // Begun in frame 10 the stamp is 10, so that frame's pass ends the wait; begun inside the pass
    // it is 11, which leaves it for the next frame.
    case WaitKind::EndOfFrame: s->stamp = t.frameCount + (s->scheduler->inEndOfFrame() ? 1 : 0); break;
    default: s->stamp = t.frameCount; break;
  }
  if (kind == WaitKind::Seconds) s->until = t.time + seconds;
  if (kind == WaitKind::RealSeconds) s->until = t.realtimeSinceStartup + seconds;
}

}  // namespace detail

// The child shares the root's state, so a wait inside it makes the child the leaf to resume.
// Returning its handle runs it at once.
std::coroutine_handle<> Task::ChildAwaiter::await_suspend(Handle parent) noexcept {
  child.promise().state = parent.promise().state;
  child.promise().continuation = parent;
  return child;
}

void Task::ChildAwaiter::await_resume() {
  // A child's failure surfaces at the parent's co_await, where the parent can catch it.
  if (child && child.promise().error) std::rethrow_exception(child.promise().error);
}

std::coroutine_handle<> TaskPromise::FinalAwaiter::await_suspend(Task::Handle h) noexcept {
  TaskPromise& p = h.promise();
  if (p.continuation) return p.continuation;
  if (p.state) {
    p.state->done = true;
    p.state->error = p.error;
  }
  return std::noop_coroutine();
}

void TaskHandle::Awaiter::await_suspend(Task::Handle h) noexcept {
  std::shared_ptr<TaskState> t = target;
  detail::SuspendOn(h, WaitKind::Condition, 0, [t] { return t->done || t->stopped; });
  // A finished task is noticed on the next frame, like any condition.
}

TaskScheduler::~TaskScheduler() { StopAll(); m_Entries.clear(); }

TaskHandle TaskScheduler::Start(Task task, Object* owner) {
  auto state = std::make_shared<TaskState>();
  if (!task.valid()) {
    state->done = true;
    return TaskHandle(state);
  }
  state->scheduler = this;
  // An empty owner reference could mean none was given or it was destroyed; Dead needs this flag
  // to tell.
  state->hasOwner = owner != nullptr;
  state->owner = owner;
  state->leaf = task.handle();
  task.handle().promise().state = state.get();
  m_Entries.push_back(Entry{std::move(task), state});
  Resume(state);
  Sweep();
  return TaskHandle(state);
}

bool TaskScheduler::Dead(const TaskState& s) const {
  return s.done || s.stopped || (s.hasOwner && !s.owner);
}

void TaskScheduler::Resume(const std::shared_ptr<TaskState>& state) {
  std::coroutine_handle<> leaf = state->leaf;
  // Cleared before resuming, because the coroutine records its next wait in these same fields
  // before resume returns.
  state->wait = WaitKind::None;
  state->condition = nullptr;
  ++m_Running;
  leaf.resume();
  --m_Running;
  if (state->done && state->error) {
    try {
      std::rethrow_exception(state->error);
    } catch (const std::exception& e) {
      m_Log.Error(std::string("task failed: ") + e.what());
    } catch (...) {
      m_Log.Error("task failed with an unknown error");
    }
  }
}

template <class Due>
void TaskScheduler::RunWhere(Due&& due) {
  // Entries started while this pass runs are looked at in the next pass.
  size_t n = m_Entries.size();
  for (size_t i = 0; i < n && i < m_Entries.size(); ++i) {
    // Copies the pointer rather than referring to the entry: a resumed task may start others, and
    // push_back can move the entries.
    std::shared_ptr<TaskState> s = m_Entries[i].state;
    if (Dead(*s)) continue;
    if (due(*s)) Resume(s);
  }
  Sweep();
}

void TaskScheduler::RunFixedStep() {
  RunWhere([&](const TaskState& s) {
    return s.wait == WaitKind::FixedUpdate && m_Time.fixedStepCount > s.stamp;
  });
}

void TaskScheduler::RunFrame() {
  // Absorbs rounding in summed times: ten steps of 0.1 give 0.9999999999999999, which would miss a
  // one-second deadline by a frame.
  constexpr double kEpsilon = 1e-9;
  RunWhere([&](const TaskState& s) {
    if (m_Time.frameCount <= s.stamp) return false;
    switch (s.wait) {
      case WaitKind::NextFrame: return true;
      case WaitKind::Seconds: return m_Time.time + kEpsilon >= s.until;
      case WaitKind::RealSeconds: return m_Time.realtimeSinceStartup + kEpsilon >= s.until;
      case WaitKind::Condition: return !s.condition || s.condition();
      default: return false;
    }
  });
}

void TaskScheduler::RunEndOfFrame() {
  m_InEndOfFrame = true;
  RunWhere([&](const TaskState& s) { return s.wait == WaitKind::EndOfFrame && m_Time.frameCount >= s.stamp; });
  m_InEndOfFrame = false;
}

void TaskScheduler::StopOwnedBy(const Object* owner) {
  for (auto& e : m_Entries)
    if (e.state->hasOwner && (e.state->owner.get() == owner || !e.state->owner)) e.state->stopped = true;
  Sweep();
}

void TaskScheduler::StopAll() {
  for (auto& e : m_Entries) e.state->stopped = true;
  Sweep();
}

void TaskScheduler::Sweep() {
  if (m_Running > 0) return;  // never destroy a coroutine frame that is executing
  // Destroying a frame can run destructors that start or stop tasks; move the dead out first.
  std::vector<Entry> dead;
  // Stable, so the surviving tasks go on being resumed in the order they were started.
  auto it = std::stable_partition(m_Entries.begin(), m_Entries.end(),
                                  [&](const Entry& e) { return !Dead(*e.state); });
  for (auto d = it; d != m_Entries.end(); ++d) {
    // Handles look only at done and stopped, so a task whose owner was destroyed must be marked
    // here for them to see it end.
    if (!d->state->done) d->state->stopped = true;
    dead.push_back(std::move(*d));
  }
  m_Entries.erase(it, m_Entries.end());
  dead.clear();
}

size_t TaskScheduler::runningCount() const {
  return std::count_if(m_Entries.begin(), m_Entries.end(), [&](const Entry& e) { return !Dead(*e.state); });
}

}  // namespace engine
