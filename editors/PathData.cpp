/*
 * Writes path records as JSON in two forms and parses path names into IDs. The compact form goes
 * through the rapidjson writer; the general form is put together by hand because its number text
 * is fixed. Both check each floating-point number first and throw PathJsonError for one that JSON
 * cannot hold.
 */
#include "editors/PathData.h"

#include <fmt/format.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>

namespace shoal {

namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// Must run before the number is written: the rapidjson writer by default refuses such a value and
// writes nothing, which would leave a key without one.
void CheckFinite(double v, const char* field) {
  if (!std::isfinite(v))
    throw PathJsonError(std::string("path record: ") + field + " is not a finite number (" +
                        fmt::format("{}", v) + "); JSON cannot hold it");
}

void Number(Writer& w, double v, const char* field) {
  CheckFinite(v, field);
  w.Double(v);
}

// The call order fixes the key order, which AppendGeneralRecord repeats by hand; a new field has
// to be added to both.
void WriteRecord(Writer& w, const PathData& d) {
  w.StartObject();
  w.Key("pathID");
  w.Int(d.pathID);
  w.Key("pointInfo");
  w.StartArray();
  for (const PathEditorPointData& p : d.pointInfo) {
    w.StartObject();
    w.Key("Arrivetime");
    Number(w, p.Arrivetime, "Arrivetime");
    w.EndObject();
  }
  w.EndArray();
  w.Key("totalTime");
  Number(w, d.totalTime, "totalTime");
  w.Key("aboutBoss");
  w.Bool(d.aboutBoss);
  w.Key("wayPos");
  w.StartArray();
  for (const VPos& p : d.wayPos) {
    w.StartObject();
    w.Key("x");
    Number(w, p.x, "wayPos.x");
    w.Key("y");
    Number(w, p.y, "wayPos.y");
    w.Key("z");
    Number(w, p.z, "wayPos.z");
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
}

// A JSON string: quotes, backslashes and control characters escaped, UTF-8 kept as it is.
void AppendString(std::string& out, std::string_view s) {
  out += '"';
  for (char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20)
          fmt::format_to(std::back_inserter(out), "\\u{:04X}", static_cast<unsigned char>(c));
        else
          out += c;
    }
  }
  out += '"';
}

// The key text brings its own punctuation, such as a leading comma or an opening brace; field
// serves only the error message.
void AppendNumberField(std::string& out, const char* key, double v, const char* field) {
  out += key;
  CheckFinite(v, field);
  AppendGeneralNumber(out, v);
}

void AppendGeneralRecord(std::string& out, const PathData& d) {
  out += "{\"pathID\":";
  fmt::format_to(std::back_inserter(out), "{}", d.pathID);
  out += ",\"pointInfo\":[";
  for (size_t i = 0; i < d.pointInfo.size(); ++i) {
    if (i) out += ',';
    AppendNumberField(out, "{\"Arrivetime\":", d.pointInfo[i].Arrivetime, "Arrivetime");
    out += '}';
  }
  out += ']';
  AppendNumberField(out, ",\"totalTime\":", d.totalTime, "totalTime");
  out += d.aboutBoss ? ",\"aboutBoss\":true" : ",\"aboutBoss\":false";
  out += ",\"wayPos\":[";
  for (size_t i = 0; i < d.wayPos.size(); ++i) {
    if (i) out += ',';
    AppendNumberField(out, "{\"x\":", d.wayPos[i].x, "wayPos.x");
    AppendNumberField(out, ",\"y\":", d.wayPos[i].y, "wayPos.y");
    AppendNumberField(out, ",\"z\":", d.wayPos[i].z, "wayPos.z");
    out += '}';
  }
  out += "]}";
}

}  // namespace

// A linear search, so filling the map costs more per name as it grows; the vector is what keeps
// the insertion order.
void ExportAllPathJsonMap::Put(const std::string& name, PathData data) {
  for (auto& [key, value] : allJsonMap) {
    if (key == name) {
      value = std::move(data);
      return;
    }
  }
  allJsonMap.emplace_back(name, std::move(data));
}

void AppendRecordJson(std::string& out, const PathData& data) {
  // One buffer per thread, kept between records: the exports write thousands of them.
  thread_local rapidjson::StringBuffer sb;
  // Drops the last record's text but keeps the memory. The Writer is made anew because one
  // instance writes a single root value.
  sb.Clear();
  Writer w(sb);
  WriteRecord(w, data);
  // Reached only when the whole record was written, so a throw leaves out as it was.
  out.append(sb.GetString(), sb.GetSize());
}

std::string ToRecordJson(const PathData& data) {
  std::string out;
  AppendRecordJson(out, data);
  return out;
}

void AppendGeneralNumber(std::string& out, double value) {
  // printf's %.15G has the same switch to exponent form (exponent below -4 or from the precision up)
  // and the same two-digit signed exponent as the general writer.
  char buf[40];
  // At most 22 characters arise, as in -1.23456789012345E-308, so the buffer suffices. No
  // terminator is written, hence the length taken from end.
  auto end = fmt::format_to_n(buf, sizeof buf, "{:.15G}", value).out;
  std::string_view text(buf, static_cast<size_t>(end - buf));
  out += text;
  // 250 becomes "250.0", while 0.1 + 0.2 rounds to "0.3" and stays. An infinity would turn into
  // "INF.0", so callers must pass finite values.
  if (text.find('.') == std::string_view::npos && text.find('E') == std::string_view::npos) out += ".0";
}

std::string GeneralNumber(double value) {
  std::string out;
  AppendGeneralNumber(out, value);
  return out;
}

std::string ToGeneralJson(const ExportAllPathJsonMap& map) {
  std::string out;
  // A rough guess that only saves reallocations; the text may outgrow it.
  size_t estimate = 32;
  for (const auto& [name, data] : map.allJsonMap) estimate += name.size() + 96 + data.wayPos.size() * 96;
  out.reserve(estimate);
  out = "{\"allJsonMap\":{";
  bool first = true;
  for (const auto& [name, data] : map.allJsonMap) {
    if (!first) out += ',';
    first = false;
    // Names are free text and need escaping, unlike the fixed keys.
    AppendString(out, name);
    out += ':';
    AppendGeneralRecord(out, data);
  }
  out += "}}";
  return out;
}

// " -12 " is trimmed to "-12", gives up its sign and returns -12; "- 5" is refused, as white space
// is allowed only at the ends.
int32_t ParsePathId(std::string_view name) {
  auto quoted = [&] { return "path name \"" + std::string(name) + "\""; };
  size_t b = 0, e = name.size();
  auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (b < e && space(name[b])) ++b;
  while (e > b && space(name[e - 1])) --e;
  std::string_view t = name.substr(b, e - b);
  bool negative = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  // Catches empty text, white space alone and a lone sign.
  if (t.empty()) throw std::invalid_argument(quoted() + " is not a decimal number");
  // Checked over the whole text before any arithmetic, so a long number with a stray letter is
  // reported as not a number, not as out of range.
  for (char c : t)
    if (c < '0' || c > '9') throw std::invalid_argument(quoted() + " is not a decimal number");
  int64_t v = 0;
  for (char c : t) {
    v = v * 10 + (c - '0');
    // Testing after each digit keeps v from overflowing however long the text is. The limit is
    // 2147483648, one above the maximum, because -2147483648 is valid.
    if (v > int64_t(std::numeric_limits<int32_t>::max()) + 1)
      throw std::out_of_range(quoted() + " is beyond the 32-bit range");
  }
  if (negative) v = -v;
  // Settles that one extra value: 2147483648 fails here without a minus sign and passes with one.
  if (v > std::numeric_limits<int32_t>::max() || v < std::numeric_limits<int32_t>::min())
    throw std::out_of_range(quoted() + " is beyond the 32-bit range");
  return static_cast<int32_t>(v);
}

}  // namespace shoal
