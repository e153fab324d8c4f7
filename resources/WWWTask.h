#pragma once
// A download of one file, with a stall time-out and retries: through the engine's HTTP client, or,
// for the package source, through the package's reader (folder or archive).
#include <memory>
#include <string>

#include "resources/Download.h"
#include "resources/LoadTask.h"

namespace shoal {

class WWWTask : public LoadTask {
 public:
  // Seconds of game time without progress before a retry.
  static constexpr float TIME_OUT = 1.5f;

  WWWTask(std::string path, LoadSource source, ResourceType resourceType, std::string url,
          LoadPriority priority, int retryCount);
  ~WWWTask() override;

  std::string url;  // without the version query
  LoadPriority priority;
  std::unique_ptr<Download> www;
  double m_LastTime = 0;
  float m_Progress = 0;
  std::string m_Error;
  bool m_IsDone = false;
  int retryCount;

  float progress() const override { return m_Progress; }
  const std::string& error() const override { return m_Error; }
  bool isDone() const override { return m_IsDone; }

  void Load();
  virtual bool Retry();
  void Update() override;
  void OnFinish() override;
  void Destroy() override;
  void DestroyWWW();
  // Completes the download with a result obtained another way and runs the callbacks.
  void SetDone(Resource resource, ResourceType resourceType);
};

using WWWTaskPtr = std::shared_ptr<WWWTask>;

}  // namespace shoal
