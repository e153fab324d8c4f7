#pragma once
// Key-value preferences kept in SQLite ("prefs.db" in the data directory). Writes are visible at
// once; Save() commits them durably (WAL, synchronous=FULL), so nothing saved is lost by a crash.
// Writes not yet saved are committed when the app ends normally. One per App: App::Get<Preferences>().
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

class App;

class Preferences {
 public:
  explicit Preferences(App& app);
  // Opens (or creates) the store at `file`; an empty path keeps the store in memory only.
  explicit Preferences(const std::filesystem::path& file);
  ~Preferences();
  Preferences(const Preferences&) = delete;
  Preferences& operator=(const Preferences&) = delete;

  void SetInt(std::string_view key, int32_t value);
  void SetFloat(std::string_view key, float value);
  void SetString(std::string_view key, std::string_view value);
  // The stored value, or `defaultValue` when the key is absent or holds another type.
  int32_t GetInt(std::string_view key, int32_t defaultValue = 0);
  float GetFloat(std::string_view key, float defaultValue = 0.0f);
  std::string GetString(std::string_view key, std::string_view defaultValue = {});
  bool HasKey(std::string_view key);
  void DeleteKey(std::string_view key);
  void DeleteAll();
  // Commits every change made since the last save.
  void Save();

  // Where the store lives (empty when in memory) and whether it persists.
  const std::filesystem::path& file() const { return m_File; }
  bool persistent() const { return m_Persistent; }

  static Preferences& Current();

 private:
  enum Type { kInt = 1, kFloat = 2, kString = 3 };
  void Open(const std::filesystem::path& file);
  void Begin();
  void Exec(const char* sql);
  sqlite3_stmt* Prepare(const char* sql);
  void Put(std::string_view key, Type type, const void* value);
  std::optional<int> Lookup(std::string_view key, sqlite3_stmt*& stmt);

  std::filesystem::path m_File;
  bool m_Persistent = false;
  sqlite3* m_Db = nullptr;
  bool m_InTransaction = false;
};

}  // namespace engine
