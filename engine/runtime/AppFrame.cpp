// The frame of an app: making it with every engine module, running its frames in order and ending
// it. The one place that knows the scene, the tasks and the engine's components together; the
// modules below only hook into the frame's phases (App::AddHook).
#include <algorithm>

#include "engine/core/App.h"
#include "engine/runtime/EngineComponents.h"
#include "engine/scene/Scene.h"
#include "engine/tasks/TaskScheduler.h"

namespace engine {

App::App(AppOptions options) : m_Options(std::move(options)), m_PreviousCurrent(CurrentSlot()) {
  CurrentSlot() = this;
  if (m_Options.manualClock)
    m_Clock = std::make_unique<ManualClock>(m_Options.manualStep);
  else
    m_Clock = std::make_unique<RealClock>();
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

  RunHooks(FramePhase::FrameStart);

  // 1. Fixed steps due by the accumulator.
  m_Accumulator += dt;
  constexpr double kEpsilon = 1e-9;
  while (m_Accumulator + kEpsilon >= m_Time.fixedDeltaTime) {
    m_Accumulator -= m_Time.fixedDeltaTime;
    m_Time.fixedTime += m_Time.fixedDeltaTime;
    m_Time.fixedStepCount += 1;
    m_Time.inFixedStep = true;
    m_Time.time = m_Time.fixedTime;
    m_Time.deltaTime = m_Time.fixedDeltaTime;
    RunHooks(FramePhase::PhysicsStep);
    m_Scene->RunFixedUpdate();
    m_Tasks->RunFixedStep();
    m_Time.inFixedStep = false;
  }
  m_Time.time = frameTime;
  m_Time.deltaTime = dt;

  // 2. Input and pointer events.
  RunHooks(FramePhase::Input);
  // 3. Start, then Update.
  m_Scene->RunStartAndUpdate();
  // 4. Task waits, then tweens.
  m_Tasks->RunFrame();
  RunHooks(FramePhase::AfterTasks);
  // 5. LateUpdate.
  m_Scene->RunLateUpdate();
  // 6. Drawing, then end-of-frame tasks.
  m_Scene->RunOnGUI();
  RunHooks(FramePhase::Render);
  m_Tasks->RunEndOfFrame();
  // 7. Deferred destruction.
  m_Scene->FlushDestroyed();
  RunHooks(FramePhase::FrameEnd);

  if (m_QuitRequested && !m_QuitDelivered) {
    m_QuitDelivered = true;
    m_Scene->RunApplicationQuit();
  }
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
