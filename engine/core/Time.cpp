/*
 * Reads real time from the steady clock and sleeps away what a short frame leaves of its budget.
 */
#include "engine/core/Time.h"

#include <thread>

namespace engine {

RealClock::RealClock(bool paced) : m_Start(std::chrono::steady_clock::now()), m_Paced(paced) {}

double RealClock::Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_Start).count();
}

void RealClock::EndFrame(double frameStart, int targetFrameRate) {
  if (m_Paced || targetFrameRate <= 0) return;
  double budget = 1.0 / targetFrameRate;
  // At a target of 50, a frame that took 12 ms sleeps 8 ms.
  double remaining = budget - (Now() - frameStart);
  if (remaining > 0) std::this_thread::sleep_for(std::chrono::duration<double>(remaining));
}

}  // namespace engine
