// The frame of an app: making it with every engine module, running its frames in order and ending
// it. The one place that knows the scene, the tasks and the engine's components together; the
// modules below only hook into the frame's phases (App::AddHook).
#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "engine/core/App.h"
#include "engine/core/FrameProfiler.h"
#include "engine/runtime/EngineComponents.h"
#include "engine/scene/Scene.h"
#include "engine/tasks/TaskScheduler.h"

namespace engine {

App::App(AppOptions options) : m_Options(std::move(options)), m_PreviousCurrent(CurrentSlot()) {
  CurrentSlot() = this;
  if (m_Options.manualClock)
    m_Clock = std::make_unique<ManualClock>(m_Options.manualStep);
  else
    m_Clock = std::make_unique<RealClock>(m_Options.pacedByCaller);
  if (m_Options.logToTerminal) m_Log.AddSink(std::make_shared<TerminalLogSink>());
  m_Tasks = std::make_unique<TaskScheduler>(m_Time, m_Log);
  m_Scene = std::make_unique<Scene>(*this);
  InstallEngineModules(*this);
  m_LastFrameStart = m_Clock->Now();
}

App::~App() {
  {
    App::Scope scope(*this);
    if (!m_QuitDelivered) {
      m_QuitDelivered = true;
      m_Scene->RunApplicationQuit();
    }
    m_Tasks->StopAll();
    m_Scene->DestroyAll();
    // Per-app state goes in reverse order of creation, then the scene and tasks.
    for (auto it = m_StateOrder.rbegin(); it != m_StateOrder.rend(); ++it) {
      auto found = m_State.find(*it);
      if (found != m_State.end()) {
        Erased e = found->second;
        m_State.erase(found);
        e.deleter(e.ptr);
      }
    }
    m_Scene.reset();
    m_Tasks.reset();
  }
  // The scope above has ended: nothing may see this app as current any more.
  if (CurrentSlot() == this) CurrentSlot() = m_PreviousCurrent == this ? nullptr : m_PreviousCurrent;
}

void App::Step() {
  App::Scope scope(*this);
  double now = m_Clock->Now();
  double frameStart = now;
  double unscaled = m_Time.frameCount == 0 ? 0.0 : now - m_LastFrameStart;
  m_LastFrameStart = now;
  if (unscaled < 0) unscaled = 0;
  double dt = std::min(unscaled, Time::kMaximumDeltaTime) * m_Time.timeScale;

  m_Time.frameCount += 1;
  m_Time.realtimeSinceStartup = now;
  m_Time.unscaledDeltaTime = unscaled;
  m_Time.deltaTime = dt;
  m_Time.smoothDeltaTime =
      m_Time.frameCount <= 2 ? dt : m_Time.smoothDeltaTime + (dt - m_Time.smoothDeltaTime) * 0.2;
  double frameTime = m_Time.time + dt;

  FrameProfiler* prof = Find<FrameProfiler>();
  if (prof && !prof->enabled()) prof = nullptr;
  std::optional<ProfileScope> frame;  // ends before the clock waits for the next frame
  frame.emplace(prof, "frame");
  const double processStart = prof ? FrameProfiler::ProcessCpuMicros() : 0;
  {
    ProfileScope s(prof, "frame start");
    RunHooks(FramePhase::FrameStart);
  }

  // 1. Fixed steps due by the accumulator.
  m_Accumulator += dt;
  constexpr double kEpsilon = 1e-9;
  // At most maxFixedStepsPerFrame steps: a huge time scale must not freeze the frame loop (and with
  // it input, drawing and a request to quit). Time owed beyond them is dropped, not carried.
  int steps = 0;
  while (m_Accumulator + kEpsilon >= m_Time.fixedDeltaTime) {
    if (steps++ >= m_Time.maxFixedStepsPerFrame) {
      m_Accumulator = 0;
      break;
    }
    m_Accumulator -= m_Time.fixedDeltaTime;
    m_Time.fixedTime += m_Time.fixedDeltaTime;
    m_Time.fixedStepCount += 1;
    m_Time.inFixedStep = true;
    m_Time.time = m_Time.fixedTime;
    m_Time.deltaTime = m_Time.fixedDeltaTime;
    ProfileScope step(prof, "fixed step");
    {
      ProfileScope s(prof, "physics");
      RunHooks(FramePhase::PhysicsStep);
    }
    {
      ProfileScope s(prof, "FixedUpdate");
      m_Scene->RunFixedUpdate();
    }
    {
      ProfileScope s(prof, "tasks (fixed step)");
      m_Tasks->RunFixedStep();
    }
    m_Time.inFixedStep = false;
  }
  m_Time.time = frameTime;
  m_Time.deltaTime = dt;

  // 2. Input and pointer events.
  {
    ProfileScope s(prof, "input");
    RunHooks(FramePhase::Input);
  }
  // 3. Start, then Update.
  {
    ProfileScope s(prof, "Start and Update");
    m_Scene->RunStartAndUpdate();
  }
  // 4. Task waits, then tweens.
  {
    ProfileScope s(prof, "tasks");
    m_Tasks->RunFrame();
  }
  {
    ProfileScope s(prof, "tweens");
    RunHooks(FramePhase::AfterTasks);
  }
  // 5. LateUpdate.
  {
    ProfileScope s(prof, "LateUpdate");
    m_Scene->RunLateUpdate();
  }
  // 6. Drawing, then end-of-frame tasks.
  {
    ProfileScope s(prof, "OnGUI");
    m_Scene->RunOnGUI();
  }
  {
    ProfileScope s(prof, "drawing");
    RunHooks(FramePhase::Render);
  }
  {
    ProfileScope s(prof, "tasks (end of frame)");
    m_Tasks->RunEndOfFrame();
  }
  // 7. Deferred destruction.
  {
    ProfileScope s(prof, "destruction");
    m_Scene->FlushDestroyed();
  }
  {
    ProfileScope s(prof, "frame end");
    RunHooks(FramePhase::FrameEnd);
  }

  if (m_QuitRequested && !m_QuitDelivered) {
    m_QuitDelivered = true;
    m_Scene->RunApplicationQuit();
  }
  if (prof)
    frame->SetArgs(fmt::format("\"frame\": {}, \"process cpu ms\": {:.3f}", m_Time.frameCount,
                               (FrameProfiler::ProcessCpuMicros() - processStart) / 1000));
  frame.reset();
  m_Clock->EndFrame(frameStart, m_Time.targetFrameRate);
}

int64_t App::RunUntil(const std::function<bool()>& stop, int64_t maxFrames) {
  int64_t frames = 0;
  while (frames < maxFrames && !m_QuitRequested) {
    Step();
    ++frames;
    if (stop && stop()) break;
  }
  return frames;
}

int64_t App::RunSeconds(double seconds) {
  double end = m_Time.time + seconds - 1e-9;
  return RunUntil([&] { return m_Time.time >= end; });
}

}  // namespace engine
