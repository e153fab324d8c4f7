#pragma once
// Rate limit of one kind of log line that the other side of a connection can cause at will (a bad
// frame, a refused key): at most `burst` lines per `window` seconds; the lines held back are counted
// and reported in one line when the next window opens, or when the connection ends (Flush).
#include <cstddef>
#include <optional>
#include <string>

namespace shoal::net {

class LogLimiter {
 public:
  explicit LogLimiter(size_t burst = 10, double window = 10.0) : m_Burst(burst), m_Window(window) {}

  // Whether a line at time `now` (seconds) may be written. When a window closed with lines held
  // back, `summary` gets the line that says so (write it first).
  bool Allow(double now, std::optional<std::string>& summary) {
    if (now - m_WindowStart >= m_Window || now < m_WindowStart) {
      summary = Flush();
      m_WindowStart = now;
      m_InWindow = 0;
    }
    if (m_InWindow < m_Burst) {
      ++m_InWindow;
      return true;
    }
    ++m_Suppressed;
    return false;
  }
  // The count of lines held back since the last report, as a line; nothing when none were.
  std::optional<std::string> Flush() {
    if (!m_Suppressed) return std::nullopt;
    std::string line = std::to_string(m_Suppressed) + " more like it not logged (at most " +
                       std::to_string(m_Burst) + " lines in " + std::to_string(static_cast<long>(m_Window)) +
                       " s)";
    m_Suppressed = 0;
    return line;
  }
  size_t suppressed() const { return m_Suppressed; }

 private:
  size_t m_Burst;
  double m_Window;
  double m_WindowStart = -1e300;
  size_t m_InWindow = 0;
  size_t m_Suppressed = 0;
};

}  // namespace shoal::net
