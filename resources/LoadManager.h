#pragma once
// The lowest layer of resource loading. First half: where a file of a relative path lives for each
// load source, how a path becomes a file path or a URL, and the synchronous reads. Second half: the
// prioritised download queue, advanced once per frame by the resource manager.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/io/Bytes.h"
#include "resources/LoadTask.h"
#include "resources/TaskList.h"
#include "resources/WWWTask.h"

namespace engine {
class AssetBundle;
}

namespace shoal {

class LoadManager {
 public:
  // Both the last part of packagePath and the prefix of paths given to the package reader, so the
  // two must stay the same.
  static constexpr const char* DATA = "datas";

  struct Statics {
    Statics();
    bool loadFromEditor = false;
    // This and the two URLs are filled on first use, with empty meaning not yet built. A later
    // change of packagePath does not reach a URL already cached.
    std::string m_DataPath;
    std::string m_DataUrl;
    std::string packagePath;
    std::string m_PackageUrl;
    // Given to tasks created above or below Idle priority; Idle ones get 0.
    int maxRetryCount = 30;
    // With 1, a normal task waits while another runs. Realtime tasks ignore the limit, and Idle
    // tasks wait until nothing is running, however high it is.
    int maxLoadingTaskes = 1;
    TaskList<WWWTask> m_Taskes;         // queued, in order of request
    TaskList<WWWTask> m_LoadingTaskes;  // running
  };
  static Statics& statics();

  // ---- sources and paths ----
  static std::string platformName() { return "android"; }
  static bool loadFromEditor() { return statics().loadFromEditor; }
  static void SetLoadFromEditor(bool value) { statics().loadFromEditor = value; }
  static std::string serverUrl();
  static const std::string& dataPath();
  static std::string GetDataPath();
  static const std::string& dataUrl();
  static const std::string& packageUrl();
  static std::string StandardizePath(std::string path);
  static bool PathEquals(const std::string& path1, const std::string& path2);
  static bool PathCharEquals(char c1, char c2);
  static std::string GetFullPath(const std::string& path, LoadSource source);
  static std::string GetUrl(const std::string& path, LoadSource source);

  static bool FileExists(const std::string& path, LoadSource source);
  // The first of kLocalSources that has `path`; none when neither has it.
  static std::optional<LoadSource> Locate(const std::string& path);
  // The source `Auto` reads `path` from: the first local source that has it, else the last one.
  static LoadSource LocateOrLast(const std::string& path);
  static int64_t GetFileSize(const std::string& path, LoadSource source);
  static int64_t GetFileSizeImpl(const std::string& fullPath);
  static engine::Bytes ReadAllBytesImpl(const std::string& fullPath);
  static engine::Bytes LoadData(const std::string& path, LoadSource source);
  static std::string LoadText(const std::string& path);
  // `encoding` empty means UTF-8; "gbk"/"gb2312"/"utf-16" and other iconv names are decoded to UTF-8.
  static std::string LoadText(const std::string& path, LoadSource source, const std::string& encoding);
  static engine::Bytes RemoveBOM(const engine::Bytes& data);
  static std::shared_ptr<engine::AssetBundle> LoadBundleImpl(const std::string& path, LoadSource source);
  static std::shared_ptr<engine::AssetBundle> LoadBundle(const std::string& path, LoadSource source);
  static bool FileMD5(const std::string& path);

  // ---- download queue ----
  static LoadTaskRPtr LoadAsync(const std::string& path, ResourceType resourceType, const FinishPtr& onFinish,
                                LoadSource source = LoadSource::Auto,
                                LoadPriority priority = LoadPriority::Normal);
  static LoadTaskRPtr LoadAsync(const std::string& path, ResourceType resourceType,
                                std::function<void()> onFinish, float delay = 0,
                                LoadSource source = LoadSource::Auto,
                                LoadPriority priority = LoadPriority::Normal);
  // Gives up one reference and returns false if no pending task matches. The task itself is taken
  // out of its list by a later Update.
  static bool Unload(const std::string& path, LoadSource source = LoadSource::Auto);
  static void Update();
  static void UpdateTaskes();
  static void UpdateLoadingTaskes();
  static WWWTask* FindTask(const std::string& path, LoadSource source = LoadSource::Auto);
  static WWWTask* FindLoadTask(const std::string& path, LoadSource source);
  static WWWTask* FindLoadingTask(const std::string& path, LoadSource source);
  static WWWTask* FindNextTask();
  // Returns the completed task, or null if the resource is empty or nothing was pending for the
  // path.
  static WWWTaskPtr SetTaskDone(const std::string& path, LoadSource source, Resource resource,
                                ResourceType resourceType);
  // Returns a retained handle to a task that is already complete, or null if the bundle could not
  // be opened.
  static LoadTaskRPtr LoadBundleTask(const std::string& path, LoadSource source);
  static int loadTaskCount() { return static_cast<int>(statics().m_Taskes.size()); }
  static int loadingTaskCount() { return static_cast<int>(statics().m_LoadingTaskes.size()); }

 private:
  static WWWTask* FindTaskImpl(const TaskList<WWWTask>& list, const std::string& path, LoadSource source);
};

}  // namespace shoal
