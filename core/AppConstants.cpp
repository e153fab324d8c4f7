/*
 * Turns build values, an optional settings file and stored test switches into the server addresses
 * and folders the shell uses. Parse lays the JSON keys over a base AppSettings and validates the
 * merged result. ApplySettings validates what it is given, stores it in the current app's Statics,
 * where Use rebuilds the four addresses, and passes the layer strings to physics. ReadDefaultCfg
 * fills in the switches and build mode that GetHotUpdateUrl and the folder getters consult; before
 * it runs they normally see the defaults of Statics.
 */
#include "core/AppConstants.h"

#include <rapidjson/document.h>

#include <cctype>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "core/VelaBridge.h"
#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/io/Bytes.h"
#include "engine/io/Json.h"
#include "engine/physics/Physics.h"
#include "engine/platform/AndroidHost.h"
#include "engine/platform/Preferences.h"
#include "shoal/BuildSettings.h"

namespace shoal {

namespace {

// Ties a JSON key to the member it fills, so that Parse can assign through the pointer without a
// branch per key.
struct SettingKey {
  const char* name;
  std::string AppSettings::*field;
};

// A setting without a row here is rejected by Parse as an unknown key.
constexpr SettingKey kKeys[] = {
    {"publicServerHost", &AppSettings::publicServerHost},
    {"localServerHost", &AppSettings::localServerHost},
    {"hotUpdateHost", &AppSettings::hotUpdateHost},
    {"hotUpdateLocalHost", &AppSettings::hotUpdateLocalHost},
    {"crashAppId", &AppSettings::crashAppId},
    {"manifestPublicKey", &AppSettings::manifestPublicKey},
    {"allowUnsignedContent", &AppSettings::allowUnsignedContent},
    {"ipLookupUrl", &AppSettings::ipLookupUrl},
    {"intranetAddress", &AppSettings::intranetAddress},
    {"layerNames", &AppSettings::layerNames},
    {"ignoredLayerCollisions", &AppSettings::ignoredLayerCollisions},
};

// An empty string passes, so callers check the length as well.
bool IsHex(std::string_view s) {
  for (char c : s)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

bool HasSpaceOrControl(std::string_view s) {
  // Without the cast, bytes of UTF-8 text could be negative where char is signed and would count
  // as control characters.
  for (char c : s)
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return true;
  return false;
}

bool IsHttpUrl(std::string_view s) {
  for (std::string_view scheme : {"http://", "https://"})
    if (s.size() > scheme.size() && s.substr(0, scheme.size()) == scheme) return true;
  return false;
}

// Does not return; callers go on to use the value they have just checked.
void Fail(const std::string& what) {
  throw std::runtime_error(what);
}

// The port of an http(s) address ("8080" of "http://host:8080/path"); nothing when it names none.
std::optional<std::string_view> PortOf(std::string_view url) {
  // The address must contain "://", which is why Validate runs IsHttpUrl before anything that
  // leads here.
  size_t start = url.find("://") + 3;
  // Without a path, query or fragment the count is huge, and substr cuts it at the end of the
  // string.
  std::string_view authority = url.substr(start, url.find_first_of("/?#", start) - start);
  size_t close = authority.rfind(']');  // [v6]:port
  size_t colon = authority.rfind(':');
  // A colon inside the brackets belongs to the IPv6 address: "[::1]" names no port, "[::1]:8080"
  // names 8080.
  if (colon == std::string_view::npos || (close != std::string_view::npos && colon < close))
    return std::nullopt;
  return authority.substr(colon + 1);
}

// A port, when named, must be 1 to 65535 in digits.
bool HasBadPort(std::string_view url) {
  auto named = PortOf(url);
  if (!named) return false;
  std::string_view port = *named;
  // Five digits at most keep std::stoi in range; 99999 gets through here and fails the limit
  // below.
  if (port.empty() || port.size() > 5) return true;
  for (char c : port)
    if (!std::isdigit(static_cast<unsigned char>(c))) return true;
  int n = std::stoi(std::string(port));
  return n < 1 || n > 65535;
}

}  // namespace

// The two layer strings have no build value and stay empty. Nothing is validated here.
AppSettings AppSettings::Built() {
  AppSettings s;
  s.publicServerHost = SHOAL_BUILD_PUBLIC_SERVER_HOST;
  s.localServerHost = SHOAL_BUILD_LOCAL_SERVER_HOST;
  s.hotUpdateHost = SHOAL_BUILD_HOT_UPDATE_HOST;
  s.hotUpdateLocalHost = SHOAL_BUILD_HOT_UPDATE_LOCAL_HOST;
  s.crashAppId = SHOAL_BUILD_CRASH_APP_ID;
  s.manifestPublicKey = SHOAL_BUILD_MANIFEST_PUBLIC_KEY;
  s.allowUnsignedContent = SHOAL_BUILD_ALLOW_UNSIGNED_CONTENT;
  s.ipLookupUrl = SHOAL_BUILD_IP_LOOKUP_URL;
  s.intranetAddress = SHOAL_BUILD_INTRANET_ADDRESS;
  return s;
}

void AppSettings::Validate() const {
  for (auto [name, value] : {std::pair{"publicServerHost", &publicServerHost},
                             {"localServerHost", &localServerHost},
                             {"intranetAddress", &intranetAddress}}) {
    if (value->empty() || HasSpaceOrControl(*value) || value->find('/') != std::string::npos)
      Fail(std::string(name) + " must be a host name or address without blanks, slashes or port, got \"" +
           *value + "\"");
  }
  for (auto [name, value] : {std::pair{"hotUpdateHost", &hotUpdateHost},
                             {"hotUpdateLocalHost", &hotUpdateLocalHost},
                             {"ipLookupUrl", &ipLookupUrl}}) {
    if (!IsHttpUrl(*value) || HasSpaceOrControl(*value))
      Fail(std::string(name) + " must be an http:// or https:// address without blanks, got \"" + *value +
           "\"");
    if (HasBadPort(*value))
      Fail(std::string(name) + " has a port that is not a number from 1 to 65535, got \"" + *value + "\"");
  }
  if (PortOf(hotUpdateLocalHost))
    Fail("hotUpdateLocalHost must not name a port (\":8094\" is added to it), got \"" + hotUpdateLocalHost +
         "\"");
  for (auto [name, value] :
       {std::pair{"hotUpdateHost", &hotUpdateHost}, {"hotUpdateLocalHost", &hotUpdateLocalHost}}) {
    // back() needs a non-empty string, which the IsHttpUrl check above has ensured. The slash is
    // refused because kHotUpdatePath starts with one.
    if (value->back() == '/') Fail(std::string(name) + " must not end with a slash, got \"" + *value + "\"");
  }
  if (crashAppId.size() != 10 || !IsHex(crashAppId))
    Fail("crashAppId must be 10 hexadecimal characters, got \"" + crashAppId + "\"");
  if (!manifestPublicKey.empty() && (manifestPublicKey.size() != 64 || !IsHex(manifestPublicKey)))
    Fail("manifestPublicKey must be empty or 64 hexadecimal characters (an Ed25519 public key)");
  if (allowUnsignedContent != "true" && allowUnsignedContent != "false")
    Fail("allowUnsignedContent must be \"true\" or \"false\", got \"" + allowUnsignedContent + "\"");
  // Parses the layer strings just to find faults and drops the result; ApplySettings hands the
  // same strings to physics later.
  try {
    engine::ParseIgnoredLayerCollisions(ignoredLayerCollisions, engine::ParseLayerNames(layerNames));
  } catch (const std::invalid_argument& e) {
    // The key to blame is told from the start of the engine's message, so rewording "layer names"
    // there would make this name the wrong setting.
    Fail(std::string(e.what()).starts_with("layer names")
             ? std::string("layerNames: ") + e.what()
             : std::string("ignoredLayerCollisions: ") + e.what());
  }
}

AppSettings AppSettings::ReadFile(const std::filesystem::path& file, const AppSettings& base) {
  const std::string where = "settings file " + file.string();
  std::string why;
  // The size limit is the JSON reader's own default.
  engine::Bytes text = engine::ReadFileBytes(file, &why, engine::JsonLimits{}.maxBytes);
  if (!text) Fail(where + ": cannot be read (" + why + ")");
  return Parse(text->view(), where, base);
}

// Works on a copy, so base is unchanged when this throws. Keys missing from the text keep base's
// values, and a repeated key takes its last value.
AppSettings AppSettings::Parse(std::string_view text, const std::string& where, const AppSettings& base) {
  rapidjson::Document doc;
  if (auto parsed = engine::ParseJson(doc, text); !parsed)
    Fail(where + ": invalid JSON at offset " + std::to_string(parsed.offset) + ": " + parsed.message);
  if (!doc.IsObject()) Fail(where + ": must hold a JSON object");

  AppSettings out = base;
  for (auto it = doc.MemberBegin(); it != doc.MemberEnd(); ++it) {
    // The explicit length keeps embedded NUL characters, so a key containing one cannot match a
    // shorter name.
    const std::string key(it->name.GetString(), it->name.GetStringLength());
    const SettingKey* found = nullptr;
    for (const auto& k : kKeys)
      if (key == k.name) found = &k;
    if (!found) Fail(where + ": unknown key \"" + key + "\"");
    // This holds for allowUnsignedContent too: it takes the string "true", not the JSON literal.
    if (!it->value.IsString()) Fail(where + ": \"" + key + "\" must be a string");
    out.*(found->field) = std::string(it->value.GetString(), it->value.GetStringLength());
  }
  try {
    // Checks the merged settings, so a bad value inherited from base is also reported under this
    // file's name.
    out.Validate();
  } catch (const std::exception& e) {
    Fail(where + ": " + e.what());
  }
  return out;
}

// Gives a new app usable addresses before any ApplySettings call.
AppConstants::Statics::Statics() {
  Use(AppSettings::Built());
}

// The addresses are copies, so changing settings without coming through here leaves them stale.
// The switches, build mode and channel are not touched.
void AppConstants::Statics::Use(const AppSettings& s) {
  settings = s;
  DefaultPublicServer = s.publicServerHost + std::string(kGameServerPort);
  DefaultCfgLocalServer = s.localServerHost + std::string(kGameServerPort);
  HOT_UPDATE_URL = s.hotUpdateHost + std::string(kHotUpdatePath);
  HOT_UPDATE_LOCAL_URL =
      s.hotUpdateLocalHost + std::string(kHotUpdateLocalPort) + std::string(kHotUpdatePath);
}

AppConstants::Statics& AppConstants::statics() {
  return engine::CurrentState<Statics>("AppConstants::statics");
}

void AppConstants::ApplySettings(const AppSettings& settings) {
  // Comes first so that a bad value throws before the statics or the physics layers change.
  settings.Validate();
  statics().Use(settings);
  engine::Physics::world().ApplyLayerSettings(settings.layerNames, settings.ignoredLayerCollisions);
}

void AppConstants::ReadDefaultCfg() {
  Statics& s = statics();
  engine::Preferences& prefs = engine::Preferences::Current();
  // The current value is passed as the fallback. A stored 1 turns the switch on; another number,
  // such as 2, turns it off.
  s.DefaultCfgIsUseLocalServer = prefs.GetInt("login_socket", s.DefaultCfgIsUseLocalServer ? 1 : 0) == 1;
  engine::LogInfo(std::string("ln_update ReadDefaultCfg DefaultCfgIsUseLocalServer current :") +
                  (s.DefaultCfgIsUseLocalServer ? "True" : "False"));
  // Kept as a number, and GetHotUpdateUrl takes anything but 0 as local, so a stored 2 does select
  // the local server here.
  s.isUseLocalHotUpdateServer = prefs.GetInt("login_hotUpdate", s.isUseLocalHotUpdateServer);
  engine::LogInfo("ln_update ReadDefaultCfg isUseLocalHotUpdateServer curent:" +
                  std::to_string(s.isUseLocalHotUpdateServer));
  s.DefaultBuildMode = GetAndroidBuildMode();
}

std::string AppConstants::GetAndroidBuildMode() {
  engine::LogInfo("ln_update GetAndroidBuildMode 1");
  NativeResult answer = VelaBridge::CallNative(R"({"cmd":"GetAndroidBuildMode", "type":"string"})");
  // An answer of another type than string counts as no answer. An empty string is still an answer
  // and replaces the mode, which then reads as release.
  const std::string* text = std::get_if<std::string>(&answer);
  engine::LogInfo("ln_update GetAndroidBuildMode 2:" + (text ? *text : std::string()));
  return text ? *text : statics().DefaultBuildMode;
}

// Two outcomes must be kept apart: nullopt means the call could not be made or threw, while a
// missing or empty answer becomes DefaultChannel, "0" unless changed.
std::optional<std::string> AppConstants::GetQDCode() {
  engine::LogInfo("ln_channel GetQDCode start");
  std::optional<std::string> code;
  try {
    engine::AndroidActivity* activity = engine::AndroidHost::Current().currentActivity();
    if (!activity) return std::nullopt;  // no Android side: the call cannot be made
    code = activity->CallString("GetChannel", {});
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!code || code->empty()) code = statics().DefaultChannel;
  engine::LogInfo("ln_channel GetQDCode native return QDCode:" + *code);
  return code;
}

bool AppConstants::IsDebugBuildMode() {
  // The match is exact, so "Debug" or an unknown mode selects the release folders.
  return statics().DefaultBuildMode == "debug";
}

std::string AppConstants::GetAndroidHotResPlusPath() {
  return IsDebugBuildMode() ? "/debug/android" : "/release/android";
}

std::string AppConstants::GetIosHotResPlusPath() {
  return std::string(IsDebugBuildMode() ? "/debug" : "/release") + "/ios";
}

std::string AppConstants::GetHotUpdateUrl() {
  const Statics& s = statics();
  return s.isUseLocalHotUpdateServer != 0 ? s.HOT_UPDATE_LOCAL_URL : s.HOT_UPDATE_URL;
}

}  // namespace shoal
