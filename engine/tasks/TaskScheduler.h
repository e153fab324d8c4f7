#pragma once
// Runs the started tasks of one app at their points in the frame.
#include <memory>
#include <vector>

#include "engine/core/Time.h"
#include "engine/tasks/Task.h"

namespace engine {

class Log;

class TaskScheduler {
 public:
  TaskScheduler(const Time& time, Log& log) : m_Time(time), m_Log(log) {}
  ~TaskScheduler();

  // Runs the task at once until its first wait; `owner` (optional) stops it when destroyed.
  TaskHandle Start(Task task, Object* owner = nullptr);
  void StopOwnedBy(const Object* owner);
  void StopAll();

  // Frame points (called by App).
  void RunFixedStep();   // after FixedUpdate
  void RunFrame();       // after Update: next frame, seconds, real seconds, conditions
  void RunEndOfFrame();  // after drawing

  size_t runningCount() const;
  const Time& time() const { return m_Time; }
  bool inEndOfFrame() const { return m_InEndOfFrame; }

 private:
  struct Entry {
    Task root;
    std::shared_ptr<TaskState> state;
  };
  template <class Due>
  void RunWhere(Due&& due);
  void Resume(const std::shared_ptr<TaskState>& state);
  void Sweep();
  bool Dead(const TaskState& s) const;

  const Time& m_Time;
  Log& m_Log;
  std::vector<Entry> m_Entries;
  bool m_InEndOfFrame = false;
  int m_Running = 0;  // nesting depth of resumes; sweeping waits until it is 0
};

}  // namespace engine
