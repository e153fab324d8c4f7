#include "hotupdate/VersionManifest.h"
#include "engine/core/Strings.h"
#include "engine/io/File.h"
#include "engine/io/Json.h"

#include <rapidjson/document.h>

#include <cctype>
#include <unordered_set>

namespace shoal {

namespace {

// Returning false lets a reader report and leave in one expression. A null `error` drops the text.
bool Fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

// Missing keys read as empty; a key of the wrong type is a fault.
bool ReadText(const rapidjson::Value& doc, const char* key, std::string& out, std::string* error) {
  auto it = doc.FindMember(key);
  if (it == doc.MemberEnd()) return true;
  if (!it->value.IsString()) return Fail(error, std::string("\"") + key + "\" is not a text");
  out.assign(it->value.GetString(), it->value.GetStringLength());
  return true;
}

bool ReadTexts(const rapidjson::Value& doc, const char* key, std::vector<std::string>& out,
               std::string* error) {
  auto it = doc.FindMember(key);
  if (it == doc.MemberEnd()) return true;
  if (!it->value.IsArray()) return Fail(error, std::string("\"") + key + "\" is not an array");
  const auto& arr = it->value;
  for (rapidjson::SizeType i = 0; i < arr.Size(); ++i) {
    if (!arr[i].IsString())
      return Fail(error, std::string("\"") + key + "\"[" + std::to_string(i) + "] is not a text");
    // Copied by length, not as a C string, so that a NUL inside a name survives and
    // CheckManifestName can see it.
    out.emplace_back(arr[i].GetString(), arr[i].GetStringLength());
  }
  return true;
}

bool ReadSizes(const rapidjson::Value& doc, const char* key, std::vector<int64_t>& out, std::string* error) {
  auto it = doc.FindMember(key);
  if (it == doc.MemberEnd()) return true;
  if (!it->value.IsArray()) return Fail(error, std::string("\"") + key + "\" is not an array");
  const auto& arr = it->value;
  for (rapidjson::SizeType i = 0; i < arr.Size(); ++i) {
    // Zero is accepted. A number written with a fraction, such as 1.0, is held as a double and
    // refused.
    if (!arr[i].IsInt64() || arr[i].GetInt64() < 0)
      return Fail(error, std::string("\"") + key + "\"[" + std::to_string(i) + "] is not a byte count");
    out.push_back(arr[i].GetInt64());
  }
  return true;
}

bool ReadEntries(const rapidjson::Value& doc, const char* names, const char* sizes, const char* md5s,
                 std::vector<ManifestEntry>& out, std::string* error) {
  std::vector<std::string> n, m;
  std::vector<int64_t> s;
  if (!ReadTexts(doc, names, n, error) || !ReadSizes(doc, sizes, s, error) || !ReadTexts(doc, md5s, m, error))
    return false;
  // The three arrays are parallel: index i describes one file in each. Lengths 2, 2, 1 are
  // refused, while three missing keys give 0, 0, 0 and pass as an empty list.
  if (n.size() != s.size() || n.size() != m.size())
    return Fail(error, std::string("\"") + names + "\", \"" + sizes + "\" and \"" + md5s +
                           "\" differ in length (" + std::to_string(n.size()) + ", " +
                           std::to_string(s.size()) + ", " + std::to_string(m.size()) + ")");
  out.reserve(n.size());
  for (size_t i = 0; i < n.size(); ++i) {
    if (auto why = CheckManifestName(n[i]))
      return Fail(error, std::string("\"") + names + "\"[" + std::to_string(i) + "] is refused: " + *why);
    out.push_back({std::move(n[i]), s[i], std::move(m[i])});
  }
  return true;
}

}  // namespace

// A dot must follow a digit and clears the flag, so the final return also catches a trailing dot:
// "1.20.3" passes, while "", ".5", "1..2" and "1." fail.
bool IsDottedNumber(std::string_view version) {
  if (version.empty()) return false;
  bool partHasDigit = false;
  for (char c : version) {
    if (c == '.') {
      if (!partHasDigit) return false;
      partHasDigit = false;
    } else if (c >= '0' && c <= '9') {
      partHasDigit = true;
    } else {
      return false;
    }
  }
  return partHasDigit;
}

std::optional<std::string> CheckManifestName(std::string_view name) {
  if (name.empty()) return "empty name";
  if (name.find('\0') != std::string_view::npos) return "name contains a NUL";
  if (name.find('\\') != std::string_view::npos)
    return "name \"" + std::string(name) + "\" contains a backslash";
  if (name.front() == '/') return "name \"" + std::string(name) + "\" is absolute";
  if (name.find(':') != std::string_view::npos) return "name \"" + std::string(name) + "\" names a drive";
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view part = name.substr(start, end - start);
    if (part.empty()) return "name \"" + std::string(name) + "\" has an empty part";
    if (part == "..") return "name \"" + std::string(name) + "\" contains \"..\"";
    if (part == ".") return "name \"" + std::string(name) + "\" contains \".\"";
    // The name of an interrupted atomic write: a start would remove the file as left-over.
    if (engine::IsInterruptedWriteName(part))
      return "name \"" + std::string(name) + "\" has the form of the shell's temporary files";
    start = end + 1;
  }
  if (auto reserved = ReservedDataName(name))
    return "name \"" + std::string(name) + "\" is the shell's own " + *reserved;
  return std::nullopt;
}

std::optional<std::string> ReservedDataName(std::string_view name) {
  // Letter case ignored: a data directory on a case-folding file system sees them as the same.
  const std::string lower = engine::AsciiLower(name);
  const std::string first = lower.substr(0, lower.find('/'));
  struct Reserved {
    std::string_view name;
    const char* what;
    bool folder;
  };
  static constexpr Reserved kReserved[] = {
      {"prefs.db", "preferences database", false},    {"prefs.db-journal", "preferences journal", false},
      {"prefs.db-wal", "preferences journal", false}, {"prefs.db-shm", "preferences journal", false},
      {"crashes", "crash report folder", true},       {"rpg.apk", "downloaded application package", false},
  };
  for (const Reserved& r : kReserved)
    if (r.folder ? first == r.name : lower == r.name) return std::string(r.what);
  return std::nullopt;
}

std::optional<VersionManifest> VersionManifest::Parse(std::string_view json, std::string* error) {
  rapidjson::Document doc;
  if (auto parsed = engine::ParseJson(doc, json); !parsed) {
    Fail(error, "not valid JSON: " + parsed.Describe());
    return std::nullopt;
  }
  if (!doc.IsObject()) {
    Fail(error, "not a JSON object");
    return std::nullopt;
  }
  VersionManifest m;
  std::string engineText;
  if (!ReadText(doc, "code", m.code, error) || !ReadText(doc, "apk1", m.apk1, error) ||
      !ReadText(doc, "apk2", m.apk2, error) || !ReadText(doc, "scode", m.scode, error) ||
      !ReadTexts(doc, "server", m.server, error) || !ReadEntries(doc, "file", "size", "md5", m.file, error) ||
      !ReadEntries(doc, "fileserver", "sizeserver", "md5server", m.fileserver, error))
    return std::nullopt;
  if (doc.HasMember("engine")) {
    if (!ReadText(doc, "engine", engineText, error)) return std::nullopt;
    if (!IsDottedNumber(engineText)) {
      Fail(error, "\"engine\" \"" + engineText + "\" is not decimal numbers separated by \".\"");
      return std::nullopt;
    }
    m.engine = engineText;
  }
  if (auto it = doc.FindMember("seq"); it != doc.MemberEnd()) {
    if (!it->value.IsInt64() || it->value.GetInt64() < 0) {
      Fail(error, "\"seq\" must be a whole number, 0 or more");
      return std::nullopt;
    }
    m.seq = it->value.GetInt64();
  }
  if (m.server.size() < 2) {
    Fail(error,
         "\"server\" lists " + std::to_string(m.server.size()) + " address(es); at least 2 are needed");
    return std::nullopt;
  }
  std::unordered_set<std::string> seen;
  for (const auto* list : {&m.file, &m.fileserver}) {
    for (const auto& e : *list) {
      if (!seen.insert(engine::AsciiLower(e.name)).second) {
        Fail(error, "name \"" + e.name + "\" is listed twice (letter case ignored)");
        return std::nullopt;
      }
    }
  }
  return m;
}

// An empty "code" comes back as an empty text, which is not the same as nothing.
std::optional<std::string> VersionManifest::ReadCode(std::string_view json) {
  rapidjson::Document doc;
  if (!engine::ParseJson(doc, json) || !doc.IsObject()) return std::nullopt;
  auto it = doc.FindMember("code");
  if (it == doc.MemberEnd() || !it->value.IsString()) return std::nullopt;
  return std::string(it->value.GetString(), it->value.GetStringLength());
}

}  // namespace shoal
