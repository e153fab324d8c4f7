#pragma once
// One running shell: clock, time, scene, tasks, log and the per-app state of every class that the
// product keeps in statics. Nothing mutable lives outside an App; a class's static accessor reaches
// the app that is current on the calling thread (App::Current()).
//
// The core floor knows no other engine module: what an app is made of and the order of its frame
// (making it, Step, running and ending it) is the engine's top floor, engine/runtime/AppFrame.cpp,
// the one place that knows every module. Modules below it reach the app's state and hook into the
// phases of its frame; none of them makes or steps an app.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace engine {

class Scene;
class TaskScheduler;

struct AppOptions {
  // Manual clock: every frame advances by `manualStep` seconds, without sleeping (tests, --fixed-clock).
  bool manualClock = false;
  double manualStep = 1.0 / 60.0;
  // Persistent data directory; packaged files (a folder, or an .apk/.zip holding it).
  std::filesystem::path dataDir;
  std::filesystem::path packagePath;
  // Real clock only: frames are paced by the caller (Step never sleeps), as a load tool stepping many
  // apps on a pool of threads does.
  bool pacedByCaller = false;
  // Adds a terminal sink to the log.
  bool logToTerminal = false;
};

// Points of the frame at which services hook in, in frame order.
enum class FramePhase {
  FrameStart,   // before the physics steps: network polling, host call-backs
  PhysicsStep,  // at each physics step, before FixedUpdate: contacts and triggers
  Input,        // input and the event system's pointer events
  AfterTasks,   // after the frame's task waits: tweens
  Render,       // after OnGUI: the renderer
  FrameEnd,     // after deferred destruction
};

class App {
 public:
  explicit App(AppOptions options = {});
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // The app current on this thread: the newest live App made on it, or the one a Scope selects;
  // null when there is none. Callers that need one use CurrentApp(caller) below.
  static App* Current();
  // Makes `app` current on this thread until the scope ends (then the previous one again). A thread
  // that runs several apps (a load tool's worker) selects each one for its step, its set-up and its
  // destruction; Scope(nullptr) leaves no app current, so an app made inside it does not stay current
  // on the thread once the scope ends.
  class Scope {
   public:
    explicit Scope(App& app);
    explicit Scope(App* app);
    ~Scope();

   private:
    App* m_Previous;
  };

  const AppOptions& options() const { return m_Options; }
  Time& time() { return m_Time; }
  const Time& time() const { return m_Time; }
  Clock& clock() { return *m_Clock; }
  ManualClock* manualClock();
  Scene& scene() { return *m_Scene; }
  TaskScheduler& tasks() { return *m_Tasks; }
  Log& log() { return m_Log; }

  // Per-app state of a class (its "statics"), made on first use with T() or T(App&).
  template <class T>
  T& Get() {
    auto it = m_State.find(std::type_index(typeid(T)));
    if (it != m_State.end()) return *static_cast<T*>(it->second.get());
    T* made;
    if constexpr (std::is_constructible_v<T, App&>)
      made = new T(*this);
    else
      made = new T();
    Put(std::type_index(typeid(T)), made, [](void* p) { delete static_cast<T*>(p); });
    return *made;
  }
  template <class T>
  T* Find() {
    auto it = m_State.find(std::type_index(typeid(T)));
    return it == m_State.end() ? nullptr : static_cast<T*>(it->second.get());
  }
  // Installs a service (replacing an earlier one of the same type).
  template <class T>
  T& Set(std::unique_ptr<T> value) {
    T* raw = value.release();
    Put(std::type_index(typeid(T)), raw, [](void* p) { delete static_cast<T*>(p); });
    return *raw;
  }

  using HookId = uint64_t;
  HookId AddHook(FramePhase phase, std::function<void()> hook);
  void RemoveHook(HookId id);

  // Runs one frame.
  void Step();
  // Frames until `stop` returns true (checked after each frame), quit is requested or `maxFrames`
  // frames ran. Returns the number of frames run.
  int64_t RunUntil(const std::function<bool()>& stop, int64_t maxFrames = INT64_MAX);
  int64_t RunFrames(int64_t frames) { return RunUntil(nullptr, frames); }
  // Runs frames until at least `seconds` of game time have passed.
  int64_t RunSeconds(double seconds);

  // Ends the run after the current frame; components get OnApplicationQuit.
  void Quit(int exitCode = 0);
  bool quitRequested() const { return m_QuitRequested; }
  int exitCode() const { return m_ExitCode; }

  int32_t NextInstanceId() { return ++m_LastInstanceId; }

 private:
  struct Hook {
    HookId id;
    FramePhase phase;
    std::function<void()> fn;
  };
  void RunHooks(FramePhase phase);
  static App*& CurrentSlot();
  void Put(std::type_index type, void* value, void (*deleter)(void*));

  AppOptions m_Options;
  App* m_PreviousCurrent;
  Log m_Log;
  Time m_Time;
  std::unique_ptr<Clock> m_Clock;
  double m_Accumulator = 0;
  double m_LastFrameStart = 0;
  int32_t m_LastInstanceId = 0;
  std::unique_ptr<TaskScheduler> m_Tasks;
  std::unique_ptr<Scene> m_Scene;
  std::vector<Hook> m_Hooks;
  HookId m_NextHook = 0;
  bool m_QuitRequested = false;
  bool m_QuitDelivered = false;
  int m_ExitCode = 0;

  struct Erased {
    void* ptr;
    void (*deleter)(void*);
    void* get() const { return ptr; }
  };
  std::unordered_map<std::type_index, Erased> m_State;
  std::vector<std::type_index> m_StateOrder;  // destroyed in reverse
};

// The ambient app: the app current on this thread, for code that cannot work without one. Throws
// std::logic_error("<caller>: no app on this thread") when none is, naming the caller.
App& CurrentApp(const char* caller);

// The current app's state of class T (its "statics"), made on first use: the one accessor behind
// every class's static `Current()`.
template <class T>
T& CurrentState(const char* caller) {
  return CurrentApp(caller).Get<T>();
}

// An app's replaceable service of interface I: an installed one, else a `Default(App&)` made on
// first use (the crash reporter, the Android host, ...).
template <class I>
struct ServiceSlot {
  std::unique_ptr<I> service;
};
template <class I, class Default>
I& ServiceOf(App& app) {
  auto& slot = app.Get<ServiceSlot<I>>();
  if (!slot.service) slot.service = std::make_unique<Default>(app);
  return *slot.service;
}
template <class I>
I& InstallService(App& app, std::unique_ptr<I> service) {
  auto& slot = app.Get<ServiceSlot<I>>();
  slot.service = std::move(service);
  return *slot.service;
}

}  // namespace engine
