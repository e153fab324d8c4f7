/*
 * Carries log lines from callers to sinks. LogInfo, LogWarning and LogError pick the current app's
 * Log, which passes the line to each registered sink in the order they were added; without an app
 * the line goes straight to stdout or stderr. The Log and each sink have a lock of their own, so
 * lines may come from several threads at once.
 */
#include "engine/core/Log.h"

#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/core/App.h"

namespace engine {

const char* LogLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info:
      return "info";
    case LogLevel::Warning:
      return "warning";
    case LogLevel::Error:
      return "error";
  }
  // Reached only by a value outside the enum.
  return "info";
}

void Log::Write(LogLevel level, std::string_view message) {
  // The list is copied under the lock and the sinks are called outside it, so a sink may itself
  // log or change the sink list without deadlocking on m_Lock. The copied pointers keep each sink
  // alive for the call; a sink removed meanwhile can still receive this line.
  std::vector<std::shared_ptr<LogSink>> sinks;
  {
    std::lock_guard<std::mutex> guard(m_Lock);
    sinks = m_Sinks;
  }
  for (auto& sink : sinks) sink->Write(level, message);
}

void Log::AddSink(std::shared_ptr<LogSink> sink) {
  std::lock_guard<std::mutex> guard(m_Lock);
  m_Sinks.push_back(std::move(sink));
}

void Log::RemoveSink(const std::shared_ptr<LogSink>& sink) {
  std::lock_guard<std::mutex> guard(m_Lock);
  // Matches by pointer and drops every entry for that sink, so one added twice goes completely; an
  // unknown sink changes nothing.
  m_Sinks.erase(std::remove(m_Sinks.begin(), m_Sinks.end(), sink), m_Sinks.end());
}

void Log::ClearSinks() {
  std::lock_guard<std::mutex> guard(m_Lock);
  m_Sinks.clear();
}

void MemoryLogSink::Write(LogLevel level, std::string_view message) {
  std::lock_guard<std::mutex> guard(m_Lock);
  m_Lines.push_back({level, std::string(message)});
}

std::vector<LogLine> MemoryLogSink::Lines() const {
  std::lock_guard<std::mutex> guard(m_Lock);
  // Returns a copy, which stays valid while other threads go on logging.
  return m_Lines;
}

std::vector<std::string> MemoryLogSink::Texts(LogLevel atLeast) const {
  std::lock_guard<std::mutex> guard(m_Lock);
  std::vector<std::string> out;
  for (auto& l : m_Lines)
    if (l.level >= atLeast) out.push_back(l.text);
  return out;
}

bool MemoryLogSink::Contains(std::string_view fragment) const {
  // An empty fragment is found in every line, so this is then true as soon as one line is stored.
  return CountContaining(fragment) > 0;
}

size_t MemoryLogSink::Count(std::string_view text) const {
  std::lock_guard<std::mutex> guard(m_Lock);
  return std::count_if(m_Lines.begin(), m_Lines.end(), [&](const LogLine& l) { return l.text == text; });
}

size_t MemoryLogSink::CountContaining(std::string_view fragment) const {
  std::lock_guard<std::mutex> guard(m_Lock);
  return std::count_if(m_Lines.begin(), m_Lines.end(),
                       [&](const LogLine& l) { return l.text.find(fragment) != std::string::npos; });
}

void MemoryLogSink::Clear() {
  std::lock_guard<std::mutex> guard(m_Lock);
  m_Lines.clear();
}

void TerminalLogSink::Write(LogLevel level, std::string_view message) {
  if (level < m_Minimum) return;
  std::lock_guard<std::mutex> guard(m_Lock);
  FILE* out = level == LogLevel::Info ? stdout : stderr;
  // Colour codes go out only to a real terminal, which keeps redirected output plain text.
  bool colour = level != LogLevel::Info && isatty(fileno(out));
  if (colour) std::fputs(level == LogLevel::Error ? "\x1b[31m" : "\x1b[33m", out);
  // A string_view need not end in a null byte, so the length is passed explicitly; fputs could
  // read past the end.
  std::fwrite(message.data(), 1, message.size(), out);
  if (colour) std::fputs("\x1b[0m", out);
  std::fputc('\n', out);
  std::fflush(out);
}

FileLogSink::FileLogSink(const std::string& path) {
  // Mode "w" empties an existing file, so each sink starts a fresh log.
  m_File = std::fopen(path.c_str(), "w");
  if (!m_File) m_Error = path + ": " + std::strerror(errno);
}

FileLogSink::~FileLogSink() {
  if (m_File) std::fclose(m_File);
}

void FileLogSink::Write(LogLevel level, std::string_view message) {
  std::lock_guard<std::mutex> guard(m_Lock);
  // After a failed open, lines are dropped silently; callers learn of it through ok() and error().
  if (!m_File) return;
  if (level == LogLevel::Error) std::fputs("[error] ", m_File);
  if (level == LogLevel::Warning) std::fputs("[warning] ", m_File);
  std::fwrite(message.data(), 1, message.size(), m_File);
  std::fputc('\n', m_File);
  std::fflush(m_File);
}

static void WriteCurrent(LogLevel level, std::string_view message) {
  if (App* app = App::Current()) {
    app->log().Write(level, message);
    return;
  }
  FILE* out = level == LogLevel::Info ? stdout : stderr;
  std::fwrite(message.data(), 1, message.size(), out);
  std::fputc('\n', out);
}

void LogInfo(std::string_view message) {
  WriteCurrent(LogLevel::Info, message);
}
void LogWarning(std::string_view message) {
  WriteCurrent(LogLevel::Warning, message);
}
void LogError(std::string_view message) {
  WriteCurrent(LogLevel::Error, message);
}

}  // namespace engine
