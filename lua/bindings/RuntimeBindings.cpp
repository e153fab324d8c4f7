// Time, Debug (the engine log) and Application: static tables over the current app.
#include <cmath>
#include <string>

#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/platform/AndroidHost.h"
#include "engine/platform/Preferences.h"
#include "lua/LuaEnv.h"
#include "lua/StackContainers.h"
#include "lua/bindings/EngineBindings.h"

namespace shoal::lua {

namespace {

// Gives scripts frame timing, logging, application facts and stored preferences as static tables.
// The Time, Application and PlayerPrefs accessors that need the app find it through ScriptApp when
// they are called, so binding needs no running app, but such a call without one is a script error.
// Logging goes through plain Lua C functions instead. Setters and key functions check their input
// first and throw ScriptError, leaving the old state in place.
engine::Time& T() {
  return ScriptApp().time();
}

// Debug.Log(message): the message as `tostring` shows it. C++ objects live only in Write.
bool Write(engine::LogLevel level, const char* text, size_t len) {
  // Catches everything, so no C++ exception travels through Lua's C frames; the caller gets a bool
  // instead.
  try {
    // The explicit length keeps messages with embedded zero bytes whole.
    std::string_view msg(text, len);
    switch (level) {
      case engine::LogLevel::Info:
        engine::LogInfo(msg);
        break;
      case engine::LogLevel::Warning:
        engine::LogWarning(msg);
        break;
      case engine::LogLevel::Error:
        engine::LogError(msg);
        break;
    }
    return true;
  } catch (...) {
    return false;
  }
}

// The level is a template argument, so each one becomes its own plain function that can be
// registered without an upvalue.
template <engine::LogLevel level>
int LogAt(lua_State* L) {
  size_t len;
  // Honours __tostring, so a logged Vector3 shows its formatted text. The string is left on the
  // Lua stack, which keeps text valid during Write.
  const char* text = luaL_tolstring(L, 1, &len);
  // Raised here, after Write has returned, because luaL_error may jump out without running C++
  // destructors.
  if (!Write(level, text, len)) return luaL_error(L, "Debug: the log could not be written");
  // No results; Lua discards the string still on the stack.
  return 0;
}

// Looks the store up on each call, so no reference outlives the app.
engine::Preferences& Prefs() {
  return ScriptApp().Get<engine::Preferences>();
}

// Keys the scripts store under: a few words, not a payload.
const std::string& CheckedKey(const std::string& key) {
  // The limit counts bytes, not characters: 128 two-byte UTF-8 characters just fit. The same
  // reference is returned, so the check can wrap the key inside a call.
  if (key.empty() || key.size() > 256) throw ScriptError("PlayerPrefs: a key is 1 to 256 bytes");
  return key;
}

}  // namespace

void BindRuntime(LuaEnv& env) {
  // Each read fetches the current value; of these, timeScale alone can be assigned.
  env.StaticTable("Time")
      .Doc("Frame timing of the running app (seconds).")
      .Property(
          "time", [] { return T().time; }, "Game time at the start of this frame.")
      .Property(
          "deltaTime", [] { return T().deltaTime; }, "Frame time (in a physics step: the fixed step).")
      .Property("unscaledDeltaTime", [] { return T().unscaledDeltaTime; })
      .Property("smoothDeltaTime", [] { return T().smoothDeltaTime; })
      .Property("realtimeSinceStartup", [] { return T().realtimeSinceStartup; })
      .Property("fixedTime", [] { return T().fixedTime; })
      .Property("fixedDeltaTime", [] { return T().fixedDeltaTime; })
      .Property("frameCount", [] { return T().frameCount; })
      .Property(
          "timeScale", [] { return T().timeScale; },
          [](double s) {
            // NaN fails every comparison, so !(s >= 0) refuses it where s < 0 would not; isfinite
            // then refuses infinity. 0 is allowed.
            if (!(s >= 0) || !std::isfinite(s))
              throw ScriptError("timeScale must be a finite number, 0 or more");
            T().timeScale = s;
          });

  env.StaticTable("Debug")
      .Doc("The engine log.")
      .Raw("Log", &LogAt<engine::LogLevel::Info>, "Log(message)",
           "An info line: the message as tostring shows it.")
      .Raw("LogWarning", &LogAt<engine::LogLevel::Warning>, "LogWarning(message)")
      .Raw("LogError", &LogAt<engine::LogLevel::Error>, "LogError(message)");

  // The shell always runs against an Android side (the device's, or the desktop stand-in).
  env.Enum("RuntimePlatform",
           {{"WindowsEditor", 7}, {"IPhonePlayer", 8}, {"Android", 11}, {"LinuxPlayer", 13}});

  // platform is the constant 11, matching Android in the enum above; keep the two equal. Quit
  // without a code ends with 0.
  env.StaticTable("Application")
      .Doc("The running application.")
      .Property(
          "platform", [] { return int64_t(11); }, "RuntimePlatform.Android.")
      .Property(
          "version", [] { return engine::AndroidHost::Of(ScriptApp()).versionName(); },
          "The installed package's version name.")
      .Property(
          "identifier", [] { return engine::AndroidHost::Of(ScriptApp()).packageName(); },
          "The installed package's identifier.")
      .Property(
          "persistentDataPath", [] { return ScriptApp().options().dataDir.string(); },
          "The persistent data directory.")
      .Property(
          "streamingAssetsPath", [] { return ScriptApp().options().packagePath.string(); },
          "The packaged files (a folder or an archive).")
      .Property("isPlaying", [] { return true; })
      .Property(
          "targetFrameRate", [] { return T().targetFrameRate; },
          [](int fps) {
            // The rate lives in the same Time object that the Time table reads. Both 0 and
            // negative numbers are refused, so -1 cannot be used to mean a default.
            if (fps <= 0 || fps > 1000) throw ScriptError("targetFrameRate must be 1..1000");
            T().targetFrameRate = fps;
          })
      .Function(
          "Quit", [](std::optional<int> code) { ScriptApp().Quit(code.value_or(0)); }, "exitCode",
          "Ends the run after this frame.");

  // Each function that takes a key passes it through CheckedKey, for reads as well as writes.
  // Changes are committed by Save.
  env.StaticTable("PlayerPrefs")
      .Doc("The key-value preferences of the device (docs/settings.md), kept across runs.")
      .Function(
          "GetString",
          [](const std::string& key, std::optional<std::string> fallback) {
            return Prefs().GetString(CheckedKey(key), fallback.value_or(""));
          },
          "key, defaultValue", "The stored text, or defaultValue (\"\") when the key holds none.")
      .Function(
          "SetString",
          [](const std::string& key, const std::string& value) {
            // Bytes again: exactly 65536 pass, one more is an error and nothing is stored.
            if (value.size() > 65536) throw ScriptError("PlayerPrefs.SetString: a value is at most 64 KiB");
            Prefs().SetString(CheckedKey(key), value);
          },
          "key, value")
      .Function(
          "GetInt",
          [](const std::string& key, std::optional<int32_t> fallback) {
            return Prefs().GetInt(CheckedKey(key), fallback.value_or(0));
          },
          "key, defaultValue", "The stored integer, or defaultValue (0) when the key holds none.")
      .Function(
          "SetInt", [](const std::string& key, int32_t value) { Prefs().SetInt(CheckedKey(key), value); },
          "key, value")
      .Function(
          "GetFloat",
          [](const std::string& key, std::optional<double> fallback) {
            // Numbers are kept as float, so 0.1 comes back as about 0.1000000015. The fallback is
            // narrowed the same way, so stored and default values compare alike.
            return double(Prefs().GetFloat(CheckedKey(key), float(fallback.value_or(0))));
          },
          "key, defaultValue")
      .Function(
          "SetFloat",
          [](const std::string& key, double value) { Prefs().SetFloat(CheckedKey(key), float(value)); },
          "key, value")
      .Function(
          "HasKey", [](const std::string& key) { return Prefs().HasKey(CheckedKey(key)); }, "key")
      .Function(
          "DeleteKey", [](const std::string& key) { Prefs().DeleteKey(CheckedKey(key)); }, "key")
      .Function(
          "Save", [] { Prefs().Save(); }, "", "Commits the changes durably.");
}

}  // namespace shoal::lua
