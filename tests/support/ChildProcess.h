#pragma once
// A real child process for command tests: its standard output and error share one pipe that the
// test reads with a deadline, so a hung command fails the test instead of hanging it. The child is
// killed when the object goes.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace shoal::test {

class ChildProcess {
 public:
  // `argv[0]` is the program's path.
  explicit ChildProcess(std::vector<std::string> argv);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Reads until `fragment` appears anywhere in `output` (true), the output ends or the deadline passes.
  bool ReadUntil(const std::string& fragment, std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // The next line not yet returned that contains `fragment`, or "" at the deadline or end of output.
  std::string LineWith(const std::string& fragment,
                       std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Drains the output until the child closes it, then reaps it: its exit code, or -1 when a signal
  // ended it.
  int Wait();
  void Signal(int sig);
  pid_t pid() const { return m_Pid; }

  // Everything read so far.
  std::string output;

 private:
  // Reads one chunk; false at the deadline or end of output.
  bool ReadMore(std::chrono::steady_clock::time_point deadline);
  pid_t m_Pid = -1;
  int m_Out = -1;
  std::string m_Unread;  // output past the last line LineWith looked at
};

struct ProcessResult {
  int code = -1;  // exit code, or -1 when a signal ended the process
  std::string out, err;
};

// Runs `argv` (argv[0] the program's path) to completion with no standard input, its standard output
// and error kept apart in files under `scratch`.
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::filesystem::path& scratch);

}  // namespace shoal::test
