#pragma once
// A one-line progress bar on the terminal: redrawn in place on a terminal, a line per step
// otherwise (logs, pipes).
#include <cstdio>
#include <string>

namespace shoal::tools {

class ProgressBar {
 public:
  explicit ProgressBar(std::FILE* out = stderr);
  // Shows `done` of `total` with a label; the bar is 30 characters wide.
  void Show(size_t done, size_t total, const std::string& label);
  // Shows a fraction 0..1 with a label.
  void ShowFraction(double fraction, const std::string& label);
  // Ends the line.
  void Finish();

 private:
  std::FILE* m_Out;
  bool m_Tty;
  bool m_Open = false;
  std::string m_Last;
};

}  // namespace shoal::tools
