/*
 * Collects trace events as JSON text in a buffer and writes them to a file in large pieces. Open
 * puts the head of the document in the buffer, Complete appends an event through Write, and Close
 * adds the tail and writes what is left. These steps change the file, buffer and counters under
 * one mutex. A caller takes a Stamp from Now when its work begins and hands it to Complete when it
 * ends, so both must fall within the same trace.
 */
#include "engine/core/FrameProfiler.h"

#include <fmt/format.h>
#include <pthread.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "engine/core/App.h"

namespace engine {

namespace {

// A small number per thread for the trace ("tid"), 1 for the first thread that records.
int ThreadNumber() {
  // Shared by the whole process, so a thread keeps its number across traces and profilers.
  static std::atomic<int> next{0};
  thread_local int number = ++next;
  return number;
}

double ThreadCpuMicros() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

// A JSON string's contents.
std::string Escaped(std::string_view text) {
  std::string out;
  for (char ch : text) {
    // Where plain char is signed, UTF-8 bytes above 0x7f would be negative and pass for control
    // characters below.
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20) {
      out += fmt::format("\\u{:04x}", c);
    } else {
      out += char(c);
    }
  }
  return out;
}

constexpr size_t kFlushAt = 64 * 1024;

}  // namespace

FrameProfiler::~FrameProfiler() {
  Close();
}

bool FrameProfiler::Open(const std::filesystem::path& file, std::string* error) {
  // Runs before the lock is taken, since Close locks the same non-recursive mutex. An earlier
  // trace is therefore ended even if the new file cannot be opened.
  Close();
  std::FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) {
    if (error) *error = file.string() + ": " + std::strerror(errno);
    return false;
  }
  std::lock_guard<std::mutex> lock(m_Lock);
  m_File = f;
  m_Path = file;
  m_Origin = std::chrono::steady_clock::now();
  m_Events = 0;
  m_WriteFailed = false;
  // The events follow one to a line; the process and its first thread are named for the viewer.
  m_Buffer =
      "{\"displayTimeUnit\": \"ms\", \"traceEvents\": [\n"
      "{\"name\": \"process_name\", \"ph\": \"M\", \"pid\": 1, \"tid\": 1, \"args\": {\"name\": "
      "\"shoal\"}},\n"
      "{\"name\": \"thread_name\", \"ph\": \"M\", \"pid\": 1, \"tid\": 1, \"args\": {\"name\": \"main\"}}";
  return true;
}

bool FrameProfiler::Close(std::string* error) {
  std::lock_guard<std::mutex> lock(m_Lock);
  // A repeated Close reports the result of the last trace again, without setting `error`.
  if (!m_File) return !m_WriteFailed;
  m_Buffer += "\n]}\n";
  if (std::fwrite(m_Buffer.data(), 1, m_Buffer.size(), m_File) != m_Buffer.size()) m_WriteFailed = true;
  m_Buffer.clear();
  // Closing flushes what stdio still holds, so a full disk may show up first here.
  if (std::fclose(m_File) != 0) m_WriteFailed = true;
  m_File = nullptr;
  if (m_WriteFailed && error) *error = m_Path.string() + ": the trace could not be written in full";
  return !m_WriteFailed;
}

FrameProfiler::Stamp FrameProfiler::Now() const {
  Stamp s;
  s.wall = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - m_Origin).count();
  // Counts from the thread's own start, not from Open, so it is the difference of two stamps that
  // tells the time spent.
  s.cpu = ThreadCpuMicros();
  return s;
}

void FrameProfiler::Complete(const char* name, const char* category, const Stamp& start,
                             const std::string& args) {
  // Taken first, so that formatting the event is not counted in its length.
  const Stamp end = Now();
  // The leading comma joins the event to the one before; the head ends without a comma, so the
  // array stays valid after any number of events. A start of 100 and an end of 350 give "dur" 250.
  std::string line = fmt::format(
      ",\n{{\"name\": \"{}\", \"cat\": \"{}\", \"ph\": \"X\", \"pid\": 1, \"tid\": {}, \"ts\": {:.3f}, "
      "\"dur\": {:.3f}, \"tts\": {:.3f}, \"tdur\": {:.3f}",
      Escaped(name), Escaped(category), ThreadNumber(), start.wall, end.wall - start.wall, start.cpu,
      end.cpu - start.cpu);
  if (!args.empty()) line += ", \"args\": {" + args + "}";
  line += "}";
  Write(line);
}

void FrameProfiler::Write(const std::string& text) {
  std::lock_guard<std::mutex> lock(m_Lock);
  // An event that ends after the trace was closed is dropped.
  if (!m_File) return;
  m_Buffer += text;
  ++m_Events;
  if (m_Buffer.size() >= kFlushAt) {
    if (std::fwrite(m_Buffer.data(), 1, m_Buffer.size(), m_File) != m_Buffer.size()) m_WriteFailed = true;
    // Cleared even after a failed write, which keeps the buffer from growing; m_WriteFailed
    // carries the failure to Close.
    m_Buffer.clear();
  }
}

double FrameProfiler::ProcessCpuMicros() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

std::string FrameProfiler::Quote(std::string_view text) {
  return "\"" + Escaped(text) + "\"";
}

FrameProfiler* FrameProfiler::Active() {
  App* app = App::Current();
  // Find, not Get, so that asking does not create a profiler in an app that has none.
  FrameProfiler* p = app ? app->Find<FrameProfiler>() : nullptr;
  return p && p->enabled() ? p : nullptr;
}

}  // namespace engine
