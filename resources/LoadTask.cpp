/*
 * Counts the users of a load, keeps their callbacks and tells the owning list when a task falls
 * idle. A retaining LoadTaskR registers its callback and adds a reference, and Unload takes both
 * back. Completion goes through CallFunish, which publishes the running task and wrapper in
 * per-app state, where LoadTaskR::current reads them.
 */
#include "resources/LoadTask.h"

#include <algorithm>

#include "engine/core/App.h"
#include "resources/FinishCall.h"
#include "resources/LoadManager.h"
#include "resources/TaskList.h"

namespace shoal {

// Only ASCII capitals and backslashes change, so UTF-8 bytes in a name survive: "UI\Shop.AB" gives
// "ui/shop.ab".
std::string PathKey(std::string_view path) {
  std::string key(path);
  for (char& c : key) {
    if (c == '\\')
      c = '/';
    else if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

namespace {
LoadTaskStatics& TS() {
  return engine::CurrentState<LoadTaskStatics>("LoadTask");
}
}  // namespace

LoadTask::LoadTask(std::string path, LoadSource src, ResourceType type) : resourceType(type), source(src) {
  SetPath(std::move(path));
}

LoadTask::~LoadTask() = default;

// Sets both fields, because m_Key has to stay the folded form of m_Path.
void LoadTask::SetPath(std::string path) {
  m_Path = std::move(path);
  m_Key = PathKey(m_Path);
}

void LoadTask::Destroy() {
  engine::LogInfo("Destroy");
  resource = nullptr;
}

void LoadTask::CallFunish() {
  if (!onFinishs) return;
  auto& s = TS();
  // A callback may add or remove callbacks of this task; walk by index over the live list.
  LoadTaskPtr self = shared_from_this();
  for (size_t i = 0; i < onFinishs->size(); ++i) {
    // This copy keeps the wrapper alive if its own callback removes it from the list.
    FinishPtr wrapper = (*onFinishs)[i];
    s.currentTask = self;
    s.currentWrapper = wrapper;
    CallFinish(wrapper);  // a throw leaves the list as it is
  }
  onFinishs->clear();
}

void LoadTask::AddFinish(const FinishPtr& onFinish) {
  if (!onFinish) return;
  if (!onFinishs) onFinishs = std::make_unique<std::vector<FinishPtr>>();
  onFinishs->push_back(onFinish);
}

bool LoadTask::RemoveFinish(const FinishPtr& onFinish) {
  if (!onFinish || !onFinishs) return false;
  ClearFinishWrapper(onFinish);
  auto it = std::find(onFinishs->begin(), onFinishs->end(), onFinish);
  if (it == onFinishs->end()) return false;
  onFinishs->erase(it);
  return true;
}

void LoadTask::Release() {
  if (refCount > 0) {
    --refCount;
    // From 2 references, one Release leaves 1 and reports the task idle; the next leaves 0,
    // reports it again and destroys the result.
    if (refCount <= 1 && m_List) m_List->OnIdle(this);
    if (refCount == 0) Destroy();
  } else {
    Destroy();
  }
}

void LoadTask::Release(bool force) {
  if (!force) {
    Release();
    return;
  }
  refCount = 0;
  if (m_List) m_List->OnIdle(this);
  Destroy();
}

bool LoadTask::PathEquals(const std::string& path, LoadSource src) const {
  if (!SourceMatches(src, source)) return false;
  return LoadManager::PathEquals(path, m_Path);
}

LoadTaskR::LoadTaskR(LoadTaskPtr t, FinishPtr onFinish, bool retain)
    : task(std::move(t)), m_OnFinish(std::move(onFinish)) {
  if (retain && task) {
    task->AddFinish(m_OnFinish);
    task->Retain();
  }
}

void LoadTaskR::Unload() {
  if (!task) return;
  task->RemoveFinish(m_OnFinish);
  // Emptying the handle first makes a second Unload return at the top, while the local pointer
  // keeps the task alive through Release.
  LoadTaskPtr t = std::move(task);
  task = nullptr;
  t->Release();
}

LoadTaskRPtr LoadTaskR::current() {
  auto& s = TS();
  return LoadTaskR::Make(s.currentTask, s.currentWrapper, false);
}

void LoadTaskR::Awaiter::await_suspend(engine::Task::Handle h) const {
  // The wait condition holds its own pointer, so the task lives as long as the wait.
  LoadTaskPtr t = task;
  engine::detail::SuspendOn(h, engine::WaitKind::Condition, 0, [t] { return !t || t->isDone(); });
}

}  // namespace shoal
