/*
 * Reads a JSON host file into a config and then plays the Android activity from it. Calls made
 * through the activity interface meet in Invoke, which picks a canned behaviour, a built-in answer
 * or null, checks it against the kind the caller wants, records it, and then returns or throws.
 * Record keeps the calls in memory and appends them to the log file when one is open. Apart from
 * those calls, a frame-start hook sends the configured texts as game time reaches them, walking
 * the sorted list with one index that only moves forward.
 */
#include "engine/platform/desktop/DesktopHost.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <sstream>

#include "engine/core/Log.h"
#include "engine/io/Bytes.h"
#include "engine/io/Json.h"
#include "engine/platform/Paths.h"

namespace engine {

namespace {

// Load catches this exception type to put the file's path in front, so a parse error reads like
// "a.json: host file: unknown member "x"".
[[noreturn]] void Bad(const std::string& what) {
  throw std::runtime_error("host file: " + what);
}

std::string Compact(const rapidjson::Value& v) {
  rapidjson::StringBuffer sb;
  rapidjson::Writer<rapidjson::StringBuffer> w(sb);
  v.Accept(w);
  return sb.GetString();
}

// The length is passed along because a string_view need not end in NUL. Quotes are added and the
// content escaped, so the result can go into a log line as it is.
std::string JsonString(std::string_view s) {
  rapidjson::StringBuffer sb;
  rapidjson::Writer<rapidjson::StringBuffer> w(sb);
  w.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
  return sb.GetString();
}

// Text and integers stay distinguishable in the log: the text 3 becomes "3" with quotes, the
// integer 3 stays bare.
std::string ResultJson(const std::variant<std::monostate, std::string, int64_t>& r) {
  if (std::holds_alternative<std::string>(r)) return JsonString(std::get<std::string>(r));
  if (std::holds_alternative<int64_t>(r)) return std::to_string(std::get<int64_t>(r));
  return "null";
}

// A missing member gives an empty string, which would wipe out a default, so callers with a
// default to keep test HasMember first. A JSON null is not a string and is refused.
std::string TextMember(const rapidjson::Value& obj, const char* name, const std::string& where) {
  auto it = obj.FindMember(name);
  if (it == obj.MemberEnd()) return {};
  if (!it->value.IsString()) Bad(where + "\"" + name + "\" must be a string");
  return std::string(it->value.GetString(), it->value.GetStringLength());
}

}  // namespace

DesktopHostConfig DesktopHostConfig::Parse(std::string_view json, const std::filesystem::path& baseDir) {
  rapidjson::Document doc;
  if (auto parsed = ParseJson(doc, json); !parsed)
    Bad("invalid JSON at offset " + std::to_string(parsed.offset) + ": " + parsed.message);
  if (!doc.IsObject()) Bad("the document must be a JSON object");
  DesktopHostConfig c;
  // Each top-level name has to be listed here, or the file is refused. That turns a misspelt
  // "callback" into an error instead of a setting that silently does nothing. Names inside
  // callback and method entries are not compared with this list.
  static const char* kKnown[] = {"buildMode", "channel",   "versionName", "packageName", "classes",
                                 "callLog",   "callbacks", "methods",     "activity"};
  for (auto& m : doc.GetObject()) {
    std::string_view key(m.name.GetString(), m.name.GetStringLength());
    if (std::none_of(std::begin(kKnown), std::end(kKnown), [&](const char* k) { return key == k; }))
      Bad("unknown member \"" + std::string(key) + "\"");
  }
  if (doc.HasMember("buildMode")) c.buildMode = TextMember(doc, "buildMode", "");
  // Null and an absent member both leave the optional unset, while "" sets it to an empty text, so
  // GetChannel can answer either null or "".
  if (auto it = doc.FindMember("channel"); it != doc.MemberEnd()) {
    if (it->value.IsString())
      c.channel = std::string(it->value.GetString(), it->value.GetStringLength());
    else if (!it->value.IsNull())
      Bad("\"channel\" must be a string or null");
  }
  if (doc.HasMember("versionName")) c.versionName = TextMember(doc, "versionName", "");
  if (doc.HasMember("packageName")) c.packageName = TextMember(doc, "packageName", "");
  if (auto it = doc.FindMember("classes"); it != doc.MemberEnd()) {
    if (!it->value.IsArray()) Bad("\"classes\" must be an array of class names");
    for (auto& v : it->value.GetArray()) {
      if (!v.IsString()) Bad("\"classes\" must hold only strings");
      c.classes.emplace_back(v.GetString(), v.GetStringLength());
    }
  }
  // Null counts as absent. An empty string is refused because an empty path already means that no
  // file is written.
  if (auto it = doc.FindMember("callLog"); it != doc.MemberEnd() && !it->value.IsNull()) {
    if (!it->value.IsString() || it->value.GetStringLength() == 0) Bad("\"callLog\" must be a file path");
    std::filesystem::path p(it->value.GetString());
    // With a base of /cfg, "logs/a.txt" becomes /cfg/logs/a.txt. Without a base the path stays
    // relative to the process's working directory.
    c.callLog = p.is_absolute() || baseDir.empty() ? p : baseDir / p;
  }
  if (auto it = doc.FindMember("activity"); it != doc.MemberEnd()) {
    if (!it->value.IsBool()) Bad("\"activity\" must be true or false");
    c.hasActivity = it->value.GetBool();
  }
  if (auto it = doc.FindMember("callbacks"); it != doc.MemberEnd()) {
    if (!it->value.IsArray()) Bad("\"callbacks\" must be an array");
    int i = 0;
    for (auto& v : it->value.GetArray()) {
      // The index counts from 0 in file order, before the sort below, so an error points at the
      // entry as written.
      std::string where = "callbacks[" + std::to_string(i++) + "]: ";
      if (!v.IsObject()) Bad(where + "must be an object");
      Callback cb;
      auto t = v.FindMember("time");
      if (t == v.MemberEnd() || !t->value.IsNumber() || t->value.GetDouble() < 0)
        Bad(where + "\"time\" must be a number of seconds, 0 or more");
      cb.time = t->value.GetDouble();
      auto text = v.FindMember("text");
      if (text == v.MemberEnd()) Bad(where + "\"text\" is missing");
      // An inline object is stored as compact text, so {"a": 1} is delivered as {"a":1}. A number,
      // a boolean or null is refused.
      if (text->value.IsString())
        cb.text.assign(text->value.GetString(), text->value.GetStringLength());
      else if (text->value.IsObject() || text->value.IsArray())
        cb.text = Compact(text->value);  // a JSON message written inline
      else
        Bad(where + "\"text\" must be a string or a JSON object");
      if (v.HasMember("object")) cb.object = TextMember(v, "object", where);
      if (v.HasMember("method")) cb.method = TextMember(v, "method", where);
      c.callbacks.push_back(std::move(cb));
    }
    // DeliverDue stops at the first entry that is not due, so the list must be in time order. The
    // stable sort keeps entries with equal times in file order.
    std::stable_sort(c.callbacks.begin(), c.callbacks.end(),
                     [](const Callback& a, const Callback& b) { return a.time < b.time; });
  }
  if (auto it = doc.FindMember("methods"); it != doc.MemberEnd()) {
    if (!it->value.IsObject()) Bad("\"methods\" must be an object of method name to behaviour");
    for (auto& m : it->value.GetObject()) {
      std::string name(m.name.GetString(), m.name.GetStringLength());
      std::string where = "methods." + name + ": ";
      if (!m.value.IsObject()) Bad(where + "must be an object with \"result\" or \"throw\"");
      Method method;
      // A missing or null result leaves the variant empty, which stands for null. Numbers must be
      // written as 64-bit integers: 2 passes, 2.5 is refused.
      if (auto r = m.value.FindMember("result"); r != m.value.MemberEnd()) {
        if (r->value.IsString())
          method.result = std::string(r->value.GetString(), r->value.GetStringLength());
        else if (r->value.IsInt64())
          method.result = r->value.GetInt64();
        else if (!r->value.IsNull())
          Bad(where + "\"result\" must be a string, an integer or null");
      }
      // An entry may hold both members; Invoke looks at the message first, so the exception wins.
      if (m.value.HasMember("throw")) method.throwMessage = TextMember(m.value, "throw", where);
      // emplace does not overwrite, so a method name written twice keeps its first behaviour.
      c.methods.emplace(std::move(name), std::move(method));
    }
  }
  return c;
}

// The file's own folder becomes the base for relative paths, so a host file and its log can move
// together. The size limit for JSON text is applied while reading, before any parsing.
DesktopHostConfig DesktopHostConfig::Load(const std::filesystem::path& file) {
  std::string why;
  Bytes text = ReadFileBytes(file, &why, JsonLimits{}.maxBytes);
  if (!text) Bad("cannot read " + file.string() + ": " + why);
  try {
    return Parse(text->view(), file.parent_path());
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(file.string() + ": " + e.what());
  }
}

DesktopHost::DesktopHost(App& app, DesktopHostConfig config) : AndroidHost(app), m_Config(std::move(config)) {
  if (!m_Config.callLog.empty()) {
    // A folder that is not there is a typo more often than a wish: say so rather than make it.
    std::error_code ec;
    // The error_code overload keeps a failing lookup from throwing its own exception, so it ends
    // in the message below. A bare file name has no parent path and skips the test.
    if (m_Config.callLog.has_parent_path() &&
        !std::filesystem::is_directory(m_Config.callLog.parent_path(), ec))
      throw std::runtime_error("host file: the folder of the call log " + m_Config.callLog.string() +
                               " does not exist");
    // Append mode keeps the lines of earlier runs; binary mode keeps line ends as a single '\n' on
    // every platform.
    m_LogFile.open(m_Config.callLog, std::ios::app | std::ios::binary);
    if (!m_LogFile)
      throw std::runtime_error("host file: cannot open the call log " + m_Config.callLog.string());
  }
  // The hook is added last because a throwing constructor runs no destructor, and a hook left
  // behind would hold a dangling `this`. Without callbacks there is no hook and the id stays 0.
  if (!m_Config.callbacks.empty()) m_Hook = app.AddHook(FramePhase::FrameStart, [this] { DeliverDue(); });
}

DesktopHost::~DesktopHost() {
  if (m_Hook) m_App.RemoveHook(m_Hook);
}

bool DesktopHost::HasClass(std::string_view className) {
  return std::find(m_Config.classes.begin(), m_Config.classes.end(), className) != m_Config.classes.end();
}

PackageFiles& DesktopHost::assets() {
  return m_App.Get<Paths>().package();
}

// Failed calls and vibrations are listed too, since both are recorded.
std::vector<std::string> DesktopHost::CalledMethods() const {
  std::vector<std::string> out;
  for (auto& c : m_Calls) out.push_back(c.method);
  return out;
}

void DesktopHost::DeliverDue() {
  // Runs before the frame's game time is stored: this frame's time is the last one plus its delta.
  double now = m_App.time().time + m_App.time().deltaTime;
  // The small allowance absorbs rounding: ten steps of 0.1 add up to 0.9999999999999999, which
  // still delivers a text set for 1.0. After a long frame several texts can be due, and they all
  // go out in this one pass.
  while (m_NextCallback < m_Config.callbacks.size() &&
         m_Config.callbacks[m_NextCallback].time <= now + 1e-9) {
    // The index moves on before delivery, so a handler that throws does not get the same text
    // again next frame.
    auto cb = m_Config.callbacks[m_NextCallback++];
    DeliverMessage(cb.object, cb.method, cb.text);
  }
}

void DesktopHost::Record(HostCall call) {
  if (m_LogFile.is_open()) {
    rapidjson::StringBuffer sb;
    rapidjson::Writer<rapidjson::StringBuffer> w(sb);
    std::string args = DescribeArgs(call.args);
    w.StartObject();
    w.Key("time");
    w.Double(call.time);
    w.Key("method");
    w.String(call.method.c_str(), static_cast<rapidjson::SizeType>(call.method.size()));
    w.Key("args");
    // Raw values are inserted unquoted, so the arguments must already be valid JSON text.
    w.RawValue(args.c_str(), args.size(), rapidjson::kArrayType);
    w.Key("expects");
    w.String(call.expects.c_str());
    w.Key("result");
    // The type tag neither quotes nor converts; resultJson is JSON already, so null and 3 pass
    // through as they are.
    w.RawValue(call.resultJson.c_str(), call.resultJson.size(), rapidjson::kStringType);
    if (call.error) {
      w.Key("error");
      w.String(call.error->c_str(), static_cast<rapidjson::SizeType>(call.error->size()));
    }
    w.EndObject();
    // One line per call, flushed at once so a crash keeps every call made before it.
    m_LogFile << sb.GetString() << '\n';
    m_LogFile.flush();
  }
  // The move comes last because the log line above still reads the call.
  m_Calls.push_back(std::move(call));
}

// Goes straight to Record, not through Invoke, so a "methods" entry named Vibrate has no effect
// here.
void DesktopHost::Vibrate() {
  HostCall call;
  call.time = m_App.time().time;
  call.method = "Vibrate";
  call.expects = "none";
  call.resultJson = "null";
  LogInfo("DesktopHost: the device vibrates");
  Record(std::move(call));
}

// Each path records the call once before it returns or throws, so the log also shows calls that
// failed. A method that is neither configured nor built in yields null rather than an error.
std::variant<std::monostate, std::string, int64_t> DesktopHost::Invoke(std::string_view method,
                                                                       const AndroidArgs& args,
                                                                       const char* expects) {
  HostCall call;
  call.time = m_App.time().time;
  call.method = std::string(method);
  call.args = args;
  call.expects = expects;
  std::variant<std::monostate, std::string, int64_t> result;
  bool quit = false;
  // Configured methods come before the built-in ones and replace them completely: a canned
  // AndroidExit answers without quitting the app. The map's transparent comparison allows the
  // lookup by string_view.
  if (auto it = m_Config.methods.find(method); it != m_Config.methods.end()) {
    if (it->second.throwMessage) {
      call.error = *it->second.throwMessage;
      call.resultJson = "null";
      Record(std::move(call));
      // The message is taken from the config because `call` has been moved away by now.
      throw AndroidException(*it->second.throwMessage);
    }
    result = it->second.result;
  } else if (method == "GetAndroidBuildMode") {
    result = m_Config.buildMode;
  } else if (method == "GetChannel") {
    if (m_Config.channel) result = *m_Config.channel;
  } else if (method == "AndroidExit") {
    // Only noted here; the app is told to quit after the call is on record.
    quit = true;
  } else if (method == "InstallApk") {
    if (args.size() != 1 || !std::holds_alternative<std::string>(args[0])) {
      call.error = "InstallApk takes the package's path";
      call.resultJson = "null";
      Record(std::move(call));
      throw AndroidException("InstallApk takes the package's path");
    }
    // The installation is only logged; nothing is installed on the desktop.
    m_App.log().Info("desktop host: InstallApk " + std::get<std::string>(args[0]));
  }
  // A result of another kind than the caller expects fails as a mismatched method does on Android.
  std::string kind = std::string(expects);
  // Null fits either kind and "none" accepts anything, so only text asked for as an integer, or an
  // integer asked for as text, fails.
  bool mismatch = (kind == "string" && std::holds_alternative<int64_t>(result)) ||
                  (kind == "int" && std::holds_alternative<std::string>(result));
  if (mismatch) {
    std::string msg =
        "method " + std::string(method) + " does not return " + (kind == "int" ? "an int" : "a string");
    call.error = msg;
    call.resultJson = "null";
    Record(std::move(call));
    throw AndroidException(msg);
  }
  // The caller discards the value, so a canned text is recorded as null here.
  if (kind == "none") result = std::monostate{};
  // Null becomes 0 for integer callers. CallInt depends on this, as its std::get would throw on an
  // empty variant. An unknown method thus gives 0 to CallInt and nullopt to CallString.
  if (kind == "int" && std::holds_alternative<std::monostate>(result)) result = int64_t{0};
  call.resultJson = ResultJson(result);
  Record(std::move(call));
  if (quit) m_App.Quit(0);
  return result;
}

void DesktopHost::Call(std::string_view method, const AndroidArgs& args) {
  Invoke(method, args, "none");
}

std::optional<std::string> DesktopHost::CallString(std::string_view method, const AndroidArgs& args) {
  auto r = Invoke(method, args, "string");
  if (auto* s = std::get_if<std::string>(&r)) return *s;
  return std::nullopt;
}

int32_t DesktopHost::CallInt(std::string_view method, const AndroidArgs& args) {
  auto r = Invoke(method, args, "int");
  return static_cast<int32_t>(std::get<int64_t>(r));
}

}  // namespace engine
