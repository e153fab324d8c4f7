/*
 * Starts a private Xvfb, learns its display number through a pipe and points DISPLAY at it until
 * destruction. A failed start throws nothing: it leaves the display name empty and sets the error
 * text. DISPLAY belongs to the whole process, so overlapping instances must be destroyed in
 * reverse order for the right value to come back.
 */
#include "tests/support/XServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace shoal::test {

XServer::XServer(const std::string& screen) {
  if (const char* d = std::getenv("DISPLAY")) {
    m_HadDisplay = true;
    m_OldDisplay = d;
  }
  int fds[2];
  if (pipe(fds) != 0) {
    m_Error = "pipe failed";
    return;
  }
  // Xvfb writes the display number it took to this descriptor once it accepts clients.
  const std::string fd = std::to_string(fds[1]);
  std::vector<std::string> argv = {"/usr/bin/Xvfb", "-displayfd", fd,    "-screen", "0",
                                   screen,          "-nolisten",  "tcp", "-noreset"};
  // These pointers reach into the strings of `argv`, which must stay unchanged until the spawn.
  // The list must end in a null pointer.
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  const int rc = posix_spawn(&m_Pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // With the parent's write end closed, an Xvfb that exits early gives end of file, and the loop
  // below stops instead of waiting out the deadline.
  close(fds[1]);
  if (rc != 0) {
    // Keeps the destructor from signalling a process that was never started.
    m_Pid = -1;
    close(fds[0]);
    m_Error = "cannot start /usr/bin/Xvfb (scripts/install-deps.sh installs xvfb)";
    return;
  }
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fds[0], POLLIN, 0};
    // Short polls let the loop recheck the deadline; the number may also arrive in pieces, hence
    // the wait for a newline.
    if (poll(&p, 1, 200) <= 0) continue;
    char buf[32];
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    number.append(buf, size_t(n));
  }
  close(fds[0]);
  if (number.find('\n') == std::string::npos) {
    m_Error = "Xvfb did not start a display within 20 s";
    return;
  }
  // "99\n" becomes ":99".
  m_Display = ":" + number.substr(0, number.find('\n'));
  setenv("DISPLAY", m_Display.c_str(), 1);
}

XServer::~XServer() {
  if (m_Pid > 0) {
    kill(m_Pid, SIGTERM);
    waitpid(m_Pid, nullptr, 0);
  }
  if (m_HadDisplay)
    setenv("DISPLAY", m_OldDisplay.c_str(), 1);
  else
    unsetenv("DISPLAY");
}

// A successful run may print nothing, so an empty result alone is no sign of failure. `error` is
// written only on failure and should be empty beforehand.
std::string Xdotool(const std::vector<std::string>& args, std::string* error) {
  std::vector<std::string> argv = {"/usr/bin/xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  TempDir scratch;
  ProcessResult r = RunProcess(argv, scratch.path());
  if (r.code != 0) {
    if (error) *error = "xdotool failed (" + std::to_string(r.code) + "): " + r.err;
    return "";
  }
  return r.out;
}

}  // namespace shoal::test
