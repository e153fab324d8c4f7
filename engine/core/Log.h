#pragma once
// The engine log: info, warning and error lines. Every line carries the caller's text unchanged;
// sinks decide where it goes (terminal, a test's memory, a file).
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info = 0, Warning = 1, Error = 2 };

const char* LogLevelName(LogLevel level);

class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void Write(LogLevel level, std::string_view message) = 0;
};

// Thread-safe: the game-server session logs from its own threads.
class Log {
 public:
  void Info(std::string_view message) { Write(LogLevel::Info, message); }
  void Warning(std::string_view message) { Write(LogLevel::Warning, message); }
  void Error(std::string_view message) { Write(LogLevel::Error, message); }
  void Write(LogLevel level, std::string_view message);

  void AddSink(std::shared_ptr<LogSink> sink);
  void RemoveSink(const std::shared_ptr<LogSink>& sink);
  void ClearSinks();

 private:
  std::mutex m_Lock;
  std::vector<std::shared_ptr<LogSink>> m_Sinks;
};

struct LogLine {
  LogLevel level;
  std::string text;
};

// Keeps every line in memory; tests read it.
class MemoryLogSink : public LogSink {
 public:
  void Write(LogLevel level, std::string_view message) override;
  std::vector<LogLine> Lines() const;
  std::vector<std::string> Texts(LogLevel atLeast = LogLevel::Info) const;
  bool Contains(std::string_view fragment) const;
  // Number of lines whose text equals `text` exactly.
  size_t Count(std::string_view text) const;
  size_t CountContaining(std::string_view fragment) const;
  void Clear();

 private:
  mutable std::mutex m_Lock;
  std::vector<LogLine> m_Lines;
};

// Writes each line to the terminal: info to stdout, warnings and errors to stderr.
class TerminalLogSink : public LogSink {
 public:
  explicit TerminalLogSink(LogLevel minimum = LogLevel::Info) : m_Minimum(minimum) {}
  void Write(LogLevel level, std::string_view message) override;

 private:
  LogLevel m_Minimum;
  std::mutex m_Lock;
};

// Appends each line to a file, warnings and errors marked ("[error] ..."), flushed line by line so a
// crash keeps what was written. `ok()` is false (with `error()`) when the file cannot be opened.
class FileLogSink : public LogSink {
 public:
  explicit FileLogSink(const std::string& path);
  ~FileLogSink() override;
  void Write(LogLevel level, std::string_view message) override;
  bool ok() const { return m_File != nullptr; }
  const std::string& error() const { return m_Error; }

 private:
  std::FILE* m_File = nullptr;
  std::string m_Error;
  std::mutex m_Lock;
};

// The current app's log, or the terminal when no app is current on this thread.
void LogInfo(std::string_view message);
void LogWarning(std::string_view message);
void LogError(std::string_view message);

}  // namespace engine
