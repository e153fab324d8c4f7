/*
 * Writes files on worker threads: Write queues a job, Run stores it on disk, and TakeFinished
 * hands the results to the caller. One mutex guards the queue, the results and the counters.
 */
#include "hotupdate/BackgroundWriter.h"

#include "engine/io/File.h"

namespace shoal {

BackgroundWriter::BackgroundWriter(size_t threads) {
  for (size_t i = 0; i < threads; ++i) m_Threads.emplace_back([this] { Run(); });
}

BackgroundWriter::~BackgroundWriter() {
  {
    std::lock_guard<std::mutex> g(m_Lock);
    // Set under the lock, so a worker about to sleep cannot miss the wake-up.
    m_Stopping = true;
  }
  m_Wake.notify_all();
  for (auto& t : m_Threads) t.join();
}

uint64_t BackgroundWriter::Write(std::filesystem::path path, engine::Bytes bytes) {
  uint64_t id;
  {
    std::lock_guard<std::mutex> g(m_Lock);
    id = ++m_NextId;
    m_Jobs.push_back({id, std::move(path), std::move(bytes)});
    ++m_Pending;
  }
  m_Wake.notify_one();
  return id;
}

std::vector<BackgroundWriter::Result> BackgroundWriter::TakeFinished() {
  std::lock_guard<std::mutex> g(m_Lock);
  std::vector<Result> out;
  out.swap(m_Done);
  // Jobs count as pending until collected, not until written: of three queued, two written and
  // taken leave 1.
  m_Pending -= out.size();
  return out;
}

size_t BackgroundWriter::pending() const {
  std::lock_guard<std::mutex> g(m_Lock);
  return m_Pending;
}

void BackgroundWriter::Run() {
  while (true) {
    Job job;
    {
      std::unique_lock<std::mutex> g(m_Lock);
      // Queued jobs are finished even when stopping.
      m_Wake.wait(g, [&] { return m_Stopping || !m_Jobs.empty(); });
      // Empty here means stopping.
      if (m_Jobs.empty()) return;
      job = std::move(m_Jobs.front());
      m_Jobs.pop_front();
    }
    std::string error;
    bool ok = engine::WriteFileAtomic(job.path, job.bytes, &error);
    // Locked only after the disk write, so writers run in parallel and results arrive in order of
    // completion.
    std::lock_guard<std::mutex> g(m_Lock);
    m_Done.push_back({job.id, ok, std::move(error)});
  }
}

}  // namespace shoal
