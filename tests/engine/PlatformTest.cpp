// Paths and packaged files, preferences on SQLite, the desktop Android host and the crash reporter.
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <csignal>
#include <sstream>
#include <thread>

#include "engine/platform/AndroidHost.h"
#include "engine/platform/CrashReporter.h"
#include "engine/platform/desktop/DesktopHost.h"
#include "engine/platform/Messaging.h"
#include "engine/platform/Paths.h"
#include "engine/platform/Preferences.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneFormat.h"
#include "engine/scene/SceneObject.h"
#include "tests/support/AppFixture.h"

using namespace engine;
using shoal::test::ReadFile;
using shoal::test::TempDir;
using shoal::test::WriteFile;

namespace {

// Splits with getline, so a final newline adds no empty element while a blank line in the middle
// is kept: "a\nb\n" gives two lines. The call log test relies on this when it counts its records.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The ASSERT macros return from the function they stand in, so this has to return void, and a
// failure here ends the helper but not the test that called it.
void MakeZip(const std::filesystem::path& file,
             const std::vector<std::pair<std::string, std::string>>& entries) {
  int err = 0;
  zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(z, nullptr);
  for (auto& [name, data] : entries) {
    // The last argument 0 leaves the buffer with the caller, and libzip reads it when the archive
    // is closed. The loop therefore binds references into `entries`, which outlive zip_close; a
    // local copy of the data would be gone by then.
    zip_source_t* src = zip_source_buffer(z, data.data(), data.size(), 0);
    ASSERT_GE(zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE), 0);
  }
  ASSERT_EQ(zip_close(z), 0);
}

// ---------------------------------------------------------------- package files

TEST(PackageFilesTest, FolderAndArchivesReadTheSameFiles) {
  TempDir tmp;
  auto folder = tmp / "pkg";
  WriteFile(folder / "datas/lua.ab", "LUA");
  WriteFile(folder / "datas/empty.txt", "");
  WriteFile(tmp / "outside.txt", "secret");
  // In an .apk the package paths are looked up below assets/. classes.dex is really in this
  // archive but outside that folder, so it has to read as absent.
  MakeZip(tmp / "game.apk",
          {{"assets/datas/lua.ab", "LUA"}, {"assets/datas/empty.txt", ""}, {"classes.dex", "x"}});
  // A plain zip is read from its top level. The entry "../evil" is stored under exactly that name,
  // and must be found neither by it nor as "evil".
  MakeZip(tmp / "plain.zip", {{"datas/lua.ab", "LUA"}, {"datas/empty.txt", ""}, {"../evil", "x"}});

  // The same expectations run against all three kinds of root, so a difference between folder and
  // archive reading shows up as a failure with the root's path in the trace.
  for (auto root : {folder, tmp / "game.apk", tmp / "plain.zip"}) {
    SCOPED_TRACE(root.string());
    PackageFiles p(root);
    EXPECT_TRUE(p.Exists("datas/lua.ab"));
    // Doubled slashes and "." steps are dropped before the lookup, so this names the same file as
    // "datas/lua.ab", in an archive too, where entry names are plain strings.
    EXPECT_TRUE(p.Exists("datas//./lua.ab"));
    EXPECT_EQ(p.Size("datas/lua.ab"), 3);
    ASSERT_TRUE(p.ReadAll("datas/lua.ab"));
    EXPECT_EQ(p.ReadAll("datas/lua.ab")->str(), "LUA");
    // An empty file exists, measures 0 and reads as an empty buffer.
    EXPECT_TRUE(p.Exists("datas/empty.txt"));
    EXPECT_EQ(p.Size("datas/empty.txt"), 0);
    ASSERT_TRUE(p.ReadAll("datas/empty.txt"));
    EXPECT_TRUE(p.ReadAll("datas/empty.txt")->empty());
    // Missing files and paths that climb out, are absolute or use other separators read as absent.
    for (const char* bad : {"datas/none.ab", "../outside.txt", "datas/../../outside.txt", "/etc/passwd",
                            "datas\\lua.ab", "", "datas", "classes.dex", "../evil", "evil"}) {
      SCOPED_TRACE(bad);
      EXPECT_FALSE(p.Exists(bad));
      EXPECT_EQ(p.Size(bad), 0);
      EXPECT_FALSE(p.ReadAll(bad));
    }
  }
}

// A stored (uncompressed) entry whose bytes were altered in place is refused by its CRC, and a file
// over the size limit is refused from its size alone: an 8 GiB sparse file is never read.
TEST(PackageFilesTest, AlteredEntriesAndOversizedFilesAreRefused) {
  TempDir tmp;
  const std::string payload = "original bytes of the start-up scene";
  int err = 0;
  zip_t* z = zip_open((tmp / "game.apk").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(z, nullptr);
  zip_int64_t at =
      zip_file_add(z, "assets/datas/a.txt", zip_source_buffer(z, payload.data(), payload.size(), 0), 0);
  ASSERT_GE(at, 0);
  // Stored without compression, the payload appears byte for byte in the archive, which is what
  // lets the search below find "original" in the raw file.
  ASSERT_EQ(zip_set_file_compression(z, static_cast<zip_uint64_t>(at), ZIP_CM_STORE, 0), 0);
  ASSERT_EQ(zip_close(z), 0);
  std::string bytes = ReadFile(tmp / "game.apk");
  size_t where = bytes.find("original");
  ASSERT_NE(where, std::string::npos);
  // Eight bytes replace eight, so the offsets and sizes in the archive stay valid and the checksum
  // is the one thing that no longer fits.
  bytes.replace(where, 8, "ORIGINAL");
  WriteFile(tmp / "game.apk", bytes);

  PackageFiles apk(tmp / "game.apk");
  std::string error;
  EXPECT_FALSE(apk.ReadAll("datas/a.txt", &error));
  EXPECT_NE(error.find("CRC mismatch"), std::string::npos) << error;

  WriteFile(tmp / "pkg/small.txt", "12345");
  WriteFile(tmp / "pkg/startup.scene.json", "");
  // The cast comes before the shift because 8 << 30 does not fit a 32-bit int. The result is
  // 8589934592, the size quoted in the message below.
  std::filesystem::resize_file(tmp / "pkg/startup.scene.json", uint64_t{8} << 30);  // sparse: takes no disk
  PackageFiles folder(tmp / "pkg");
  // The limit is inclusive: the five bytes of small.txt are refused with a limit of 4 and read
  // with a limit of 5.
  EXPECT_FALSE(folder.ReadAll("small.txt", &error, 4));
  EXPECT_EQ(error, "larger than 4 bytes (5 bytes)");
  ASSERT_TRUE(folder.ReadAll("small.txt", &error, 5));
  EXPECT_FALSE(folder.ReadAll("startup.scene.json", &error));
  // With no limit passed, the default of 268435456 bytes (256 MiB) applies.
  EXPECT_EQ(error, "larger than 268435456 bytes (8589934592 bytes)");

  AppOptions o;
  o.manualClock = true;
  o.dataDir = tmp / "data";
  o.packagePath = tmp / "pkg";
  App app(o);
  try {
    // The scene loader sets a tighter limit than ReadAll's default: 67108864 bytes, or 64 MiB. The
    // number in the message shows which of the two refused the file.
    SceneFormat::LoadScenePackaged(app, "startup.scene.json");
    ADD_FAILURE() << "an 8 GiB scene was accepted";
  } catch (const SceneFormatError& e) {
    EXPECT_NE(std::string(e.what()).find("larger than 67108864 bytes"), std::string::npos) << e.what();
  }
}

TEST(PackageFilesTest, DamagedArchiveIsEmptyWithAnError) {
  TempDir tmp;
  AppOptions o;
  o.manualClock = true;
  App app(o);
  // The sink is attached before the archive is opened, or the message would be logged with nobody
  // collecting it. PackageFiles is not handed the app, yet its message arrives in this app's log.
  auto log = std::make_shared<MemoryLogSink>();
  app.log().AddSink(log);
  // The text starts with the signature of a zip entry but has no archive directory, so looking at
  // the first bytes alone would not reveal the damage.
  WriteFile(tmp / "broken.apk", "PK\x03\x04 this is not an archive");
  PackageFiles p(tmp / "broken.apk");
  EXPECT_FALSE(p.Exists("datas/lua.ab"));
  EXPECT_NE(p.error().find("cannot open package archive"), std::string::npos);
  EXPECT_TRUE(log->Contains("cannot open package archive"));
  // A root that does not exist can still be constructed and queried; its files simply read as
  // absent.
  PackageFiles missing(tmp / "nothing-here");
  EXPECT_FALSE(missing.Exists("a"));
}

class PathsTest : public shoal::test::AppTest {};

TEST_F(PathsTest, DataDirectoryIsMadeOnUseAndGuarded) {
  // The directory is removed before Paths is first asked for here, so its presence two lines later
  // shows that using Paths creates it again.
  std::filesystem::remove_all(app->options().dataDir);
  Paths& paths = app->Get<Paths>();
  EXPECT_TRUE(std::filesystem::is_directory(paths.persistentDataPath()));
  EXPECT_EQ(paths.DataFile("a/b.txt"), app->options().dataDir / "a/b.txt");
  // Unlike package lookups, which report a climbing path as absent, a data path that leaves the
  // directory throws.
  EXPECT_THROW(paths.DataFile("../x"), std::invalid_argument);
  WriteFile(app->options().packagePath / "datas/version.json", "{}");
  EXPECT_TRUE(paths.package().Exists("datas/version.json"));
  // The Android host's assets are a view of the same package, so a file found through Paths is
  // found there as well.
  EXPECT_TRUE(AndroidHost::Of(*app).assets().Exists("datas/version.json"));
}

// ---------------------------------------------------------------- preferences

TEST(PreferencesTest, ValuesTypesDefaultsAndDeletion) {
  Preferences p(std::filesystem::path{});  // in memory
  EXPECT_EQ(p.GetInt("yinsixieyi"), 0);
  EXPECT_EQ(p.GetInt("yinsixieyi", 7), 7);
  p.SetInt("yinsixieyi", 1);
  p.SetFloat("MusicVolmue", 0.25f);
  // The last three bytes are the UTF-8 form of one Chinese character, so the round trip also
  // covers text outside ASCII.
  p.SetString("login_socket", "127.0.0.1:9000 \xe4\xb8\xad");
  // The quote and semicolons would end the statement early if values were pasted into the SQL
  // text. They have to come back unchanged as plain data.
  p.SetString("quote", "it's \"; DROP TABLE prefs; --");
  EXPECT_EQ(p.GetInt("yinsixieyi"), 1);
  EXPECT_FLOAT_EQ(p.GetFloat("MusicVolmue"), 0.25f);
  EXPECT_EQ(p.GetString("login_socket"), "127.0.0.1:9000 \xe4\xb8\xad");
  EXPECT_EQ(p.GetString("quote"), "it's \"; DROP TABLE prefs; --");
  // A key read as another type gives the default.
  EXPECT_EQ(p.GetInt("MusicVolmue", -1), -1);
  EXPECT_EQ(p.GetString("yinsixieyi", "d"), "d");
  EXPECT_FLOAT_EQ(p.GetFloat("login_socket", 2.f), 2.f);
  // Overwriting changes the type.
  p.SetString("yinsixieyi", "1");
  // The key now holds the text "1". It is not converted to a number, so the default 5 comes back.
  EXPECT_EQ(p.GetInt("yinsixieyi", 5), 5);
  EXPECT_TRUE(p.HasKey("quote"));
  p.DeleteKey("quote");
  // Deleting a key that was never set is allowed and does nothing.
  p.DeleteKey("never-there");
  EXPECT_FALSE(p.HasKey("quote"));
  p.DeleteAll();
  EXPECT_FALSE(p.HasKey("MusicVolmue"));
  EXPECT_FALSE(p.persistent());
}

TEST(PreferencesTest, PersistAcrossAppsInTheDataDirectory) {
  TempDir tmp;
  AppOptions o;
  o.manualClock = true;
  o.dataDir = tmp / "data";
  {
    // The inner scope destroys the first app before the second opens the same data directory. That
    // destruction is also what commits the value set after Save.
    App app(o);
    auto& p = app.Get<Preferences>();
    EXPECT_TRUE(p.persistent());
    p.SetInt("saved", 1);
    p.Save();
    p.SetInt("unsaved-at-exit", 2);  // committed when the app ends normally
  }
  App again(o);
  auto& p = again.Get<Preferences>();
  EXPECT_EQ(p.GetInt("saved"), 1);
  EXPECT_EQ(p.GetInt("unsaved-at-exit"), 2);
  EXPECT_EQ(p.file(), tmp / "data/prefs.db");
}

TEST(PreferencesTest, SavedValuesSurviveACrash) {
  TempDir tmp;
  auto file = tmp / "prefs.db";
  // No store is open in the parent at this point, since an SQLite connection must not be carried
  // across a fork.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Preferences p(file);
    p.SetInt("yinsixieyi", 1);
    p.SetString("ResVer", "1.0.3");
    p.Save();
    p.SetInt("after-save", 9);  // not saved: lost with the crash, and harmlessly so
    // abort runs no destructors, so the commit that a normal end would make does not happen and
    // the last value stays unsaved.
    std::abort();
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Confirms that the child died of a signal. Had it ended normally, the checks below would prove
  // nothing about crashes. Waiting for it first also means the store is reopened after its last
  // user is gone.
  ASSERT_TRUE(WIFSIGNALED(status));
  Preferences p(file);
  EXPECT_TRUE(p.persistent());
  EXPECT_EQ(p.GetInt("yinsixieyi"), 1);
  EXPECT_EQ(p.GetString("ResVer"), "1.0.3");
  EXPECT_FALSE(p.HasKey("after-save"));
}

// Runs `body` in a child process as the unprivileged user "nobody" (file modes bind it, as they do
// not bind root); returns the child's exit status, or -1 when it died otherwise.
int AsNobody(const std::function<int()>& body) {
  pid_t child = fork();
  if (child == 0) {
    // The group is changed first, because once the user id is given up the process may no longer
    // change its group. Exit status 100 stands apart from the 0 to 3 that the body returns. When
    // the tests do not run as root, the child keeps its current user.
    if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
    // _exit ends the child without running the exit handlers and buffered output it inherited from
    // the test runner.
    _exit(body());
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A damaged store, a store of another program's layout and a store the user may not write are all
// left as they are on disk; the run keeps its preferences in memory and says why.
TEST(PreferencesTest, UnusableStoreIsKeptAndTheRunUsesMemory) {
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path&)> make;
    const char* reason;
  } cases[] = {
      {"damaged", [](const std::filesystem::path& f) { WriteFile(f, std::string(4096, 'x')); },
       "cannot be used"},
      {"foreign layout",
       [](const std::filesystem::path& f) {
         // This is a valid SQLite file with a table of the same name but other columns, so it
         // opens normally and can be refused only by looking at its layout.
         sqlite3* db = nullptr;
         sqlite3_open(f.c_str(), &db);
         sqlite3_exec(db, "CREATE TABLE prefs(name TEXT, v); INSERT INTO prefs VALUES('theirs', 1);", nullptr,
                      nullptr, nullptr);
         sqlite3_close(db);
       },
       "not of the expected layout"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir tmp;
    AppOptions o;
    o.manualClock = true;
    o.dataDir = tmp / "data";
    App app(o);
    auto log = std::make_shared<MemoryLogSink>();
    app.log().AddSink(log);
    // The store lies next to the app's data directory, not inside it, so the app's own preferences
    // never open this file.
    c.make(tmp / "prefs.db");
    // Taken before the store is opened and compared after the inner scope has closed it, so a
    // write made on closing would be noticed too.
    const std::string before = ReadFile(tmp / "prefs.db");
    {
      Preferences p(tmp / "prefs.db");
      EXPECT_FALSE(p.persistent());
      p.SetInt("a", 1);
      EXPECT_EQ(p.GetInt("a"), 1);
      p.Save();
    }
    EXPECT_TRUE(ReadFile(tmp / "prefs.db") == before);  // untouched (binary: no dump on failure)
    EXPECT_TRUE(log->Contains("cannot be used")) << c.what;
    EXPECT_TRUE(log->Contains(c.reason)) << c.what;
  }

  // Read-only: a store made by an earlier run, no longer writable by this user.
  TempDir tmp;
  // The directory is opened to everybody so that the other user can reach the file and create
  // files beside it. What then stops the writing is the mode of the store itself.
  std::filesystem::permissions(tmp.path(), std::filesystem::perms::all);
  { Preferences(tmp / "prefs.db").SetInt("kept", 5); }
  std::filesystem::permissions(tmp / "prefs.db", std::filesystem::perms::owner_read |
                                                     std::filesystem::perms::group_read |
                                                     std::filesystem::perms::others_read);
  const std::string before = ReadFile(tmp / "prefs.db");
  // Each step that can go wrong has its own exit code: 1 for a store taken as writable, 2 for a
  // missing log message, 3 for a value not kept in memory.
  int rc = AsNobody([&] {
    auto log = std::make_shared<MemoryLogSink>();
    AppOptions o;
    o.manualClock = true;
    App app(o);
    app.log().AddSink(log);
    Preferences p(tmp / "prefs.db");
    if (p.persistent()) return 1;
    if (!log->Contains("cannot be used")) return 2;
    p.SetInt("a", 1);
    p.Save();
    return p.GetInt("a") == 1 ? 0 : 3;
  });
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(ReadFile(tmp / "prefs.db") == before);
}

// ---------------------------------------------------------------- desktop host

struct Bridge : Component, MessageReceiver {
  std::vector<std::string> received;
  bool ReceiveMessage(std::string_view method, const std::string& text) override {
    // Returns true only for the one method it takes, so a message sent under another name is not
    // recorded.
    if (method != "NativeCallBack") return false;
    received.push_back(text);
    return true;
  }
};

class HostTest : public shoal::test::AppTest {};

TEST_F(HostTest, CallsAnswerAsConfiguredAndAreLoggedAsJsonLines) {
  auto hostFile = tmp / "host.json";
  WriteFile(hostFile,
            R"({"buildMode":"debug","channel":"7","versionName":"1.2.0","packageName":"com.vela.fish",
    "classes":["com.umeng.commonsdk.UMConfigure"],"callLog":"calls.jsonl",
    "methods":{"GetIMEI":{"result":"imei-1"},"GetLevel":{"result":3},"Boom":{"throw":"java.lang.IllegalStateException: no"}}})");
  // Install takes ownership of the host and hands back a reference to the base class. The cast is
  // valid because the object just installed is a DesktopHost.
  auto& host = static_cast<DesktopHost&>(
      AndroidHost::Install(*app, std::make_unique<DesktopHost>(*app, DesktopHostConfig::Load(hostFile))));
  AndroidActivity* a = host.currentActivity();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->CallString("GetAndroidBuildMode", {}), "debug");
  EXPECT_EQ(a->CallString("GetChannel", {}), "7");
  EXPECT_EQ(a->CallString("GetIMEI", {}), "imei-1");
  EXPECT_EQ(a->CallInt("GetLevel", {}), 3);
  // Covers the argument kinds bool, text, double and null, which the log has to show as
  // [true,"x",2.0,null].
  a->Call("InitChannel", {true, std::string("x"), 2.0, std::monostate{}});
  // A method without a configured answer is no error: it gives no value where text is asked for
  // and 0 where an int is. Both calls are still logged.
  EXPECT_EQ(a->CallString("SomethingUnknown", {}), std::nullopt);
  EXPECT_EQ(a->CallInt("AlsoUnknown", {}), 0);
  try {
    a->Call("Boom", {});
    FAIL() << "no exception";
  } catch (const AndroidException& e) {
    EXPECT_STREQ(e.what(), "java.lang.IllegalStateException: no");
  }
  EXPECT_THROW(a->CallInt("GetIMEI", {}), AndroidException);  // a text where an int is expected
  a->Call("InstallApk", {(tmp / "data/rpg.apk").string()});
  EXPECT_TRUE(host.HasClass("com.umeng.commonsdk.UMConfigure"));
  EXPECT_FALSE(host.HasClass("com.other.Sdk"));
  EXPECT_EQ(host.versionName(), "1.2.0");
  EXPECT_EQ(host.packageName(), "com.vela.fish");
  EXPECT_FALSE(app->quitRequested());
  // The call only requests the end of the app. The process goes on, so the log can be checked
  // below.
  a->Call("AndroidExit", {});
  EXPECT_TRUE(app->quitRequested());

  auto lines = Lines(ReadFile(tmp / "calls.jsonl"));
  // One line for each call made on the activity, failed ones included; HasClass, versionName and
  // packageName add none. The file is read while the host is still installed, so lines must not
  // wait for its end.
  ASSERT_EQ(lines.size(), 11u);
  struct Want {
    const char* method;
    const char* args;
    const char* result;
  } want[] = {{"GetAndroidBuildMode", "[]", "\"debug\""},
              {"GetChannel", "[]", "\"7\""},
              {"GetIMEI", "[]", "\"imei-1\""},
              {"GetLevel", "[]", "3"},
              {"InitChannel", "[true,\"x\",2.0,null]", "null"},
              {"SomethingUnknown", "[]", "null"},
              {"AlsoUnknown", "[]", "0"},
              {"Boom", "[]", "null"},
              {"GetIMEI", "[]", "null"},
              {"InstallApk", nullptr, "null"},
              {"AndroidExit", "[]", "null"}};
  // Compares parsed values, not text, so member order and spacing do not matter. InstallApk has no
  // expected arguments because its path contains the temporary directory; it is checked by file
  // name after the loop.
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    rapidjson::Document d;
    d.Parse(lines[i].c_str());
    ASSERT_TRUE(d.IsObject());
    EXPECT_STREQ(d["method"].GetString(), want[i].method);
    rapidjson::Document args, result;
    if (want[i].args) {
      args.Parse(want[i].args);
      EXPECT_TRUE(d["args"] == args);
    }
    result.Parse(want[i].result);
    EXPECT_TRUE(d["result"] == result);
  }
  // Index 7 is the Boom call and index 9 is InstallApk, in the order of the table above.
  EXPECT_NE(lines[7].find("\"error\":\"java.lang.IllegalStateException: no\""), std::string::npos);
  EXPECT_NE(lines[9].find("rpg.apk"), std::string::npos);
}

TEST_F(HostTest, DefaultsWithoutAHostFile) {
  AndroidHost& host = AndroidHost::Of(*app);
  ASSERT_NE(host.currentActivity(), nullptr);
  EXPECT_EQ(host.currentActivity()->CallString("GetAndroidBuildMode", {}), "release");
  EXPECT_EQ(host.currentActivity()->CallString("GetChannel", {}), std::nullopt);  // absent channel: null
  EXPECT_FALSE(host.HasClass("com.umeng.commonsdk.UMConfigure"));
}

TEST_F(HostTest, CallbacksReachTheBridgeAtTheirGameTime) {
  // The callbacks are listed out of order on purpose: they are delivered by time, and the two at
  // 0.1 keep their order in the document. A text given as a JSON object arrives as compact JSON,
  // here {"cmd":"late"}.
  DesktopHostConfig c = DesktopHostConfig::Parse(
      R"({"callbacks":[{"time":0.5,"text":{"cmd":"late"}},{"time":0.1,"text":"early"},{"time":0.1,"text":"early2"}]})");
  AndroidHost::Install(*app, std::make_unique<DesktopHost>(*app, c));
  // Callbacks find their receiver by this object name; the next test shows what happens without
  // it.
  SceneObject* o = app->scene().CreateObject("VelaBridge");
  auto* bridge = o->AddComponent<Bridge>();
  // The margin of 1e-9 lets the run stop at a game time that rounding has left just under 0.1,
  // instead of taking one more frame.
  app->RunUntil([&] { return app->time().time >= 0.1 - 1e-9; });
  EXPECT_EQ(bridge->received, (std::vector<std::string>{"early", "early2"}));
  // Stops short of 0.5 to show that the late callback is not delivered early.
  app->RunUntil([&] { return app->time().time >= 0.45; });
  EXPECT_EQ(bridge->received.size(), 2u);
  app->RunUntil([&] { return app->time().time >= 0.5 - 1e-9; });
  EXPECT_EQ(bridge->received, (std::vector<std::string>{"early", "early2", "{\"cmd\":\"late\"}"}));
}

TEST_F(HostTest, CallbackWithoutItsObjectIsDroppedWithAWarning) {
  AndroidHost::Install(*app, std::make_unique<DesktopHost>(
                                 *app, DesktopHostConfig::Parse(R"({"callbacks":[{"time":0,"text":"x"}]})")));
  // A callback at time 0 is due in the first step, and a missing receiver costs a warning, not an
  // exception.
  app->Step();
  EXPECT_TRUE(log->Contains("dropped: no active object named VelaBridge"));
}

TEST(HostFileTest, BadDocumentsAreRefusedWithTheReason) {
  struct Case {
    const char* json;
    const char* message;
  } cases[] = {
      {"{", "invalid JSON at offset"},
      {"[]", "must be a JSON object"},
      {R"({"buildmode":"debug"})", "unknown member \"buildmode\""},
      {R"({"channel":7})", "\"channel\" must be a string or null"},
      {R"({"classes":"a"})", "\"classes\" must be an array"},
      {R"({"callbacks":[{"text":"x"}]})", "callbacks[0]: \"time\" must be a number"},
      {R"({"callbacks":[{"time":1}]})", "callbacks[0]: \"text\" is missing"},
      {R"({"methods":{"A":{"result":1.5}}})", "methods.A: \"result\" must be a string, an integer or null"},
  };
  // Messages are matched by a part of their text, which includes the place of the mistake, such as
  // callbacks[0] or methods.A. Member names are case-sensitive: "buildmode" is refused although
  // "buildMode" is known.
  for (auto& c : cases) {
    SCOPED_TRACE(c.json);
    try {
      DesktopHostConfig::Parse(c.json);
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  // An explicit null is accepted and means no channel, the same state as leaving the member out.
  auto parsed = DesktopHostConfig::Parse(R"({"channel":null})");
  EXPECT_FALSE(parsed.channel.has_value());
}

// ---------------------------------------------------------------- crash reporter

// Recurses until the stack runs out; the frame's array keeps the compiler from making it a loop.
volatile bool g_KeepRecursing = true;
// Adding frame[0] after the inner call leaves work to do on return, so the call cannot become a
// jump that reuses the frame. Each level takes at least 1024 bytes, so an 8 MiB stack is gone
// after at most 8192 calls.
[[gnu::noinline]] int Overflow(int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  return g_KeepRecursing ? Overflow(depth + 1) + frame[0] : 0;
}

TEST(CrashReporterTest, FatalSignalStackOverflowAndUncaughtExceptionWriteAReport) {
  struct Case {
    const char* what;
    const char* kind;
    const char* cause;
  } cases[] = {{"signal", "signal", "SIGSEGV"},
               {"overflow", "signal", "SIGSEGV"},
               {"exception", "exception", "std::runtime_error"}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir tmp;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Never returns into the test runner: the child dies of its crash or exits.
      [&]() noexcept {
        // The enclosing lambda is noexcept, so an exception escaping from the setup ends the child
        // through std::terminate and does not unwind into the copy of the test runner.
        AppOptions o;
        o.manualClock = true;
        o.dataDir = tmp / "data";
        App app(o);
        CrashReporter& r = CrashReporter::Of(app);
        // The ids are set before the crash because the report is written at that moment and has to
        // contain them.
        r.Init("0a1b2c3d4e");
        r.EnableExceptionHandler();
        r.SetUserId("7");
        if (std::string(c.what) == "signal") raise(SIGSEGV);
        // The argument is evaluated first, so the stack runs out before _exit is reached. A signal
        // handler cannot run on the exhausted stack, so a report for this case needs a separate
        // one.
        if (std::string(c.what) == "overflow") _exit(Overflow(0));
        // Uncaught on a thread of its own, as a worker's failure would be.
        std::thread([] { throw std::runtime_error("boom in the frame"); }).join();
      }();
      // Reached only if none of the crashes ended the child. It then exits normally and the
      // WIFSIGNALED check fails.
      _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Writing the report must not swallow the crash: the process still has to die of a signal.
    EXPECT_TRUE(WIFSIGNALED(status));
    std::vector<std::filesystem::path> reports;
    for (auto& e : std::filesystem::directory_iterator(tmp / "data/crashes")) reports.push_back(e.path());
    // Exactly one report is expected. An uncaught exception normally ends in an abort signal as
    // well, and that must not add a second report or replace the kind "exception" by "signal".
    ASSERT_EQ(reports.size(), 1u);
    std::string text = ReadFile(reports[0]);
    EXPECT_NE(text.find(std::string("kind: ") + c.kind), std::string::npos) << text;
    EXPECT_NE(text.find(c.cause), std::string::npos) << text;
    EXPECT_NE(text.find("appId: 0a1b2c3d4e"), std::string::npos);
    EXPECT_NE(text.find("userId: 7"), std::string::npos);
    EXPECT_NE(text.find("time: "), std::string::npos);
    EXPECT_NE(text.find("backtrace:\n"), std::string::npos);
    if (std::string(c.kind) == "exception") {
      EXPECT_NE(text.find("message: boom in the frame"), std::string::npos);
    }
  }
}

}  // namespace
