#pragma once
// A virtual X display of the test's own (Xvfb on a display number it picks itself), for what is the
// window's own: real X input through XTest (xdotool), window placement. DISPLAY names it for the
// test's children while it lives. A test that cannot start it fails; it does not skip.
#include <sys/types.h>

#include <string>
#include <vector>

namespace shoal::test {

class XServer {
 public:
  explicit XServer(const std::string& screen = "1280x1400x24");
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  bool ok() const { return !m_Display.empty(); }
  const std::string& display() const { return m_Display; }
  const std::string& error() const { return m_Error; }

 private:
  pid_t m_Pid = -1;
  std::string m_Display, m_Error, m_OldDisplay;
  bool m_HadDisplay = false;
};

// Runs xdotool with `args` on the current DISPLAY; its output, or "" with the failure in `error`.
std::string Xdotool(const std::vector<std::string>& args, std::string* error = nullptr);

}  // namespace shoal::test
