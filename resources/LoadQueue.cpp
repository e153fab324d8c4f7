// The prioritised download queue of LoadManager.
#include <fmt/format.h>

#include "engine/bundle/AssetBundle.h"
#include "engine/core/App.h"
#include "engine/core/Strings.h"
#include "resources/FinishCall.h"
#include "resources/LoadManager.h"

namespace shoal {

WWWTask* LoadManager::FindTaskImpl(const TaskList<WWWTask>& list, const std::string& path,
                                   LoadSource source) {
  // The list itself accounts for one reference, so a count of 1 means that no handle wants the
  // task any more. Such a task is skipped here and left for the update to remove, and a new
  // request gets a task of its own.
  return list.Find(PathKey(path), [&](const WWWTask& t) {
    return t.refCount > 1 && LoadTask::SourceMatches(source, t.source);
  });
}

WWWTask* LoadManager::FindLoadTask(const std::string& path, LoadSource source) {
  return FindTaskImpl(statics().m_Taskes, path, source);
}

WWWTask* LoadManager::FindLoadingTask(const std::string& path, LoadSource source) {
  return FindTaskImpl(statics().m_LoadingTaskes, path, source);
}

WWWTask* LoadManager::FindTask(const std::string& path, LoadSource source) {
  // Running tasks are searched before queued ones, so a request joins a transfer that has already
  // started.
  if (WWWTask* t = FindLoadingTask(path, source)) return t;
  return FindLoadTask(path, source);
}

LoadTaskRPtr LoadManager::LoadAsync(const std::string& path, ResourceType resourceType,
                                    const FinishPtr& onFinish, LoadSource source, LoadPriority priority) {
  if (path.empty()) {
    engine::LogError("path is empty!");
    return nullptr;
  }
  if (WWWTask* found = FindTask(path, source)) {
    // Joining a task can raise its priority but never lower it, so an idle request does not slow
    // down one that others are waiting for.
    if (found->priority < priority) found->priority = priority;
    return LoadTaskR::Make(found->shared_from_this(), onFinish, true);
  }
  if (path.find("Sign") != std::string::npos) engine::LogInfo("add---path-------5555-------------");
  if (source == LoadSource::Auto) {
    std::optional<LoadSource> found = Locate(path);
    if (!found) {
      engine::LogError(fmt::format("file {0} not exist!", GetFullPath(path, kLastLocalSource)));
      return nullptr;
    }
    source = *found;
  }
  auto& s = statics();
  std::string lower = engine::AsciiLower(path);
  // Idle downloads get no retries; all others get `maxRetryCount`, 30 unless changed.
  auto task = std::make_shared<WWWTask>(lower, source, resourceType, GetUrl(StandardizePath(lower), source),
                                        priority, priority != LoadPriority::Idle ? s.maxRetryCount : 0);
  s.m_Taskes.Append(task);
  engine::LogInfo(lower);
  return LoadTaskR::Make(task, onFinish, true);
}

LoadTaskRPtr LoadManager::LoadAsync(const std::string& path, ResourceType resourceType,
                                    std::function<void()> onFinish, float delay, LoadSource source,
                                    LoadPriority priority) {
  return LoadAsync(path, resourceType, MakeFinish(std::move(onFinish), delay), source, priority);
}

bool LoadManager::Unload(const std::string& path, LoadSource source) {
  WWWTask* task = FindTask(path, source);
  if (!task) return false;
  // Gives up one reference and leaves the task in its list; a later update removes it once only
  // the list's reference remains.
  task->Release();
  return true;
}

void LoadManager::Update() {
  // Starting comes first, so a task started in this frame also gets its first `Update` in this
  // frame.
  UpdateTaskes();
  UpdateLoadingTaskes();
}

WWWTask* LoadManager::FindNextTask() {
  WWWTask* best = nullptr;
  statics().m_Taskes.ForEach([&](WWWTask* t) {
    // The strict comparison keeps the earliest request among those of equal priority.
    if (!best || t->priority > best->priority) best = t;
  });
  return best;
}

void LoadManager::UpdateTaskes() {
  auto& s = statics();
  while (!s.m_Taskes.empty()) {
    WWWTask* next = FindNextTask();
    if (next->url.find("sign") != std::string::npos)
      engine::LogInfo(fmt::format("{0}__{1}", LoadPriorityName(next->priority), s.m_LoadingTaskes.size()));
    // Nobody waits for this task any more, so it is dropped without being started, and the loop
    // picks again.
    if (next->refCount < 2) {
      WWWTaskPtr keep = s.m_Taskes.Remove(next);
      keep->Release();
      continue;
    }
    int running = static_cast<int>(s.m_LoadingTaskes.size());
    // With the default limit of 1, any task starts when nothing is running, even an idle one;
    // after that only a realtime task may join. With a limit of 3, normal tasks fill up to three
    // places, while an idle one still needs an empty running list.
    bool mayStart = next->priority == LoadPriority::Realtime || running == 0 ||
                    (next->priority > LoadPriority::Idle && running < s.maxLoadingTaskes);
    // The best candidate has to wait, so this pass ends here instead of trying tasks of lower
    // priority.
    if (!mayStart) break;
    WWWTaskPtr keep = s.m_Taskes.Remove(next);
    // Listed as running before `Load`, so that `FindLoadingTask` already finds it while `Load`
    // runs.
    s.m_LoadingTaskes.Append(keep);
    keep->Load();
  }
}

void LoadManager::UpdateLoadingTaskes() {
  auto& s = statics();
  if (s.m_LoadingTaskes.empty()) return;
  // Works on a snapshot because an update can change the running list, for example when a
  // synchronous read completes a task through `SetTaskDone`. The `Contains` check skips tasks that
  // have left the list since the snapshot was taken.
  for (const WWWTaskPtr& t : s.m_LoadingTaskes.SnapshotFromEnd()) {
    if (!s.m_LoadingTaskes.Contains(t.get())) continue;
    if (t->refCount <= 1) {
      s.m_LoadingTaskes.Remove(t.get());
      t->Release();
      continue;
    }
    t->Update();
    if (t->isDone()) s.m_LoadingTaskes.Remove(t.get());
  }
}

WWWTaskPtr LoadManager::SetTaskDone(const std::string& path, LoadSource source, Resource resource,
                                    ResourceType resourceType) {
  (void)source;  // completes downloads of the data or package source only, whatever the caller read
  if (resource.empty()) return nullptr;
  auto& s = statics();
  WWWTaskPtr task;
  if (WWWTask* queued = FindLoadTask(path, LoadSource::Auto)) {
    // The task leaves its list before `SetDone`, so the queue neither starts nor updates it
    // afterwards.
    task = s.m_Taskes.Remove(queued);
  } else if (WWWTask* running = FindLoadingTask(path, LoadSource::Auto)) {
    task = s.m_LoadingTaskes.Remove(running);
  }
  if (!task) return nullptr;
  task->SetDone(std::move(resource), resourceType);
  return task;
}

LoadTaskRPtr LoadManager::LoadBundleTask(const std::string& path, LoadSource source) {
  auto bundle = LoadBundleImpl(path, source);
  if (!bundle) return nullptr;
  WWWTaskPtr task = SetTaskDone(path, source, Resource(bundle), ResourceType::AssetBundle);
  if (!task) {
    // No download was waiting for this bundle, so the caller gets a task that is finished from the
    // start. It never enters the queue, hence the empty URL and the zero retries.
    task = std::make_shared<WWWTask>(path, source, ResourceType::AssetBundle, std::string(),
                                     LoadPriority::Normal, 0);
    task->SetDone(Resource(bundle), ResourceType::AssetBundle);
  }
  return LoadTaskR::Make(task, nullptr, true);
}

}  // namespace shoal
