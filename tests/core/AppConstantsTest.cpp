/*
 * Checks how settings become the server addresses, hot-update paths and layer rules that the rest
 * of the program reads. The tests either change AppConstants::statics() directly or pass JSON
 * through AppSettings::ReadFile or Parse, which lay it over the built values. The result takes
 * effect only when it is handed to AppConstants::ApplySettings, which derives the full addresses
 * from the bare hosts. Refused input throws a std::runtime_error whose text names the fault.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/AppConstants.h"
#include "engine/physics/Physics.h"
#include "tests/support/AppFixture.h"

using namespace shoal;

namespace {

class AppConstantsTest : public test::AppTest {};

TEST_F(AppConstantsTest, BuiltInAddressesFollowTheBuildSettings) {
  auto& s = AppConstants::statics();
  // Expected addresses are composed from the settings in force, so the test holds whatever hosts
  // were built in; just the ports and the path are fixed here. The public hot-update host gets no
  // port appended, while the local one gets :8094.
  const AppSettings& b = s.settings;
  EXPECT_EQ(s.DefaultPublicServer, b.publicServerHost + ":11121");
  EXPECT_EQ(s.DefaultCfgLocalServer, b.localServerHost + ":11121");
  EXPECT_EQ(s.HOT_UPDATE_URL, b.hotUpdateHost + "/pelora/brindle_channel");
  EXPECT_EQ(s.HOT_UPDATE_LOCAL_URL, b.hotUpdateLocalHost + ":8094/pelora/brindle_channel");
  EXPECT_EQ(s.DefaultBuildMode, "release");
  EXPECT_EQ(s.DefaultChannel, "0");
  EXPECT_FALSE(s.DefaultCfgIsUseLocalServer);
  EXPECT_EQ(s.isUseLocalHotUpdateServer, 0);
  // The built-in values have to pass the same validation as a settings file.
  EXPECT_NO_THROW(b.Validate());
}

TEST_F(AppConstantsTest, BuildModeSelectsPathsAndOnlyExactDebugCounts) {
  struct Case {
    const char* mode;
    const char* android;
    const char* ios;
  } cases[] = {
      {"debug", "/debug/android", "/debug/ios"},
      {"release", "/release/android", "/release/ios"},
      {"Debug", "/release/android", "/release/ios"},
      {"", "/release/android", "/release/ios"},
  };
  // The paths are worked out from DefaultBuildMode at each call, so setting the field is enough.
  // "Debug" and the empty mode fall through to release because the comparison is exact.
  for (const Case& c : cases) {
    AppConstants::statics().DefaultBuildMode = c.mode;
    EXPECT_EQ(AppConstants::IsDebugBuildMode(), std::string(c.mode) == "debug") << c.mode;
    EXPECT_EQ(AppConstants::GetAndroidHotResPlusPath(), c.android) << c.mode;
    EXPECT_EQ(AppConstants::GetIosHotResPlusPath(), c.ios) << c.mode;
  }
}

TEST_F(AppConstantsTest, AnyNonZeroSwitchSelectsTheLocalContentServer) {
  auto& s = AppConstants::statics();
  // The switch is an int tested against zero: 2 and -1 select the local address just as 1 does.
  for (int v : {0, 1, 2, -1}) {
    s.isUseLocalHotUpdateServer = v;
    EXPECT_EQ(AppConstants::GetHotUpdateUrl(), v ? s.HOT_UPDATE_LOCAL_URL : s.HOT_UPDATE_URL) << v;
  }
}

TEST_F(AppConstantsTest, SettingsFileOverridesAndDerivesTheAddresses) {
  test::WriteFile(tmp / "s.json",
                  R"({"publicServerHost":"10.0.0.5","hotUpdateHost":"https://cdn.example:9000",
    "hotUpdateLocalHost":"http://192.168.1.9","localServerHost":"192.168.1.8","crashAppId":"abcdef0123"})");
  // The second argument supplies the value of each key the file leaves out, as ipLookupUrl shows
  // below.
  AppSettings read = AppSettings::ReadFile(tmp / "s.json", AppSettings::Built());
  AppConstants::ApplySettings(read);
  auto& s = AppConstants::statics();
  EXPECT_EQ(s.DefaultPublicServer, "10.0.0.5:11121");
  EXPECT_EQ(s.DefaultCfgLocalServer, "192.168.1.8:11121");
  EXPECT_EQ(s.HOT_UPDATE_URL, "https://cdn.example:9000/pelora/brindle_channel");
  EXPECT_EQ(s.HOT_UPDATE_LOCAL_URL, "http://192.168.1.9:8094/pelora/brindle_channel");
  EXPECT_EQ(AppConstants::CrashAppId(), "abcdef0123");
  // Keys not in the file keep their built value.
  EXPECT_EQ(s.settings.ipLookupUrl, AppSettings::Built().ipLookupUrl);
}

TEST_F(AppConstantsTest, BadSettingsFilesAreRefusedWithTheFault) {
  // `fault` is a piece of the expected exception text; an empty one marks content that must be
  // accepted.
  struct Case {
    const char* content;  // null: no file
    const char* fault;
  } cases[] = {
      {nullptr, "cannot be read"},
      {"{\"publicServerHost\":", "invalid JSON"},
      {"[1,2]", "must hold a JSON object"},
      {R"({"publicServerhost":"a"})", "unknown key \"publicServerhost\""},
      {R"({"crashAppId":12})", "\"crashAppId\" must be a string"},
      {R"({"crashAppId":"12345"})", "crashAppId must be 10 hexadecimal"},
      {R"({"crashAppId":"zz34567890"})", "crashAppId must be 10 hexadecimal"},
      {R"({"publicServerHost":"a b"})", "publicServerHost must be a host"},
      {R"({"publicServerHost":"a:11121"})", ""},  // a colon is allowed (IPv6); checked below
      {R"({"hotUpdateHost":"ftp://x"})", "hotUpdateHost must be an http://"},
      {R"({"hotUpdateHost":"http://x/"})", "must not end with a slash"},
      {R"({"manifestPublicKey":"abc"})", "manifestPublicKey must be empty or 64"},
  };
  // Numbering gives each case its own file. The first case writes none, so bad0.json is really
  // absent when it is read.
  int n = 0;
  for (const Case& c : cases) {
    auto file = tmp / ("bad" + std::to_string(n++) + ".json");
    if (c.content) test::WriteFile(file, c.content);
    if (!*c.fault) {
      EXPECT_NO_THROW(AppSettings::ReadFile(file, AppSettings::Built())) << c.content;
      continue;
    }
    try {
      AppSettings::ReadFile(file, AppSettings::Built());
      // Reached only when nothing was thrown; it records the failure and lets the remaining cases
      // run.
      ADD_FAILURE() << "accepted: " << (c.content ? c.content : "(no file)");
    } catch (const std::runtime_error& e) {
      std::string what = e.what();
      // The message has to name the file as well as the fault, so that a user can tell which
      // settings to correct.
      EXPECT_NE(what.find(file.string()), std::string::npos) << what;
      EXPECT_NE(what.find(c.fault), std::string::npos) << what;
    }
  }
  // Nothing was applied by the failures.
  EXPECT_EQ(AppConstants::settings().publicServerHost, AppSettings::Built().publicServerHost);
}

}  // namespace

namespace {

TEST_F(AppConstantsTest, SettingsFileNamesLayersAndTurnsLayerPairsOff) {
  // The collision pairs may use names defined in the same document. Fish:Fish switches off layer 9
  // against itself, and the pair 8 and 9 still collides.
  AppSettings read =
      AppSettings::Parse(R"({"layerNames":"8:Ground, 9:Fish","ignoredLayerCollisions":"Fish:Fish"})",
                         "settings", AppSettings::Built());
  AppConstants::ApplySettings(read);
  EXPECT_EQ(engine::LayerMask::NameToLayer("Ground"), 8);
  EXPECT_TRUE(engine::Physics::GetIgnoreLayerCollision(9, 9));
  EXPECT_FALSE(engine::Physics::GetIgnoreLayerCollision(8, 9));
  // The first element spells out std::pair to give the list its type; the others convert to it.
  // Bad layer text is already refused by Parse, before anything is applied, and the message starts
  // with the key at fault.
  for (auto [text, fault] :
       {std::pair{R"({"layerNames":"2:Floor"})", "layerNames: layer names: layer 2 is the built-in"},
        {R"({"ignoredLayerCollisions":"Sky:1"})",
         "ignoredLayerCollisions: ignored layer collisions: \"Sky\""},
        {R"({"layerNames":7})", "\"layerNames\" must be a string"}}) {
    try {
      AppSettings::Parse(text, "settings", AppSettings::Built());
      ADD_FAILURE() << "accepted: " << text;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(fault), std::string::npos) << e.what();
    }
  }
}

}  // namespace
