/*
 * Stores typed values by key in one SQLite table, in a file or, when that cannot be used, in
 * memory. Open picks between the two during construction. The first change starts a transaction
 * that later changes join, and Save commits them together; the destructor saves what is still
 * pending. Reads use the same connection, so they see changes that are not yet saved.
 */
#include "engine/platform/Preferences.h"

#include <sqlite3.h>

#include <stdexcept>

#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/platform/Paths.h"

namespace engine {

namespace {
// Unique statement holder, finalised on every exit path.
struct Stmt {
  sqlite3_stmt* s = nullptr;
  ~Stmt() {
    if (s) sqlite3_finalize(s);
  }
};

// Setting a key again replaces both type and value: an int 5 followed by the text "a" leaves one
// row, of type string.
constexpr const char* kUpsert =
    "INSERT INTO prefs(key, type, value) VALUES(?1, ?2, ?3) "
    "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value";

// The statements the store runs compile only against a table of our layout (the upsert needs `key`
// to be unique). On a mismatch returns an error with the reason in `err` (sqlite3_malloc'd).
int CheckLayout(sqlite3* db, char** err) {
  // Preparing compiles the statement without running it, so the check changes no data. After a
  // failed prepare st is null, which sqlite3_finalize accepts.
  for (const char* sql : {kUpsert, "SELECT type, value FROM prefs WHERE key = ?1"}) {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    sqlite3_finalize(st);
    if (rc != SQLITE_OK) {
      *err = sqlite3_mprintf("table prefs is not of the expected layout: %s", sqlite3_errmsg(db));
      return rc;
    }
  }
  return SQLITE_OK;
}

// A failed query also counts as no table, as with a file that is not a database; Open then meets
// the error when it runs its setup.
bool HasTable(sqlite3* db) {
  sqlite3_stmt* st = nullptr;
  bool found = sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'prefs'",
                                  -1, &st, nullptr) == SQLITE_OK &&
               sqlite3_step(st) == SQLITE_ROW;
  sqlite3_finalize(st);
  return found;
}

}  // namespace

Preferences::Preferences(App& app) {
  std::filesystem::path file;
  try {
    file = app.Get<Paths>().persistentDataPath() / "prefs.db";
  } catch (const std::exception& e) {
    // The path is still empty at this point, which sends Open straight to the in-memory store.
    app.log().Error(std::string("preferences kept in memory only: ") + e.what());
  }
  Open(file);
}

Preferences::Preferences(const std::filesystem::path& file) {
  Open(file);
}

void Preferences::Open(const std::filesystem::path& file) {
  if (!file.empty()) {
    int rc = sqlite3_open_v2(file.c_str(), &m_Db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    const char* setup =
        "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
        "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value);";
    char* err = nullptr;
    // Lets a statement wait up to 2000 ms for another connection's lock before it fails as busy.
    if (rc == SQLITE_OK) sqlite3_busy_timeout(m_Db, 2000);
    // SQLite opens a file it may not write read-only without a word, and keeps a table of another
    // layout under the same name: both would fail at the first write. Find out before anything
    // (the switch to WAL included) touches the file.
    if (rc == SQLITE_OK && sqlite3_db_readonly(m_Db, "main") == 1) {
      rc = SQLITE_READONLY;
      err = sqlite3_mprintf("the file is read-only");
    }
    if (rc == SQLITE_OK && HasTable(m_Db)) rc = CheckLayout(m_Db, &err);
    if (rc == SQLITE_OK) rc = sqlite3_exec(m_Db, setup, nullptr, nullptr, &err);
    // Takes the write lock and gives it back without a change, so a file that cannot be locked for
    // writing is found here and not at the first Set.
    if (rc == SQLITE_OK) rc = sqlite3_exec(m_Db, "BEGIN IMMEDIATE; ROLLBACK;", nullptr, nullptr, &err);
    if (rc == SQLITE_OK) {
      m_File = file;
      m_Persistent = true;
      return;
    }
    // A damaged or unwritable store is left untouched on disk: the user's saved values may still be
    // recoverable, so the session runs on memory and says so.
    std::string why = err ? err : (m_Db ? sqlite3_errmsg(m_Db) : sqlite3_errstr(rc));
    sqlite3_free(err);
    LogError("preferences store " + file.string() + " cannot be used (" + why +
             "); values of this run are kept in memory only");
    // SQLite usually hands out a connection even when opening fails, so it must be closed. The
    // reason was copied before this because sqlite3_errmsg's text belongs to the connection.
    if (m_Db) sqlite3_close(m_Db);
    m_Db = nullptr;
  }
  sqlite3_open_v2(":memory:", &m_Db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  Exec("CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value);");
}

Preferences::~Preferences() {
  if (m_InTransaction) {
    // An exception leaving a destructor would end the program, so a failed save is only logged;
    // closing the connection then rolls the pending changes back.
    try {
      Save();
    } catch (const std::exception& e) {
      LogError(std::string("preferences not saved at exit: ") + e.what());
    }
  }
  sqlite3_close(m_Db);
}

void Preferences::Exec(const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(m_Db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::string why = err ? err : sqlite3_errmsg(m_Db);
    sqlite3_free(err);
    throw std::runtime_error("preferences: " + why);
  }
}

sqlite3_stmt* Preferences::Prepare(const char* sql) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(m_Db, sql, -1, &s, nullptr) != SQLITE_OK)
    throw std::runtime_error(std::string("preferences: ") + sqlite3_errmsg(m_Db));
  return s;
}

// IMMEDIATE takes the write lock at the first change and holds it until Save, so other connections
// cannot write meanwhile. If it throws, the flag stays false and the next change tries again.
void Preferences::Begin() {
  if (m_InTransaction) return;
  Exec("BEGIN IMMEDIATE");
  m_InTransaction = true;
}

// The caller must pass a pointer that fits the type: int32_t for kInt, float for kFloat,
// std::string_view for kString. Any other pairing would be read through the wrong type.
void Preferences::Put(std::string_view key, Type type, const void* value) {
  Begin();
  Stmt st{Prepare(kUpsert)};
  sqlite3_bind_text(st.s, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int(st.s, 2, type);
  switch (type) {
    case kInt:
      sqlite3_bind_int(st.s, 3, *static_cast<const int32_t*>(value));
      break;
    case kFloat:
      // Widening a float to double is exact, so GetFloat's cast back returns the same number, for
      // instance 0.1f.
      sqlite3_bind_double(st.s, 3, *static_cast<const float*>(value));
      break;
    case kString: {
      auto* sv = static_cast<const std::string_view*>(value);
      sqlite3_bind_text(st.s, 3, sv->data(), static_cast<int>(sv->size()), SQLITE_TRANSIENT);
      break;
    }
  }
  if (sqlite3_step(st.s) != SQLITE_DONE)
    throw std::runtime_error(std::string("preferences: ") + sqlite3_errmsg(m_Db));
}

void Preferences::SetInt(std::string_view key, int32_t value) {
  Put(key, kInt, &value);
}
void Preferences::SetFloat(std::string_view key, float value) {
  Put(key, kFloat, &value);
}
void Preferences::SetString(std::string_view key, std::string_view value) {
  Put(key, kString, &value);
}

// On a hit the statement stays on its row for the caller to read column 1. The caller owns it in
// every case, which is why the getters pass in the field of a Stmt.
std::optional<int> Preferences::Lookup(std::string_view key, sqlite3_stmt*& stmt) {
  stmt = Prepare("SELECT type, value FROM prefs WHERE key = ?1");
  sqlite3_bind_text(stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  if (sqlite3_step(stmt) != SQLITE_ROW) return std::nullopt;
  return sqlite3_column_int(stmt, 0);
}

int32_t Preferences::GetInt(std::string_view key, int32_t defaultValue) {
  Stmt st;
  auto type = Lookup(key, st.s);
  // Types are not converted: a key stored as float 2.0 gives the default here. A missing key has
  // no type and so gives the default too.
  return type == kInt ? sqlite3_column_int(st.s, 1) : defaultValue;
}

float Preferences::GetFloat(std::string_view key, float defaultValue) {
  Stmt st;
  auto type = Lookup(key, st.s);
  return type == kFloat ? static_cast<float>(sqlite3_column_double(st.s, 1)) : defaultValue;
}

std::string Preferences::GetString(std::string_view key, std::string_view defaultValue) {
  Stmt st;
  auto type = Lookup(key, st.s);
  if (type != kString) return std::string(defaultValue);
  auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st.s, 1));
  // The byte count keeps text after an embedded NUL. A string_view with null data is bound as SQL
  // NULL, so it comes back here as an empty string.
  return text ? std::string(text, sqlite3_column_bytes(st.s, 1)) : std::string();
}

bool Preferences::HasKey(std::string_view key) {
  Stmt st;
  return Lookup(key, st.s).has_value();
}

// Deleting an absent key is no error, but it still opens the transaction.
void Preferences::DeleteKey(std::string_view key) {
  Begin();
  Stmt st{Prepare("DELETE FROM prefs WHERE key = ?1")};
  sqlite3_bind_text(st.s, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  if (sqlite3_step(st.s) != SQLITE_DONE)
    throw std::runtime_error(std::string("preferences: ") + sqlite3_errmsg(m_Db));
}

void Preferences::DeleteAll() {
  Begin();
  Exec("DELETE FROM prefs");
}

void Preferences::Save() {
  if (!m_InTransaction) return;
  Exec("COMMIT");
  // Cleared only after COMMIT succeeds; if that throws, the changes still count as pending and a
  // later Save can try again.
  m_InTransaction = false;
}

Preferences& Preferences::Current() {
  return CurrentState<Preferences>("Preferences::Current");
}

}  // namespace engine
