#pragma once
// Frame timing of one app. Game time advances by the (capped) frame time; real time is the time since
// start, which the manual clock advances by its fixed step so tests are exact.
#include <chrono>
#include <cstdint>

namespace engine {

struct Time {
  static constexpr double kFixedDeltaTime = 0.02;
  static constexpr double kMaximumDeltaTime = 1.0 / 3.0;

  double time = 0;       // game time at the start of this frame (in a fixed step: fixed time)
  double deltaTime = 0;  // frame time (in a fixed step: fixedDeltaTime)
  double unscaledDeltaTime = 0;
  double smoothDeltaTime = 0;       // exponentially smoothed frame time
  double realtimeSinceStartup = 0;  // real seconds since the app started
  double fixedTime = 0;             // time of the latest fixed step
  double fixedDeltaTime = kFixedDeltaTime;
  double timeScale = 1.0;
  int64_t frameCount = 0;      // frames begun so far (1 during the first frame)
  int64_t fixedStepCount = 0;  // fixed steps run so far
  bool inFixedStep = false;
  // Fixed steps one frame may run at most (a time scale far above 1 asks for more).
  int maxFixedStepsPerFrame = 64;
  int targetFrameRate = 60;
};

// Source of real time for the frame loop.
class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since the clock was made.
  virtual double Now() = 0;
  // Called at the end of each frame; a real clock sleeps to keep the target frame rate.
  virtual void EndFrame(double frameStart, int targetFrameRate) = 0;
  virtual bool IsManual() const = 0;
};

class RealClock : public Clock {
 public:
  // `paced`: EndFrame never sleeps; the caller decides when the next frame runs (a load tool stepping
  // many apps on a pool of threads).
  explicit RealClock(bool paced = false);
  double Now() override;
  void EndFrame(double frameStart, int targetFrameRate) override;
  bool IsManual() const override { return false; }

 private:
  std::chrono::steady_clock::time_point m_Start;
  bool m_Paced;
};

// Every frame advances by a set step; nothing sleeps.
class ManualClock : public Clock {
 public:
  explicit ManualClock(double step = 1.0 / 60.0) : m_Step(step) {}
  double Now() override { return m_Now; }
  void EndFrame(double, int) override { m_Now += m_Step; }
  bool IsManual() const override { return true; }
  double Step() const { return m_Step; }
  void SetStep(double step) { m_Step = step; }
  // Moves time on without a frame (a stalled frame, as a slow device would show).
  void Advance(double seconds) { m_Now += seconds; }

 private:
  double m_Step;
  double m_Now = 0;
};

}  // namespace engine
