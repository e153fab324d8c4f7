#include "editors/ExportWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <random>
#include <thread>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace shoal {

namespace {

fs::path TempFor(const fs::path& target, std::random_device& rd) {
  // The name of the engine's atomic writes, so an interrupted export is swept the same way.
  return target.parent_path() / fmt::format(".{}.tmp{:08x}", target.filename().string(), rd());
}

std::string Errno(const char* what, const fs::path& file) {
  return fmt::format("cannot write {}: {} failed: {}", file.string(), what, std::strerror(errno));
}

bool WriteAll(int fd, const std::string& bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

// Flushes every file to the disk, a few threads at a time; the first failure's text, or empty.
std::string FlushAll(const std::vector<fs::path>& temps, const std::vector<ExportFile>& files) {
  const size_t n = temps.size();
  const size_t threads = std::min<size_t>(16, (n + 31) / 32);
  std::atomic<size_t> next{0};
  std::mutex failureLock;
  std::string failure;
  auto work = [&] {
    for (size_t i; (i = next.fetch_add(1)) < n;) {
      int fd = ::open(temps[i].c_str(), O_RDONLY | O_CLOEXEC);
      bool ok = fd >= 0 && ::fdatasync(fd) == 0;
      std::string why = ok ? std::string() : Errno("flush", files[i].path);
      if (fd >= 0) ::close(fd);
      if (!ok) {
        std::lock_guard<std::mutex> hold(failureLock);
        if (failure.empty()) failure = why;
        next.store(n);
      }
    }
  };
  std::vector<std::thread> pool;
  for (size_t t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
  return failure;
}

}  // namespace

std::vector<fs::path> MissingFolders(const std::vector<ExportFile>& files) {
  std::vector<fs::path> missing;
  std::set<fs::path> seen;
  std::error_code ec;
  for (const ExportFile& f : files) {
    fs::path folder = f.path.parent_path();
    if (!seen.insert(folder).second) continue;
    if (!fs::is_directory(folder, ec)) missing.push_back(folder);
  }
  return missing;
}

std::string MissingFoldersText(const std::vector<fs::path>& missing) {
  if (missing.empty()) return {};
  std::string names;
  for (const fs::path& m : missing) names += (names.empty() ? "" : ", ") + m.string();
  return missing.size() == 1 ? "the folder " + names + " does not exist"
                             : "the folders " + names + " do not exist";
}

void WriteExportBatch(const std::vector<ExportFile>& files) {
  if (files.empty()) return;
  if (std::string missing = MissingFoldersText(MissingFolders(files)); !missing.empty())
    throw ExportWriteError("nothing written: " + missing);
  std::error_code ec;
  for (const ExportFile& f : files)
    if (fs::is_directory(f.path, ec))
      throw ExportWriteError("nothing written: a folder is in the way of " + f.path.string());

  std::vector<fs::path> temps;
  temps.reserve(files.size());
  auto abandon = [&](const std::string& why) {
    for (const fs::path& t : temps) ::unlink(t.c_str());
    throw ExportWriteError("nothing written: " + why);
  };
  // 1. Every file's bytes into its temporary file, its write-back to the disk started at once.
  std::random_device rd;
  for (const ExportFile& f : files) {
    fs::path temp = TempFor(f.path, rd);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) abandon(Errno("open", f.path));
    temps.push_back(temp);
    if (!WriteAll(fd, f.bytes)) {
      std::string why = Errno("write", f.path);
      ::close(fd);
      abandon(why);
    }
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    if (::close(fd) != 0) abandon(Errno("close", f.path));
  }
  // 2. Waits until all of them are on the disk. The flushes run side by side, so the file system
  // commits many files at once instead of one after another.
  if (std::string why = FlushAll(temps, files); !why.empty()) abandon(why);
  // 3. The renames, then each folder once.
  std::set<fs::path> folders;
  for (size_t i = 0; i < files.size(); ++i) {
    if (::rename(temps[i].c_str(), files[i].path.c_str()) != 0) {
      std::string why = Errno("rename", files[i].path);
      std::string done;
      for (size_t k = 0; k < i; ++k) done += (done.empty() ? "" : ", ") + files[k].path.string();
      for (size_t k = i; k < temps.size(); ++k) ::unlink(temps[k].c_str());
      throw ExportWriteError(why + (done.empty() ? "; nothing written" : "; written before it: " + done));
    }
    folders.insert(files[i].path.parent_path());
  }
  for (const fs::path& folder : folders) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) continue;  // the files are in place; a folder that cannot be opened is not synced
    ::fsync(fd);
    ::close(fd);
  }
}

}  // namespace shoal
