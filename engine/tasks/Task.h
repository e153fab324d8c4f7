#pragma once
// Stepwise tasks: C++20 coroutines resumed by the frame loop on the main thread.
//
//   Task Countdown(Text* label) {
//     for (int n = 3; n > 0; --n) { label->text = std::to_string(n); co_await WaitForSeconds(1); }
//   }
//   component->StartCoroutine(Countdown(label));
//
// A task awaits the next frame, the next physics step, the end of the frame, seconds of game or
// real time, a condition, another task (run inline as a child) or a running task's handle.
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "engine/core/Object.h"

namespace engine {

class TaskScheduler;
struct TaskPromise;

enum class WaitKind : uint8_t { None, NextFrame, FixedUpdate, EndOfFrame, Seconds, RealSeconds, Condition };

// Shared by the chain of coroutines of one started task.
struct TaskState {
  TaskScheduler* scheduler = nullptr;
  std::coroutine_handle<> leaf;  // innermost suspended coroutine: the one to resume
  WaitKind wait = WaitKind::None;
  int64_t stamp = 0;   // frame or physics-step count when the wait began
  double until = 0;    // time at which a seconds wait is over
  std::function<bool()> condition;
  bool hasOwner = false;
  Ref<Object> owner;  // the component whose task it is
  bool done = false;
  bool stopped = false;
  std::exception_ptr error;
};

class Task {
 public:
  using promise_type = TaskPromise;
  using Handle = std::coroutine_handle<TaskPromise>;

  Task() = default;
  explicit Task(Handle h) : m_Handle(h) {}
  Task(Task&& other) noexcept : m_Handle(std::exchange(other.m_Handle, {})) {}
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      Reset();
      m_Handle = std::exchange(other.m_Handle, {});
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { Reset(); }

  bool valid() const { return static_cast<bool>(m_Handle); }
  Handle handle() const { return m_Handle; }

  // Awaiting a task runs it inline as a child: the awaiting task resumes right after it ends.
  struct ChildAwaiter {
    Handle child;
    bool await_ready() const noexcept { return !child || child.done(); }
    std::coroutine_handle<> await_suspend(Handle parent) noexcept;
    void await_resume();
  };
  ChildAwaiter operator co_await() && noexcept { return ChildAwaiter{m_Handle}; }

 private:
  void Reset() {
    if (m_Handle) m_Handle.destroy();
    m_Handle = {};
  }
  Handle m_Handle;
};

struct TaskPromise {
  TaskState* state = nullptr;
  std::coroutine_handle<> continuation;
  std::exception_ptr error;

  Task get_return_object() noexcept { return Task(Task::Handle::from_promise(*this)); }
  std::suspend_always initial_suspend() noexcept { return {}; }
  struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(Task::Handle h) noexcept;
    void await_resume() noexcept {}
  };
  FinalAwaiter final_suspend() noexcept { return {}; }
  void return_void() noexcept {}
  void unhandled_exception() noexcept { error = std::current_exception(); }
};

// The handle of a started task.
class TaskHandle {
 public:
  TaskHandle() = default;
  explicit TaskHandle(std::shared_ptr<TaskState> s) : m_State(std::move(s)) {}
  bool IsValid() const { return static_cast<bool>(m_State); }
  // Ended normally, failed, or was stopped.
  bool IsDone() const { return !m_State || m_State->done || m_State->stopped; }
  bool IsStopped() const { return m_State && m_State->stopped; }
  void Stop() {
    if (m_State) m_State->stopped = true;
  }
  const std::shared_ptr<TaskState>& state() const { return m_State; }

  // Awaiting a handle waits until that task is done.
  struct Awaiter {
    std::shared_ptr<TaskState> target;
    bool await_ready() const noexcept { return !target || target->done || target->stopped; }
    void await_suspend(Task::Handle h) noexcept;
    void await_resume() const noexcept {}
  };
  Awaiter operator co_await() const noexcept { return Awaiter{m_State}; }

 private:
  std::shared_ptr<TaskState> m_State;
};

namespace detail {
void SuspendOn(Task::Handle h, WaitKind kind, double seconds = 0, std::function<bool()> condition = {});
}

// Resumes in the next frame (after Update).
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::Handle h) const { detail::SuspendOn(h, WaitKind::NextFrame); }
  void await_resume() const noexcept {}
};
// Resumes after the next physics step.
struct WaitForFixedUpdate {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::Handle h) const { detail::SuspendOn(h, WaitKind::FixedUpdate); }
  void await_resume() const noexcept {}
};
// Resumes after this frame's drawing.
struct WaitForEndOfFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::Handle h) const { detail::SuspendOn(h, WaitKind::EndOfFrame); }
  void await_resume() const noexcept {}
};
// Resumes in the first frame at least `seconds` of game time later.
struct WaitForSeconds {
  double seconds;
  explicit WaitForSeconds(double s) : seconds(s) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::Handle h) const { detail::SuspendOn(h, WaitKind::Seconds, seconds); }
  void await_resume() const noexcept {}
};
// Resumes in the first frame at least `seconds` of real time later.
struct WaitForSecondsRealtime {
  double seconds;
  explicit WaitForSecondsRealtime(double s) : seconds(s) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::Handle h) const { detail::SuspendOn(h, WaitKind::RealSeconds, seconds); }
  void await_resume() const noexcept {}
};
// Resumes in the first frame (checked after Update) in which the condition holds.
struct WaitUntil {
  std::function<bool()> condition;
  explicit WaitUntil(std::function<bool()> c) : condition(std::move(c)) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::Handle h) { detail::SuspendOn(h, WaitKind::Condition, 0, std::move(condition)); }
  void await_resume() const noexcept {}
};
struct WaitWhile {
  std::function<bool()> condition;
  explicit WaitWhile(std::function<bool()> c) : condition(std::move(c)) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::Handle h) {
    detail::SuspendOn(h, WaitKind::Condition, 0, [c = std::move(condition)] { return !c(); });
  }
  void await_resume() const noexcept {}
};

}  // namespace engine
