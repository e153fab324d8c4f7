/*
 * Turns a count or fraction into one line of bar, percentage and label, which overwrites itself on
 * a terminal until Finish ends it.
 */
#include "tools/pack/Progress.h"

#include <unistd.h>

#include <algorithm>

namespace shoal::tools {

ProgressBar::ProgressBar(std::FILE* out) : m_Out(out), m_Tty(isatty(fileno(out)) != 0) {}

void ProgressBar::Show(size_t done, size_t total, const std::string& label) {
  ShowFraction(total ? static_cast<double>(done) / static_cast<double>(total) : 1.0,
               std::to_string(done) + "/" + std::to_string(total) + " " + label);
}

void ProgressBar::ShowFraction(double fraction, const std::string& label) {
  fraction = std::clamp(fraction, 0.0, 1.0);
  const int width = 30;
  // Adding 0.5 rounds to nearest: 1 of 3 gives 10.5, cut to 10 marks, and 33%.
  int filled = static_cast<int>(fraction * width + 0.5);
  std::string line = "[" + std::string(filled, '#') + std::string(width - filled, '.') + "] " +
                     std::to_string(static_cast<int>(fraction * 100 + 0.5)) + "% " + label;
  // Repeats are dropped, so frequent calls don't flood a log.
  if (line == m_Last) return;
  m_Last = line;
  if (m_Tty) {
    std::fprintf(m_Out, "\r\033[K%s", line.c_str());
    // Only terminal output leaves a line without its newline for Finish.
    m_Open = true;
  } else {
    std::fprintf(m_Out, "%s\n", line.c_str());
  }
  std::fflush(m_Out);
}

void ProgressBar::Finish() {
  if (m_Open) std::fprintf(m_Out, "\n");
  m_Open = false;
  std::fflush(m_Out);
}

}  // namespace shoal::tools
