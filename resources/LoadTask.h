#pragma once
// Every load (download, bundle, asset) is a reference-counted LoadTask. It starts with the
// reference of the manager list that holds it; every handle (LoadTaskR) adds one. When only the
// list's reference is left, the manager cancels or unloads the task on a later frame.
#include <coroutine>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "engine/tasks/Task.h"
#include "resources/LoadTypes.h"
#include "resources/Resource.h"

namespace shoal {

class FunctionWrapper;
class TaskListBase;
template <class T>
class TaskList;

using FinishPtr = std::shared_ptr<FunctionWrapper>;

class LoadTask : public std::enable_shared_from_this<LoadTask> {
 public:
  LoadTask(std::string path, LoadSource source, ResourceType resourceType);
  virtual ~LoadTask();
  LoadTask(const LoadTask&) = delete;
  LoadTask& operator=(const LoadTask&) = delete;

  Resource resource;
  ResourceType resourceType;
  const std::string& path() const { return m_Path; }
  LoadSource source;
  std::unique_ptr<std::vector<FinishPtr>> onFinishs;  // made on the first AddFinish
  int refCount = 1;

  virtual float progress() const = 0;
  virtual const std::string& error() const = 0;
  virtual bool isDone() const = 0;
  virtual void Update() {}
  virtual void OnFinish() { CallFunish(); }
  virtual void Destroy();

  // Runs the callbacks in registration order, each announced as LoadTaskR::current, then empties
  // the list. A callback that throws stops the rest and leaves the list as it is.
  void CallFunish();
  void AddFinish(const FinishPtr& onFinish);
  // Clears the wrapper first, so that a delayed call already scheduled cannot fire.
  bool RemoveFinish(const FinishPtr& onFinish);
  void ClearFinish() {}

  void Retain() { ++refCount; }
  void Release();
  void Release(bool force);

  // A requested Auto matches any task not from Server; other sources only the same one. Paths
  // compare ignoring letter case and slash direction.
  bool PathEquals(const std::string& path, LoadSource source) const;
  static bool SourceMatches(LoadSource requested, LoadSource task) {
    return requested == LoadSource::Auto ? task != LoadSource::Server : requested == task;
  }
  const std::string& pathKey() const { return m_Key; }

 protected:
  void SetPath(std::string path);

 private:
  template <class T>
  friend class TaskList;
  std::string m_Path;
  std::string m_Key;  // PathKey(m_Path)
  // Membership of one manager list.
  TaskListBase* m_List = nullptr;
  uint64_t m_Seq = 0;
  std::list<std::shared_ptr<LoadTask>>::iterator m_Pos{};
};

using LoadTaskPtr = std::shared_ptr<LoadTask>;

class LoadTaskR;
using LoadTaskRPtr = std::shared_ptr<LoadTaskR>;

// A caller's handle on a task: one reference and one callback. Given back with Unload(); dropping
// a handle without Unload keeps its reference (and the task) alive.
class LoadTaskR {
 public:
  LoadTaskR(LoadTaskPtr task, FinishPtr onFinish, bool retain = true);
  static LoadTaskRPtr Make(LoadTaskPtr task, FinishPtr onFinish, bool retain = true) {
    return std::make_shared<LoadTaskR>(std::move(task), std::move(onFinish), retain);
  }

  LoadTaskPtr task;
  FinishPtr m_OnFinish;

  std::string path() const { return task ? task->path() : std::string(); }
  LoadSource source() const { return task ? task->source : LoadSource::Auto; }
  float progress() const { return task ? task->progress() : 0.0f; }
  std::string error() const { return task ? task->error() : std::string(); }
  bool isDone() const { return task ? task->isDone() : false; }
  Resource resource() const { return task ? task->resource : Resource(); }

  void Unload();

  // The task and callback of the completion in progress (nothing registered or retained).
  static LoadTaskRPtr current();

  // A stepwise task that awaits a handle resumes once its task is done (also when it failed).
  struct Awaiter {
    LoadTaskPtr task;
    bool await_ready() const noexcept { return !task || task->isDone(); }
    void await_suspend(engine::Task::Handle h) const;
    void await_resume() const noexcept {}
  };
  Awaiter operator co_await() const noexcept { return Awaiter{task}; }
};

// Per-app state of the tasks: the completion in progress.
struct LoadTaskStatics {
  LoadTaskPtr currentTask;
  FinishPtr currentWrapper;
};

}  // namespace shoal
