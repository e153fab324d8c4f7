#pragma once
// Atomic file writes on worker threads, so that the disk's flushes overlap the next download
// instead of holding up the check. The main thread queues writes and collects their results once
// per frame; destruction finishes every queued write first, so nothing queued is lost.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/io/Bytes.h"

namespace shoal {

class BackgroundWriter {
 public:
  struct Result {
    uint64_t id;
    bool ok;
    std::string error;
  };

  explicit BackgroundWriter(size_t threads = 2);
  ~BackgroundWriter();
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;

  uint64_t Write(std::filesystem::path path, engine::Bytes bytes);
  // Writes finished since the last call, in the order they finished.
  std::vector<Result> TakeFinished();
  // Queued or running writes whose result has not been taken.
  size_t pending() const;

 private:
  struct Job {
    uint64_t id;
    std::filesystem::path path;
    engine::Bytes bytes;
  };
  void Run();

  mutable std::mutex m_Lock;
  std::condition_variable m_Wake;
  std::deque<Job> m_Jobs;
  std::vector<Result> m_Done;
  size_t m_Pending = 0;
  uint64_t m_NextId = 0;
  bool m_Stopping = false;
  std::vector<std::thread> m_Threads;
};

}  // namespace shoal
