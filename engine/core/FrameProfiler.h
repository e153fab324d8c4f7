#pragma once
// A trace of what each frame spends its time on, written as it runs in the Chrome trace-event JSON
// format (Perfetto, chrome://tracing and about:tracing open it; docs/profiling.md). Per app:
// App::Get<FrameProfiler>() (App::Find when only looking). Off until Open(); while off a scope costs
// one test. Each scope becomes a complete event ("ph": "X") with its wall-clock start and length
// ("ts", "dur") and the thread's processor time at its start and its length ("tts", "tdur"), all in
// microseconds from Open(); scopes on one thread nest.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

namespace engine {

class App;

class FrameProfiler {
 public:
  FrameProfiler() = default;
  ~FrameProfiler();
  FrameProfiler(const FrameProfiler&) = delete;
  FrameProfiler& operator=(const FrameProfiler&) = delete;

  // Starts a trace in `file` (replaced). False with the reason when it cannot be written.
  bool Open(const std::filesystem::path& file, std::string* error = nullptr);
  // Ends the document and closes the file (also done by the destructor). False when writing failed.
  bool Close(std::string* error = nullptr);
  bool enabled() const { return m_File != nullptr; }
  const std::filesystem::path& path() const { return m_Path; }
  // Events written so far.
  uint64_t events() const { return m_Events; }

  // Microseconds since Open(): wall clock and this thread's processor time.
  struct Stamp {
    double wall = 0, cpu = 0;
  };
  Stamp Now() const;
  // The whole process's processor time (every thread), in microseconds.
  static double ProcessCpuMicros();
  // One complete event from `start` to now. `name` and `category` are copied; `args` is a JSON
  // object's members ("\"frame\": 12") or empty.
  void Complete(const char* name, const char* category, const Stamp& start, const std::string& args = {});

  // The profiler of the current app when it is recording, else null. On the app's own thread only
  // (another thread has no current app and gets null).
  static FrameProfiler* Active();
  // `text` as a JSON string, quotes included.
  static std::string Quote(std::string_view text);

 private:
  void Write(const std::string& text);
  std::FILE* m_File = nullptr;
  std::filesystem::path m_Path;
  std::chrono::steady_clock::time_point m_Origin;
  std::mutex m_Lock;
  std::string m_Buffer;
  uint64_t m_Events = 0;
  bool m_WriteFailed = false;
};

// Records the enclosing block as one event when `profiler` is recording (null: nothing is done).
class ProfileScope {
 public:
  ProfileScope(FrameProfiler* profiler, const char* name, const char* category = "frame")
      : m_Profiler(profiler && profiler->enabled() ? profiler : nullptr), m_Name(name), m_Category(category) {
    if (m_Profiler) m_Start = m_Profiler->Now();
  }
  // On the current app's profiler.
  explicit ProfileScope(const char* name, const char* category = "frame")
      : ProfileScope(FrameProfiler::Active(), name, category) {}
  ~ProfileScope() {
    if (m_Profiler) m_Profiler->Complete(m_Name, m_Category, m_Start, m_Args);
  }
  ProfileScope(const ProfileScope&) = delete;
  ProfileScope& operator=(const ProfileScope&) = delete;
  bool recording() const { return m_Profiler != nullptr; }
  // Members of the event's "args" object, e.g. "\"frame\": 12".
  void SetArgs(std::string args) { m_Args = std::move(args); }
  // One text member of "args" (escaped); nothing is done when not recording.
  void SetArg(const char* key, std::string_view value) {
    if (m_Profiler) m_Args = FrameProfiler::Quote(key) + ": " + FrameProfiler::Quote(value);
  }

 private:
  FrameProfiler* m_Profiler;
  const char* m_Name;
  const char* m_Category;
  FrameProfiler::Stamp m_Start;
  std::string m_Args;
};

}  // namespace engine
