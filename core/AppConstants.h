#pragma once
// What a build of the shell is configured with: server addresses, build mode, default channel and
// the two switches that point a test device at servers on the local network.
//
// The host parts of the addresses and the crash-reporter identifier are build settings (CMake cache
// values, see cmake/Settings.cmake); a settings file given at run time overrides them (docs/settings.md).
// Everything here is per App: the static accessors reach the app current on the calling thread.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace shoal {

// The build settings, with the values compiled in unless a settings file replaced them.
struct AppSettings {
  std::string publicServerHost;    // default public game server, without the port (":11121" is fixed)
  std::string localServerHost;     // local-network game server, without the port
  std::string hotUpdateHost;       // content server: scheme, host and optional port
  std::string hotUpdateLocalHost;  // local-network content server: scheme and host (":8094" is fixed)
  std::string crashAppId;          // crash-reporter application identifier: 10 hexadecimal characters
  std::string manifestPublicKey;   // Ed25519 public key (hex) of version.json.sig; empty: the package's
  // Development switch, "true" or "false": accept an unsigned version.json when neither the build nor
  // the package carries a content key (local servers); never for a release build.
  std::string allowUnsignedContent;
  std::string ipLookupUrl;      // public-IP lookup page
  std::string intranetAddress;  // known intranet address
  // Physics layers (settings file only; empty by default): "8:Ground, 9:Fish" names user layers;
  // "Ground:Fish, 8:8" lists pairs of layers that never collide (every other pair does).
  std::string layerNames;
  std::string ignoredLayerCollisions;

  // The values of shoal/BuildSettings.h.
  static AppSettings Built();
  // Reads a settings file (JSON object; every key optional) over `base`. Throws std::runtime_error
  // naming the file and the fault for unreadable files, bad JSON, unknown keys, wrong types or values.
  static AppSettings ReadFile(const std::filesystem::path& file, const AppSettings& base);
  // The same for a settings file's text; `where` names it in the messages.
  static AppSettings Parse(std::string_view text, const std::string& where, const AppSettings& base);
  // Checks the values; throws std::runtime_error naming the first bad one.
  void Validate() const;
};

class AppConstants {
 public:
  static constexpr std::string_view kGameServerPort = ":11121";
  static constexpr std::string_view kHotUpdatePath = "/pelora/brindle_channel";
  static constexpr std::string_view kHotUpdateLocalPort = ":8094";

  struct Statics {
    Statics();
    void Use(const AppSettings& s);
    AppSettings settings;
    // Built-in addresses, derived from the settings.
    std::string DefaultPublicServer;
    std::string DefaultCfgLocalServer;
    std::string HOT_UPDATE_URL;
    std::string HOT_UPDATE_LOCAL_URL;
    // Static settings.
    std::string DefaultBuildMode = "release";
    std::string DefaultChannel = "0";
    bool DefaultCfgIsUseLocalServer = false;
    int32_t isUseLocalHotUpdateServer = 0;
  };
  static Statics& statics();

  // Replaces the settings of the current app and derives the four addresses from them.
  static void ApplySettings(const AppSettings& settings);
  static const AppSettings& settings() { return statics().settings; }

  static const std::string& DefaultPublicServer() { return statics().DefaultPublicServer; }
  static const std::string& DefaultCfgLocalServer() { return statics().DefaultCfgLocalServer; }
  static const std::string& HOT_UPDATE_URL() { return statics().HOT_UPDATE_URL; }
  static const std::string& HOT_UPDATE_LOCAL_URL() { return statics().HOT_UPDATE_LOCAL_URL; }
  static const std::string& CrashAppId() { return statics().settings.crashAppId; }

  // Reads the two test switches from the preferences, then asks the Android side for the build mode.
  static void ReadDefaultCfg();
  // {"cmd":"GetAndroidBuildMode", "type":"string"}; without an answer the current mode is kept.
  static std::string GetAndroidBuildMode();
  // The channel code from the Android side (DefaultChannel when it reports none); none when the
  // call fails or there is no Android side.
  static std::optional<std::string> GetQDCode();
  static bool IsDebugBuildMode();
  static std::string GetAndroidHotResPlusPath();
  static std::string GetIosHotResPlusPath();
  static std::string GetHotUpdateUrl();
};

}  // namespace shoal
