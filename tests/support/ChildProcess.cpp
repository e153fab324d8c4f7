/*
 * Runs child programs in two ways. ChildProcess merges stdout and stderr into one pipe, which
 * ReadMore alone reads, adding each piece to `output`, kept whole for ReadUntil, and to m_Unread,
 * which LineWith uses up line by line. RunProcess blocks until the program ends and returns the
 * two streams separately, by way of files.
 */
#include "tests/support/ChildProcess.h"

#include "tests/support/TempDir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace shoal::test {

// argv[0] must be a path, since posix_spawn does not search PATH.
ChildProcess::ChildProcess(std::vector<std::string> argv) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  EXPECT_EQ(posix_spawn(&m_Pid, args[0], &fa, nullptr, args.data(), environ), 0);
  posix_spawn_file_actions_destroy(&fa);
  // With this write end left open here, read would never report the end of the child's output.
  close(fds[1]);
  m_Out = fds[0];
}

ChildProcess::~ChildProcess() {
  if (m_Pid > 0) {
    kill(m_Pid, SIGKILL);
    waitpid(m_Pid, nullptr, 0);
  }
  if (m_Out >= 0) close(m_Out);
}

// False means deadline, end of output or a read error alike. Less than a whole millisecond left
// counts as expired.
bool ChildProcess::ReadMore(std::chrono::steady_clock::time_point deadline) {
  auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return false;
  pollfd p{m_Out, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
  char buf[4096];
  ssize_t n = read(m_Out, buf, sizeof buf);
  if (n <= 0) return false;
  output.append(buf, static_cast<size_t>(n));
  m_Unread.append(buf, static_cast<size_t>(n));
  return true;
}

// Searches everything since the start, so a fragment that came earlier matches at once.
bool ChildProcess::ReadUntil(const std::string& fragment, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (output.find(fragment) == std::string::npos)
    if (!ReadMore(deadline)) return false;
  return true;
}

// Lines passed over are gone for later calls. A last line without a newline stays in m_Unread and
// is not returned.
std::string ChildProcess::LineWith(const std::string& fragment, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    size_t nl;
    while ((nl = m_Unread.find('\n')) != std::string::npos) {
      std::string line = m_Unread.substr(0, nl);
      m_Unread.erase(0, nl + 1);
      if (line.find(fragment) != std::string::npos) return line;
    }
    if (!ReadMore(deadline)) return "";
  }
}

// Draining comes before waitpid because a child blocked on a full pipe would not exit. Death by a
// signal gives -1.
int ChildProcess::Wait() {
  ReadUntil("\x01end-of-output\x01");  // drains the output until the child closes it
  int status = 0;
  waitpid(m_Pid, &status, 0);
  // Keeps Signal and the destructor off a reaped pid, which the system may reuse.
  m_Pid = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void ChildProcess::Signal(int sig) {
  if (m_Pid > 0) kill(m_Pid, sig);
}

// Output goes to files, so waiting before reading cannot stall on a full pipe. `scratch` must
// exist; each run overwrites its two files.
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::filesystem::path& scratch) {
  const std::filesystem::path out = scratch / "out.txt", err = scratch / "err.txt";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> args = argv;
  std::vector<char*> cargs;
  for (auto& a : args) cargs.push_back(a.data());
  cargs.push_back(nullptr);
  ProcessResult r;
  pid_t pid = -1;
  int rc = posix_spawn(&pid, cargs[0], &fa, nullptr, cargs.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  EXPECT_EQ(rc, 0) << "cannot start " << argv[0];
  if (rc != 0) return r;
  int status = 0;
  waitpid(pid, &status, 0);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = ReadFile(out);
  r.err = ReadFile(err);
  return r;
}

}  // namespace shoal::test
