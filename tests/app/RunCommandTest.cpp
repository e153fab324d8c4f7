// `shoal run` as a process: the demo's start-up scene and scripts, a desktop host with a call log.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <zip.h>

#include <csignal>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using shoal::test::ReadFile;
using shoal::test::TempDir;
using shoal::test::WriteFile;

namespace {

using Result = shoal::test::ProcessResult;

// Starts the built program on the demo's scene and scripts and judges it from outside, by exit
// status, output, the host's call log and what is left in the data folder. Scripts start only
// after consent, so tests that need them press `Canvas/Xieyi/OK` at a set time. DemoArgs supplies
// the usual command line, and several tests edit it by position. Consent is stored in the data
// folder, so a second run on the same folder starts past the gate, while each test begins with a
// new temporary folder and no consent.
class RunCommandTest : public ::testing::Test {
 protected:
  // The executable goes first, so callers pass only what follows the program name, starting with
  // the subcommand.
  Result Run(const std::vector<std::string>& args) {
    std::vector<std::string> argv{SHOAL_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    return shoal::test::RunProcess(argv, tmp.path());
  }
  // The order of this list is relied on: index 2 is the scripts folder, the last item is the frame
  // count, and the last three items are the clock and frame limit. New options belong before those
  // three. 120 frames of 1/60 s make 2 s of game time.
  std::vector<std::string> DemoArgs() {
    // A call-back before the scripts run is dropped; one after reaches "nativeCallBack".
    WriteFile(tmp / "host.json", R"({"channel":"7","versionName":"1.2.0","callbacks":[
                {"time":0.1,"text":{"cmd":"early"}},{"time":1.0,"text":{"cmd":"getDeviceIds","oaid":"demo"}}],
              "callLog":")" + (tmp / "calls.jsonl").string() +
                                     "\"}");
    return {"run", "--scripts", std::string(SHOAL_SOURCE_DIR) + "/demo/scripts", "--package",
            std::string(SHOAL_SOURCE_DIR) + "/demo/scene", "--data-dir", (tmp / "data").string(), "--host",
            (tmp / "host.json").string(),
            // No game server there: whatever else runs on this machine, the session fails the same way.
            "--game-server", "127.0.0.1:1", "--fixed-clock", "--frames", "120"};
  }
  // Methods of the call log, in order.
  std::vector<std::string> Calls() {
    // The log holds one JSON object a line; a line without a method name is skipped, and the rest
    // keep their order, which tests compare exactly.
    std::vector<std::string> out;
    std::istringstream in(ReadFile(tmp / "calls.jsonl"));
    // The `re` delimiter is needed because the pattern itself contains `)"`, which would end a
    // plain raw string.
    std::regex method(R"re("method"\s*:\s*"([^"]*)")re");
    for (std::string line; std::getline(in, line);) {
      std::smatch m;
      if (std::regex_search(line, m, method)) out.push_back(m[1]);
    }
    return out;
  }
  static size_t Occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    // The search resumes behind each match, so overlapping matches count once: "aa" is found twice
    // in "aaaa". `what` must not be empty, or the search would stay at the same place for ever.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
  }
  TempDir tmp;
};

TEST_F(RunCommandTest, HelpDocumentsEveryOption) {
  Result r = Run({"run", "--help"});
  EXPECT_EQ(r.code, 0);
  for (const char* opt : {"--data-dir", "--package", "--host", "--settings", "--frames", "--seconds",
                          "--fixed-clock", "--press", "--back-key", "--scripts"})
    EXPECT_NE(r.out.find(opt), std::string::npos) << opt;
}

TEST_F(RunCommandTest, DemoConsentThenScriptsThenDoubleBackKeyExits) {
  std::vector<std::string> args = DemoArgs();
  // The times depend on each other. Consent at 0.5 s falls after the host's call-back at 0.1 s and
  // before the one at 1.0 s, so one is dropped and one arrives. The back keys are 0.4 s apart,
  // close enough to count as a double press, and both come before the 2 s limit.
  for (const char* extra : {"--press", "Canvas/Xieyi/OK@0.5", "--back-key", "1.5", "--back-key", "1.9"})
    args.push_back(extra);
  Result r = Run(args);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("ln_private need to choice!\n"), std::string::npos);
  EXPECT_NE(r.out.find("ln_private InitBtn agree!\n"), std::string::npos);
  EXPECT_NE(r.out.find("demo main loaded, Main.Instance is empty\n"), std::string::npos);
  EXPECT_NE(r.out.find("demo start, Main.Instance is set\n"), std::string::npos);
  EXPECT_NE(r.out.find("demo rapidjson round trip ok\n"), std::string::npos);
  EXPECT_NE(r.out.find("demo update 30 frames"), std::string::npos);
  EXPECT_NE(r.out.find("双击返回按钮\n"), std::string::npos);
  EXPECT_NE(
      r.out.find("demo nativeCallBack {\"cmd\":\"getDeviceIds\",\"oaid\":\"demo\"} (cmd getDeviceIds)\n"),
      std::string::npos);
  EXPECT_EQ(r.out.find("early"), std::string::npos);
  EXPECT_NE(r.out.find("[loading] ["), std::string::npos);
  EXPECT_NE(r.out.find("100% "), std::string::npos);
  // The start-up commands in order; the demo's start asks for the channel once more itself.
  EXPECT_EQ(Calls(),
            (std::vector<std::string>{"GetAndroidBuildMode", "GetChannel", "InitChannel", "LoadMsaoaidsec",
                                      "GetChannel", "GetChannel", "getDeviceIds", "AndroidExit"}));

  // The next start skips the gate.
  std::vector<std::string> again = DemoArgs();
  // The last item is the frame count, so this run lasts half a second. It has no press: the
  // scripts can start only through the consent stored by the run before.
  again.back() = "30";
  fs::remove(tmp / "calls.jsonl");
  r = Run(again);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("ln_private already agree!\n"), std::string::npos);
  EXPECT_EQ(r.out.find("ln_private need to choice!"), std::string::npos);
  // Counted rather than searched for, since skipping the gate must not start the scripts a second
  // time.
  EXPECT_EQ(Occurrences(r.out, "demo start, Main.Instance is set\n"), 1u);
}

TEST_F(RunCommandTest, WithoutConsentNothingStarts) {
  // No press is given, so the gate stays open for all 120 frames; that is still a normal end with
  // status 0.
  Result r = Run(DemoArgs());
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("ln_private need to choice!"), std::string::npos);
  EXPECT_EQ(r.out.find("demo start"), std::string::npos);
  // The channel is not even asked for before consent: the build mode is the one call the host
  // sees.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"GetAndroidBuildMode"}));
}

// Scripts learn whether they are a bot player (and its identity) from the command line alone.
TEST_F(RunCommandTest, BotFlagAndNameReachTheScripts) {
  // The brackets make an empty name visible, as `[]`.
  WriteFile(
      tmp / "scripts" / "main.lua",
      "function start() print('bot ' .. tostring(LCC.IsBot()) .. ' [' .. LCC.GetBotName() .. ']') end\n");
  struct Case {
    std::vector<std::string> extra;
    const char* line;
  };
  // `--bot` alone brings the name `bot`, and `--bot-name` alone also turns the bot flag on.
  for (const Case& c : {Case{{}, "bot false []"}, Case{{"--bot"}, "bot true [bot]"},
                        Case{{"--bot-name", "bot-00007"}, "bot true [bot-00007]"}}) {
    // The cases share one data folder, so from the second on consent is already stored, and the
    // press that is then not needed must not fail the run. Without the press the first case would
    // never reach `start`.
    std::vector<std::string> args = {"run",
                                     "--scripts",
                                     (tmp / "scripts").string(),
                                     "--package",
                                     std::string(SHOAL_SOURCE_DIR) + "/demo/scene",
                                     "--data-dir",
                                     (tmp / "data").string(),
                                     "--fixed-clock",
                                     "--frames",
                                     "40",
                                     "--press",
                                     "Canvas/Xieyi/OK@0.1"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    Result r = Run(args);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find(std::string(c.line) + "\n"), std::string::npos) << c.line << "\n" << r.out;
  }
}

TEST_F(RunCommandTest, AnArchivePackageAndASettingsFileAndATimeLimit) {
  // An .apk keeps its files below assets/.
  const std::string scene = ReadFile(std::string(SHOAL_SOURCE_DIR) + "/demo/scene/startup.scene.json");
  const fs::path apk = tmp / "game.apk";
  int err = 0;
  zip_t* z = zip_open(apk.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(z, nullptr);
  // The final 0 leaves the buffer with the caller, and libzip reads it only when the archive is
  // closed, so `scene` has to live until then.
  zip_source_t* src = zip_source_buffer(z, scene.data(), scene.size(), 0);
  // On success the archive takes over the source, so it is not freed here.
  ASSERT_GE(zip_file_add(z, "assets/startup.scene.json", src, ZIP_FL_OVERWRITE), 0);
  // Closing is what writes the file; the run below could not open the package before it.
  ASSERT_EQ(zip_close(z), 0);
  WriteFile(tmp / "settings.json", R"({"crashAppId":"0a1b2c3d4e"})");
  // One second at the fixed clock is 60 frames, and the press at 0.25 s falls at frame 15, which
  // leaves 60 - 15 = 45 for the scripts. That is why the 30-frame line must appear and the
  // 60-frame line must not.
  Result r = Run({"run", "--package", apk.string(), "--data-dir", (tmp / "data").string(), "--settings",
                  (tmp / "settings.json").string(), "--scripts",
                  std::string(SHOAL_SOURCE_DIR) + "/demo/scripts", "--fixed-clock", "--seconds", "1",
                  "--press", "Canvas/Xieyi/OK@0.25", "--game-server", "127.0.0.1:1"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("demo start, Main.Instance is set\n"), std::string::npos);
  EXPECT_NE(r.out.find("demo update 30 frames"), std::string::npos);  // 45 frames ran after the press
  EXPECT_EQ(r.out.find("demo update 60 frames"), std::string::npos);  // and no more than 60 in all
}

TEST_F(RunCommandTest, BadInputIsRefusedBeforeAnythingRuns) {
  WriteFile(tmp / "bad-settings.json", R"({"crashAppId":"xyz"})");
  // The brackets balance, so this is well-formed JSON; it has to be refused for its depth alone,
  // 100000 levels against a limit of 128.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  WriteFile(tmp / "deep.json", "{\"a\":" + deep + "}");
  // The path is relative and its folder does not exist; the last check of this test looks for it
  // in the temporary folder.
  WriteFile(tmp / "lost-log.json", R"({"callLog":"nowhere/calls.jsonl"})");
  WriteFile(tmp / "bad-port.json", R"({"hotUpdateHost":"http://127.0.0.1:99999"})");
  // A row is wrong in one respect, so its message shows which check refused it. The message is a
  // fragment, enough to tell the checks apart without fixing the full wording.
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"run", "--package", (tmp / "nothing").string()}, "does not exist"},
      {{"run", "--package", std::string(SHOAL_SOURCE_DIR) + "/demo/scene", "--press", "Canvas/Xieyi/OK"},
       "expected PATH@SECONDS"},
      {{"run", "--package", std::string(SHOAL_SOURCE_DIR) + "/demo/scene", "--press", "Canvas/Xieyi/OK@soon"},
       "is not a number of seconds"},
      {{"run", "--package", std::string(SHOAL_SOURCE_DIR) + "/demo/scene", "--settings",
        (tmp / "bad-settings.json").string()},
       "crashAppId must be 10 hexadecimal"},
      {{"run", "--package", std::string(SHOAL_SOURCE_DIR) + "/demo/scene", "--host",
        (tmp / "none.json").string()},
       "no such file"},
      {{"run", "--package", std::string(SHOAL_SOURCE_DIR) + "/demo/scene", "--settings",
        (tmp / "deep.json").string()},
       "nested deeper than 128 levels"},
      {{"run", "--package", std::string(SHOAL_SOURCE_DIR) + "/demo/scene", "--host",
        (tmp / "deep.json").string()},
       "nested deeper than 128 levels"},
      {{"run", "--package", std::string(SHOAL_SOURCE_DIR) + "/demo/scene", "--host",
        (tmp / "lost-log.json").string()},
       "the folder of the call log"},
      {{"run", "--package", std::string(SHOAL_SOURCE_DIR) + "/demo/scene", "--settings",
        (tmp / "bad-port.json").string()},
       "hotUpdateHost has a port that is not a number from 1 to 65535"},
      // Option errors: status 2 like every usage error, with ranges a person can read.
      {{"run", "--package", std::string(SHOAL_SOURCE_DIR) + "/demo/scene", "--seconds", "-2"},
       "--seconds: \"-2\" is not a number of 0 or more"},
      {{"run", "--package", std::string(SHOAL_SOURCE_DIR) + "/demo/scene", "--no-such-option"},
       "--no-such-option"},
      {{"run", "--package", tmp.path().string()}, "holds no start-up scene"},
      {{"run", "--package", std::string(SHOAL_SOURCE_DIR) + "/demo/scene", "--scripts",
        (tmp / "none").string()},
       "not a folder"},
      {{"run", "--package", std::string(SHOAL_SOURCE_DIR) + "/demo/scene", "--game-server", "localhost"},
       "--game-server localhost: give HOST:PORT"},
      {{"run", "--package", std::string(SHOAL_SOURCE_DIR) + "/demo/scene", "--game-server", "h:70000"},
       "--game-server h:70000: give HOST:PORT"},
  };
  for (const Case& c : cases) {
    // The options common to all rows are added to a copy. Should a bad value be accepted by
    // mistake, five frames end the run instead of leaving the test waiting.
    std::vector<std::string> args = c.args;
    args.push_back("--data-dir");
    args.push_back((tmp / "data-bad").string());
    args.push_back("--fixed-clock");
    args.push_back("--frames");
    args.push_back("5");
    Result r = Run(args);
    EXPECT_EQ(r.code, 2) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(tmp / "data-bad")) << c.message;  // nothing written
  }
  EXPECT_FALSE(fs::exists(tmp / "nowhere"));  // the call log's folder was not made either
}

// A `main` that does not load ends the run through the quit path, and the status says it failed.
TEST_F(RunCommandTest, ScriptsThatDoNotLoadEndTheRunWithStatusOne) {
  fs::create_directories(tmp / "scripts");
  WriteFile(tmp / "scripts/main.lua", "this is not lua (");
  std::vector<std::string> args = DemoArgs();
  // Replaces the value after `--scripts`; the rest of the demo's command line stays.
  args[2] = (tmp / "scripts").string();
  // The press is required here: `main` is loaded only after consent, so without it the broken file
  // would never be read and the run would end with status 0.
  args.push_back("--press");
  args.push_back("Canvas/Xieyi/OK@0.25");
  Result r = Run(args);
  EXPECT_EQ(r.code, 1) << r.out << r.err;
  EXPECT_NE(r.err.find("main failed to load"), std::string::npos) << r.err;
  // The failure must still pass through the quit calls and not simply end the process.
  EXPECT_NE(r.out.find("ln_socket Main OnApplicationQuit"), std::string::npos) << r.out;
}

// SIGTERM (and SIGINT) in a real-clock run: the frame ends, the quit calls run, the preferences are
// committed, and the status is 128 + the signal.
TEST_F(RunCommandTest, SigtermEndsARealClockRunThroughTheQuitPath) {
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    // Each signal starts without consent. Otherwise the second round would find what the first one
    // stored, and the check at its end would prove nothing.
    fs::remove_all(tmp / "data");
    std::vector<std::string> args = DemoArgs();
    // Drops `--fixed-clock`, `--frames` and `120`, so only the signal ends this run.
    args.resize(args.size() - 3);  // the real clock, no frame limit
    // ChildProcess is given the whole command line, so the executable is added here as Run does
    // elsewhere.
    args.insert(args.begin(), SHOAL_EXE);
    args.push_back("--press");
    args.push_back("Canvas/Xieyi/OK@0.2");
    shoal::test::ChildProcess child(args);
    // Waiting for this line puts the signal after the press and the start of the scripts; sent
    // earlier, it could arrive before there is any consent to save.
    ASSERT_TRUE(child.ReadUntil("demo start, Main.Instance is set")) << child.output;
    child.Signal(sig);
    // SIGTERM is 15 and SIGINT is 2, so the statuses are 143 and 130.
    EXPECT_EQ(child.Wait(), 128 + sig) << child.output;
    EXPECT_NE(child.output.find(sig == SIGTERM ? "[run] SIGTERM: quitting" : "[run] SIGINT: quitting"),
              std::string::npos);
    EXPECT_NE(child.output.find("ln_socket Main OnApplicationQuit"), std::string::npos) << child.output;
    // The consent given in this run is in the store the next run reads.
    Result again = Run({"run", "--scripts", std::string(SHOAL_SOURCE_DIR) + "/demo/scripts", "--package",
                        std::string(SHOAL_SOURCE_DIR) + "/demo/scene", "--data-dir", (tmp / "data").string(),
                        "--fixed-clock", "--frames", "5", "--game-server", "127.0.0.1:1"});
    // This run has no press, so passing the gate proves that the interrupted run wrote its
    // preferences.
    EXPECT_EQ(again.code, 0) << again.err;
    EXPECT_NE(again.out.find("ln_private already agree!"), std::string::npos) << again.out;
  }
}

}  // namespace
