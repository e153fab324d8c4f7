// `shoal run`: runs the shell from an application package, headless, with the loading screen's
// status line and progress bar shown on the terminal as they change.
#include "app/RunCommand.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/Commands.h"
#include "app/EditorRunOptions.h"
#include "app/RunDisplay.h"
#include "app/ScriptErrorScreen.h"
#include "app/SignalQuit.h"
#include "core/AppConstants.h"
#include "engine/audio/AudioDevice.h"
#include "engine/audio/sdl/SdlAudioDevice.h"
#include "engine/core/App.h"
#include "engine/core/FrameProfiler.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/io/Bytes.h"
#include "engine/platform/AndroidHost.h"
#include "engine/platform/PackageFiles.h"
#include "engine/platform/desktop/DesktopHost.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "hotupdate/CheckResource.h"
#include "resources/LoadManager.h"
#include "resources/LocalStart.h"
#include "scriptapi/LCC.h"
#include "startup/Main.h"
#include "startup/ShellComponents.h"

namespace fs = std::filesystem;

namespace shoal::app {

namespace {

// One --press option after parsing: the scene path of the button and the game time in seconds at
// which TimedInput queues the press.
struct TimedPress {
  std::string path;
  double seconds;
};

// The options as CLI11 fills them, before they are checked. CheckRunOptions turns them into a
// RunPlan; Run still reads the paths and flags from here.
struct RunOptions {
  fs::path dataDir = "shoal-data";
  fs::path package;
  fs::path host;
  fs::path settings;
  fs::path scripts;
  bool watch = false;
  std::string gameServer;
  std::string scene = kStartupSceneFile;
  // A negative value in frames or seconds means that no limit was given. The command line refuses
  // negative numbers, so -1 cannot come from the user.
  int64_t frames = -1;
  double seconds = -1;
  bool fixedClock = false;
  // Raw PATH@SECONDS texts. They are only collected while the command line is parsed and are taken
  // apart in CheckRunOptions.
  std::vector<std::string> pressSpecs;
  std::vector<double> backKeys;
  bool quiet = false;
  DisplayOptions display;
  fs::path logFile;
  fs::path profile;  // the frames' trace (Chrome trace-event JSON)
  std::string audio = "auto";
  fs::path audioFile;
  EditorRunOptions editors;
  bool bot = false;
  // A name that is not empty turns the bot on even without --bot. With --bot alone, Run passes the
  // name "bot".
  std::string botName;
};

// "Canvas/Xieyi/OK@1.5" -> path and seconds.
TimedPress ParsePress(const std::string& arg) {
  // ParseTimedArgument splits at the last '@', so a path may itself hold one: "A@B@2" gives the
  // path "A@B" and 2 seconds. Its invalid_argument becomes a UsageError, the type that the other
  // option checks throw.
  try {
    auto [path, seconds] = ParseTimedArgument("--press", arg, "PATH@SECONDS, e.g. Canvas/Xieyi/OK@1.5");
    return TimedPress{path, seconds};
  } catch (const std::invalid_argument& e) {
    throw UsageError(e.what());
  }
}

// Module names as `require` sees them: "ui/login.lua" -> "ui.login.lua".
void ReadScripts(const fs::path& dir, std::unordered_map<std::string, engine::Bytes>& table) {
  // Fills the table with every .lua file below the folder, and throws UsageError if the folder or
  // a file cannot be read. Run uses it for the first table and ScriptWatch for each later look, so
  // both build their keys in the same way.
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) throw UsageError("--scripts " + dir.string() + ": not a folder");
  std::vector<fs::path> files;
  for (auto it = fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file() && it->path().extension() == ".lua") files.push_back(it->path());
  }
  if (ec) throw UsageError("--scripts " + dir.string() + ": " + ec.message());
  // Directory iteration has no fixed order. Sorting makes an error name the same file on every
  // run.
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    fs::path rel = fs::relative(file, dir);
    std::string key;
    // Each folder of the relative path adds its name and a dot: for ui/login.lua the loop gives
    // "ui." and the file name completes "ui.login.lua".
    for (const fs::path& part : rel.parent_path()) key += part.string() + ".";
    key += rel.filename().string();
    engine::Bytes bytes = engine::ReadFileBytes(file);
    if (!bytes) throw UsageError("--scripts: cannot read " + file.string());
    // Two paths can meet in one key: ui/login.lua and a file called ui.login.lua at the top both
    // give "ui.login.lua". emplace keeps the first and reports the clash, which ends the read
    // instead of letting one module hide the other.
    if (!table.emplace(key, std::move(bytes)).second)
      throw UsageError("--scripts: two files give the module key " + key);
  }
}

// The loading screen on the terminal: the status line and a bar, printed whenever either changes.
class LoadingDisplay {
 public:
  explicit LoadingDisplay(bool enabled) : m_Enabled(enabled) {}
  // The start-up component, once the scene has one.
  Main* main() const { return m_Main.get(); }
  // Runs at the end of each frame. The component is looked up before the m_Enabled test because
  // the other run hooks get it through main(), also when --quiet-loading prints nothing.
  void Frame(engine::Scene& scene) {
    if (!m_Main) m_Main = FindMain(scene);
    if (!m_Enabled) return;
    Main* main = m_Main.get();
    if (!main) return;
    // The panel counts as waiting while it is active, is not scaled to zero and btnBool is still
    // false. A scale of 0 hides an object that stays active, so the active flag alone would not
    // tell.
    bool consent = main->xieyiObj && main->xieyiObj->activeInHierarchy() &&
                   main->xieyiObj->node()->localScale().x != 0 && !main->btnBool;
    if (consent && !m_ConsentShown)
      std::fprintf(
          stdout,
          "[consent] the consent panel waits for Canvas/Xieyi/OK (--press Canvas/Xieyi/OK@SECONDS)\n");
    // Remembered in both directions, so the hint is printed once per appearance and again if the
    // panel goes away and comes back.
    m_ConsentShown = consent;
    std::string status = main->text_Debug ? main->text_Debug->text() : std::string();
    // -1 stands for a loading screen without a bar. The line then holds the status text alone.
    float value = main->bar ? main->bar->value() : -1.0f;
    bool shown = !main->obj_go || main->obj_go->node()->localScale().x != 0;
    // While the screen is hidden the remembered values are left alone, so text that changed in the
    // meantime is printed when the screen shows again.
    if (!shown || (status == m_Status && value == m_Value)) return;
    m_Status = status;
    m_Value = value;
    std::string line = "[loading] ";
    if (value >= 0) {
      constexpr int kWidth = 30;
      // The clamp keeps the count within 0..30; a value outside 0..1 would otherwise make the
      // length of the dotted part negative. A value of 0.4 gives 12 '#', 18 '.' and " 40%".
      int filled = static_cast<int>(std::lround(std::clamp(value, 0.0f, 1.0f) * kWidth));
      line += "[" + std::string(filled, '#') + std::string(kWidth - filled, '.') + "] " +
              fmt::format("{:3d}%", static_cast<int>(std::lround(std::clamp(value, 0.0f, 1.0f) * 100))) + " ";
    }
    line += status;
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
  }

 private:
  // Returns the first match in the order of the scene's objects, or null while no object carries
  // the component. Frame asks again on each frame until one is found.
  static Main* FindMain(engine::Scene& scene) {
    for (engine::SceneObject* o : scene.objects())
      if (Main* m = o->GetComponent<Main>()) return m;
    return nullptr;
  }
  bool m_Enabled;
  bool m_ConsentShown = false;
  engine::Ref<Main> m_Main;
  std::string m_Status;
  // Differs from -1, the value for a missing bar, so the first visible state is printed even with
  // no bar and an empty status.
  float m_Value = -2;
};

// Whether this machine has anything to play sound on: a sound server's socket or sound cards. Without
// either, SDL's drivers would only fill the terminal with their failures.
bool HasSoundOutput() {
  // Looks only for signs of an output and opens nothing. StartSound asks this for "auto" alone; a
  // driver given by name is tried whatever the answer is.
  std::error_code ec;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
    fs::path dir(runtime);
    if (fs::exists(dir / "pulse" / "native", ec) || fs::exists(dir / "pipewire-0", ec)) return true;
  }
  // A server named in the environment may have no socket in the runtime folder, so the variable
  // being set is enough.
  if (std::getenv("PULSE_SERVER")) return true;
  return fs::exists("/dev/snd", ec);
}

// What the options name, read and checked before anything starts, so a typo loses nothing.
struct RunPlan {
  std::vector<TimedPress> presses;
  DisplayPlan display;
  std::string audioDriver;
  // Empty when --settings was not given; the same holds for hostConfig and --host. Run then leaves
  // that part of the set-up alone.
  std::optional<AppSettings> settings;
  std::optional<engine::DesktopHostConfig> hostConfig;
  std::unordered_map<std::string, engine::Bytes> scripts;
};

// The files and folders the options name.
// (the path editor picks its own start-up scene here)
void CheckRunPaths(RunOptions& o) {
  // The editor options come first because they can replace o.scene, and CheckRunOptions later
  // looks for that scene in the package. This is why the options are taken by a reference that is
  // not const.
  std::error_code ec;
  try {
    CheckEditorRunOptions(o.editors, o.scene, kStartupSceneFile);
  } catch (const std::invalid_argument& e) {
    throw UsageError(e.what());
  }
  if (o.package.empty())
    throw UsageError("--package is required: the application package (folder or archive)");
  if (!fs::exists(o.package, ec)) throw UsageError("--package " + o.package.string() + ": does not exist");
  if (!o.host.empty() && !fs::is_regular_file(o.host, ec))
    throw UsageError("--host " + o.host.string() + ": no such file");
  if (!o.settings.empty() && !fs::is_regular_file(o.settings, ec))
    throw UsageError("--settings " + o.settings.string() + ": no such file");
  if (!o.logFile.empty()) {
    // Made absolute first because a bare name such as run.log has an empty parent path, which
    // would fail the folder test. As an absolute path its parent is the current folder.
    fs::path parent = fs::absolute(o.logFile, ec).parent_path();
    if (ec || !fs::is_directory(parent, ec) || fs::is_directory(o.logFile, ec))
      throw UsageError("--log-file " + o.logFile.string() + ": not a file in an existing folder");
  }
  if (!o.profile.empty()) {
    fs::path parent = fs::absolute(o.profile, ec).parent_path();
    if (ec || !fs::is_directory(parent, ec) || fs::is_directory(o.profile, ec))
      throw UsageError("--profile " + o.profile.string() + ": not a file in an existing folder");
  }
}

// The sound driver the audio options ask for ("auto", "none" or an SDL driver's name).
std::string CheckAudioOptions(const RunOptions& o) {
  // Settles how --audio and --audio-file go together. A file with "auto" means "disk"; a file with
  // another driver, or "disk" without a file, is refused. StartSound can therefore count on a file
  // path being there exactly when the driver is "disk".
  std::error_code ec;
  std::string driver = o.audio;
  if (!o.audioFile.empty()) {
    if (driver == "auto") driver = "disk";
    if (driver != "disk") throw UsageError("--audio-file goes with --audio disk");
    fs::path folder = fs::absolute(o.audioFile).parent_path();
    if (!fs::is_directory(folder, ec)) throw UsageError("--audio-file: no folder " + folder.string());
  } else if (driver == "disk") {
    throw UsageError("--audio disk needs --audio-file PATH");
  }
  return driver;
}

// "HOST:PORT" with a port of 1..65535 and a host without blanks or slashes.
void CheckGameServer(const std::string& address) {
  const size_t colon = address.rfind(':');
  const std::string host = colon == std::string::npos ? "" : address.substr(0, colon);
  const std::string port = colon == std::string::npos ? "" : address.substr(colon + 1);
  bool ok = !host.empty() && host.find_first_of(" \t/\\") == std::string::npos && !port.empty() &&
            port.size() <= 5 && port.find_first_not_of("0123456789") == std::string::npos;
  if (ok) {
    // The checks for digits only and at most five characters come before this, so stol can neither
    // throw nor overflow. A text such as 70000 passes them and is stopped by the range.
    const long n = std::stol(port);
    ok = n >= 1 && n <= 65535;
  }
  if (!ok) throw UsageError("--game-server " + address + ": give HOST:PORT, e.g. 127.0.0.1:11121");
}

// Throws UsageError at the first option that cannot be used. No App exists yet and nothing has
// been written, so a refused run leaves no data folder behind. CheckRunPaths must stay first: it
// settles the scene that the package is searched for.
RunPlan CheckRunOptions(RunOptions& o) {
  CheckRunPaths(o);
  RunPlan plan;
  for (const std::string& arg : o.pressSpecs) plan.presses.push_back(ParsePress(arg));
  try {
    plan.display = PlanDisplay(o.display);
  } catch (const std::invalid_argument& e) {
    throw UsageError(e.what());
  }
  // The not-finite test is needed beside the comparison: NaN < 0 is false, so a NaN would pass
  // and, being unordered, would spoil the sort in TimedInput.
  for (double t : o.backKeys)
    if (!std::isfinite(t) || t < 0) throw UsageError("--back-key: seconds must be 0 or more");
  plan.audioDriver = CheckAudioOptions(o);
  try {
    if (!o.settings.empty()) plan.settings = AppSettings::ReadFile(o.settings, AppSettings::Built());
    if (!o.host.empty()) plan.hostConfig = engine::DesktopHostConfig::Load(o.host);
  } catch (const std::runtime_error& e) {
    throw UsageError(e.what());
  }
  std::error_code ec;
  // A call log given as a bare file name has no parent path and is not checked for a folder.
  if (plan.hostConfig && plan.hostConfig->callLog.has_parent_path() &&
      !fs::is_directory(plan.hostConfig->callLog.parent_path(), ec))
    throw UsageError("--host " + o.host.string() + ": the folder of the call log " +
                     plan.hostConfig->callLog.string() + " does not exist");
  {
    // The block ends the life of this reader before the App is created with the same package path.
    // The reader's own error, if it has one, is added to the message, so an archive that cannot be
    // opened is told apart from one that lacks the scene.
    engine::PackageFiles package(o.package);
    if (!package.Exists(o.scene))
      throw UsageError("the application package " + o.package.string() + " holds no start-up scene " +
                       o.scene + (package.error().empty() ? "" : " (" + package.error() + ")"));
  }
  if (o.watch && o.scripts.empty()) throw UsageError("--watch needs --scripts: the folder to watch");
  if (!o.gameServer.empty()) CheckGameServer(o.gameServer);
  if (!o.scripts.empty()) ReadScripts(o.scripts, plan.scripts);
  return plan;
}

// Opens the sound output the options chose; "auto" runs silent where nothing can play.
void StartSound(engine::App& app, const std::string& driver, const fs::path& file) {
  // Silence is a normal outcome for "auto" and is only logged. A driver asked for by name that
  // does not open ends the run with a UsageError.
  if (driver == "auto" && !HasSoundOutput()) {
    engine::LogInfo("[run] no sound output on this machine: running silent");
    return;
  }
  if (driver == "none") return;
  engine::SdlAudioDevice::Options ad;
  // For "auto" the driver field keeps its default, which leaves the choice to the device code.
  if (driver != "auto") ad.driver = driver;
  // SDL's disk driver takes the output file as its device name. For the other drivers the path is
  // empty, because CheckAudioOptions lets a file through only with "disk".
  ad.device = file.string();
  std::string why;
  if (auto device = engine::SdlAudioDevice::Open(ad, &why)) {
    engine::LogInfo("[run] sound through SDL's " + device->driver() + " driver");
    engine::Audio::Of(app).SetDevice(std::move(device));
  } else if (driver == "auto") {
    engine::LogInfo("[run] no sound output (" + why + "): running silent");
  } else {
    throw UsageError("--audio " + driver + ": " + why);
  }
}

// Presses and back keys at their game time; queued in the frame they fall due.
class TimedInput {
 public:
  // Both lists are sorted because Frame keeps just one index into each and stops at the first
  // entry that is not due. An early entry behind a late one would wait for the late one.
  TimedInput(std::vector<TimedPress> presses, std::vector<double> backKeys)
      : m_Presses(std::move(presses)), m_BackKeys(std::move(backKeys)) {
    std::sort(m_Presses.begin(), m_Presses.end(), [](auto& a, auto& b) { return a.seconds < b.seconds; });
    std::sort(m_BackKeys.begin(), m_BackKeys.end());
  }
  void Frame(double now) {
    // The loop queues everything that has fallen due, so a long frame skips nothing. The small
    // tolerance covers rounding: 90 steps of 1/60 s may add up to slightly less than 1.5, and a
    // press at 1.5 would slip to the next frame.
    while (m_NextPress < m_Presses.size() && m_Presses[m_NextPress].seconds <= now + 1e-9) {
      engine::LogInfo("[run] press " + m_Presses[m_NextPress].path);
      engine::EventSystem::Current().QueuePress(m_Presses[m_NextPress].path);
      ++m_NextPress;
    }
    while (m_NextBack < m_BackKeys.size() && m_BackKeys[m_NextBack] <= now + 1e-9) {
      engine::LogInfo(fmt::format("[run] back key at {:.3f}", now));
      engine::Input::Current().QueueKeyPress(engine::KeyCode::Escape);
      ++m_NextBack;
    }
  }

 private:
  std::vector<TimedPress> m_Presses;
  std::vector<double> m_BackKeys;
  size_t m_NextPress = 0, m_NextBack = 0;
};

// --watch: the script folder is read again about three times a second (real time); when any script
// changed, the scripts are reloaded in place. A folder that cannot be read is logged and tried again.
class ScriptWatch {
 public:
  // The first read is the state that later looks are compared with, so starting to watch causes no
  // reload by itself. A folder that cannot be read throws here, while Frame only logs it.
  explicit ScriptWatch(fs::path folder) : m_Folder(std::move(folder)) { ReadScripts(m_Folder, m_Watched); }
  // Modules every reload keeps beside the folder's (the script data archive's; the folder's win).
  void SetData(std::unordered_map<std::string, engine::Bytes> data) { m_Data = std::move(data); }
  void Frame(Main* main) {
    const auto now = std::chrono::steady_clock::now();
    if (!main || now < m_NextLook) return;
    // The scripts are reloaded only when they run or have failed to start. In the other stages the
    // start-up is still under way, and m_NextLook is left as it is so the first look follows as
    // soon as the stage allows it.
    if (main->stage() != Main::Stage::Running && main->stage() != Main::Stage::ScriptsFailed) return;
    m_NextLook = now + std::chrono::milliseconds(300);
    std::unordered_map<std::string, engine::Bytes> table;
    try {
      ReadScripts(m_Folder, table);
    } catch (const std::exception& e) {
      engine::LogError(std::string("[watch] ") + e.what());
      // m_Watched is unchanged here, so whatever changed is still seen as a change once the folder
      // can be read again.
      return;
    }
    if (Same(table, m_Watched)) return;
    // Stored before the reload and whatever its result, so a script that does not compile is tried
    // once per change and not at every look. It must also come before the archive's modules are
    // added below, as the next comparison is with the folder alone.
    m_Watched = table;
    engine::LogInfo("[watch] " + m_Folder.string() + " changed: reloading the scripts (" +
                    std::to_string(table.size()) + " files)");
    // emplace leaves a key that is already there, which is how the folder's file wins. The entries
    // are copied because later reloads need m_Data again.
    for (const auto& [key, bytes] : m_Data) table.emplace(key, bytes);
    // The whole table is replaced and not merged, so a module whose file was deleted is gone after
    // the reload.
    CheckResource::LuaFileData() = std::move(table);
    if (main->ReloadScripts())
      engine::LogInfo("[watch] the scripts started again");
    else if (main->scriptFault() && main->scriptFault()->scriptsRunning)
      engine::LogError(
          "[watch] the changed scripts do not compile: the last good ones keep running; the next "
          "change is tried again");
    else
      engine::LogError("[watch] the new scripts did not start; the next change is tried again");
  }

 private:
  static bool Same(const std::unordered_map<std::string, engine::Bytes>& a,
                   const std::unordered_map<std::string, engine::Bytes>& b) {
    // With equal sizes and unique keys, finding each key of a in b proves that both hold the same
    // keys. The contents are compared, not the pointers, since each look reads the files anew. An
    // entry without bytes counts as a change.
    if (a.size() != b.size()) return false;
    for (const auto& [key, bytes] : a) {
      auto it = b.find(key);
      if (it == b.end() || !bytes || !it->second || bytes->str() != it->second->str()) return false;
    }
    return true;
  }
  fs::path m_Folder;
  std::unordered_map<std::string, engine::Bytes> m_Watched;
  std::unordered_map<std::string, engine::Bytes> m_Data;
  std::chrono::steady_clock::time_point m_NextLook = std::chrono::steady_clock::now();
};

// The shell's state watched at the end of every frame: the loading screen on the terminal, a start
// whose scripts failed, the scripts' start (for screenshots timed from it), and --watch.
void AddRunHooks(engine::App& app, LoadingDisplay& display, RunDisplay& runDisplay, ScriptWatch* watch,
                 ScriptErrorScreen* errors) {
  // This hook fills display.main(), which the hooks below read, and they get null until the scene
  // has the component. The hooks keep references and raw pointers, so the caller must keep those
  // objects alive for as long as the app runs frames.
  app.AddHook(engine::FramePhase::FrameEnd, [&app, &display] { display.Frame(app.scene()); });
  // On a device a start whose scripts fail keeps the loading screen up; here the run ends, through
  // the quit path, and says so in its exit status. A development run shows the error screen instead
  // and goes on (its exit status says the scripts failed).
  auto said = std::make_shared<bool>(false);  // the hooks are called through copies
  app.AddHook(engine::FramePhase::FrameEnd, [&app, &display, errors, said] {
    Main* main = display.main();
    // The stage stays at ScriptsFailed on later frames. The test for a requested quit keeps the
    // error and the Quit(1) from being repeated, and leaves a quit that came from elsewhere as it
    // is.
    if (!main || main->stage() != Main::Stage::ScriptsFailed || app.quitRequested()) return;
    if (!errors) {
      engine::LogError("[run] the scripts did not start (main failed to load): quitting");
      app.Quit(1);
    } else if (!*said) {
      *said = true;
      engine::LogError("[run] the scripts did not start (main failed to load): the error screen shows why");
    }
  });
  if (errors)
    app.AddHook(engine::FramePhase::AfterTasks, [errors, &display] { errors->Frame(display.main()); });
  if (watch) app.AddHook(engine::FramePhase::FrameEnd, [watch, &display] { watch->Frame(display.main()); });
  app.AddHook(engine::FramePhase::FrameEnd, [&app, &display, &runDisplay, started = false]() mutable {
    Main* main = display.main();
    if (!started && main && main->stage() == Main::Stage::Running) {
      started = true;
      runDisplay.ScriptsStarted(app.time().time);
    }
  });
}

// Sets up one run, loops until a limit or a quit, and returns the exit status. The locals are
// destroyed in reverse order, and this matters: runDisplay removes its hooks and logs in its
// destructor, so it must be declared after app and scope. Failures up to the loop that the user
// can mend are thrown as UsageError.
int Run(RunOptions o) {
  RunPlan plan = CheckRunOptions(o);
  std::error_code ec;
  fs::create_directories(o.dataDir, ec);
  if (ec) throw UsageError("--data-dir " + o.dataDir.string() + ": " + ec.message());

  engine::AppOptions ao;
  ao.manualClock = o.fixedClock;
  // Absolute paths keep their meaning even if the working directory changes during the run.
  ao.dataDir = fs::absolute(o.dataDir);
  ao.packagePath = fs::absolute(o.package);
  ao.logToTerminal = true;
  engine::App app(ao);
  engine::App::Scope scope(app);
  if (!o.logFile.empty()) {
    auto sink = std::make_shared<engine::FileLogSink>(o.logFile.string());
    if (!sink->ok()) throw UsageError("--log-file " + sink->error());
    app.log().AddSink(sink);
  }
  // Stays null without --profile. The ProfileScope around the scene load is handed the pointer as
  // it is, and the closing step after the loop is skipped.
  engine::FrameProfiler* profiler = nullptr;
  if (!o.profile.empty()) {
    std::string why;
    profiler = &app.Get<engine::FrameProfiler>();
    if (!profiler->Open(o.profile, &why)) throw UsageError("--profile " + why);
    engine::LogInfo("[profile] tracing every frame into " + o.profile.string());
  }
  RunDisplay runDisplay(app, plan.display);

  // Applied before the start-up scene is loaded, so code that runs with the scene finds these
  // settings in place.
  if (plan.settings) AppConstants::ApplySettings(*plan.settings);
  StartSound(app, plan.audioDriver, o.audioFile);
  if (plan.hostConfig)
    engine::AndroidHost::Install(app,
                                 std::make_unique<engine::DesktopHost>(app, std::move(*plan.hostConfig)));
  if (o.bot || !o.botName.empty()) LCC::SetBot(app, o.botName.empty() ? "bot" : o.botName);
  if (!o.scripts.empty()) {
    // The table must be filled and the check switched off before the scene is loaded, because the
    // start-up component that reads them comes with the scene.
    CheckResource::LuaFileData() = std::move(plan.scripts);
    Main::statics().skipResourceCheck = true;
  }
  if (!o.gameServer.empty())
    CheckResource::statics().gameServerOverride = o.gameServer;
  else if (!o.scripts.empty())
    engine::LogInfo(
        "[run] --scripts: no manifest is read, so the scripts' game server (LCC.GetGameServer) is the "
        "build's default " +
        AppConstants::DefaultPublicServer() + "; --game-server HOST:PORT names another");

  TimedInput input(std::move(plan.presses), o.backKeys);
  app.AddHook(engine::FramePhase::FrameStart, [&] { input.Frame(app.time().time); });
  LoadingDisplay display(!o.quiet);
  SignalQuit signals(app);
  std::optional<ScriptWatch> watch;
  if (o.watch) watch.emplace(o.scripts);
  std::optional<ScriptErrorScreen> errors;
  // This choice decides what a failed start does. With --scripts the error screen is shown and the
  // run goes on; without it AddRunHooks gets null and quits with status 1.
  if (!o.scripts.empty()) errors.emplace(app, o.watch);
  AddRunHooks(app, display, runDisplay, watch ? &*watch : nullptr, errors ? &*errors : nullptr);

  StartEditorRun(app, o.editors);
  {
    engine::ProfileScope profile(profiler, "start-up scene", "load");
    LoadStartupScene(app, o.scene);
    if (o.editors.pathEditor) ShowPathsWithoutCamera(app);
  }
  // Without the check nothing registers the resource manager or fills the bundle table: done here from
  // the local copies, before the scripts can ask for anything.
  if (!o.scripts.empty()) {
    StartResourcesLocally();
    // The script data archive the content ships (luadata.ab: tables, exported paths) fills in the
    // modules the folder lacks; the folder's files win. The code archive is never read here.
    engine::Bytes scriptData = LoadManager::LoadData("luadata.ab", LoadSource::Auto);
    if (scriptData) {
      // UnpackScripts is given just a name, so the archive is first stored under that name.
      CheckResource::LocalFileData()["luadata.ab"] = scriptData;
      // A copy taken before unpacking, because UnpackScripts works on the same table. Afterwards
      // the keys missing from this copy are the ones the archive added, and they go to the
      // watcher. Without them the first reload, which replaces the whole table, would drop the
      // archive's modules.
      const std::unordered_map<std::string, engine::Bytes> folder = CheckResource::LuaFileData();
      CheckResource::UnpackScripts("luadata.ab");
      std::unordered_map<std::string, engine::Bytes> data;
      for (const auto& [key, bytes] : CheckResource::LuaFileData())
        if (!folder.count(key)) data.emplace(key, bytes);
      engine::LogInfo("[run] --scripts: " + std::to_string(data.size()) +
                      " modules of script data from luadata.ab beside the folder's");
      if (watch) watch->SetData(std::move(data));
    }
  }

  // Stops when one more frame as long as the last would reach the limit. With --seconds 1 and
  // steps of 1/60 s that is at 59/60, since 59/60 + 1/60 reaches 1 within the tolerance.
  auto stop = [&] { return o.seconds >= 0 && app.time().time + app.time().deltaTime >= o.seconds - 1e-9; };
  int64_t maxFrames = o.frames >= 0 ? o.frames : INT64_MAX;
  // An empty function means no time limit, and INT64_MAX stands for no frame limit. With both
  // options given, the limit reached first ends the run.
  app.RunUntil(o.seconds >= 0 ? std::function<bool()>(stop) : std::function<bool()>(), maxFrames);
  if (profiler) {
    const uint64_t events = profiler->events();
    std::string why;
    if (profiler->Close(&why))
      engine::LogInfo(fmt::format("[profile] {} events of {} frames in {}", events, app.time().frameCount,
                                  o.profile.string()));
    else
      engine::LogError("[profile] " + why);
  }
  Main* main = display.main();
  // A development run goes on after its scripts fail and may end with status 0, for example at
  // --frames. It is turned into 1 here so that a calling script sees the failure; a status other
  // than 0 is kept.
  if (app.exitCode() == 0 && main && main->stage() == Main::Stage::ScriptsFailed) return 1;
  return app.exitCode();
}

}  // namespace

// CLI11 writes into the fields of the options object when the command line is parsed, after this
// function has returned. The callback's copy of the shared pointer keeps that object alive.
// exitCode is held by reference, so the caller's variable must still exist at parse time.
void AddRunCommand(CLI::App& cli, int& exitCode) {
  auto o = std::make_shared<RunOptions>();
  CLI::App* run = cli.add_subcommand(
      "run",
      "Run the shell: the start-up scene of the application package, the consent gate, the resource check\n"
      "and the scripts. With a display (DISPLAY or WAYLAND_DISPLAY) the game opens in a window (--window);\n"
      "without one, or with --headless, it runs headless. Log lines go to the terminal as the shell writes\n"
      "them (info to stdout, warnings and errors to stderr); the loading screen's status line and progress\n"
      "bar are printed as \"[loading] [####....] 40% text\" whenever they change. The run ends after\n"
      "--frames or --seconds, when the application quits (the Android exit command, the quit button), when\n"
      "the window is closed, or never.");
  run->add_option(
         "--data-dir", o->dataDir,
         "Persistent data directory: preferences, downloaded files, crash reports (made when missing)")
      ->capture_default_str();
  run->add_option("--package", o->package,
                  "Application package: a folder, or an .apk/.zip archive holding it. It holds the start-up\n"
                  "scene (" +
                      std::string(kStartupSceneFile) + ") and the packaged copies datas/, Serverdatas/")
      ->required();
  run->add_option("--scene", o->scene, "Start-up scene file inside the package")->capture_default_str();
  run->add_option("--host", o->host,
                  "Desktop Android-host file (JSON, docs/host.md): build mode, channel, version, call log,\n"
                  "call-backs. Without it the host answers release mode and no channel");
  run->add_option(
      "--settings", o->settings,
      "Settings file (JSON, docs/settings.md) replacing the build's server hosts and identifiers");
  run->add_option("--frames", o->frames, "Stop after N frames")->check(NonNegativeNumber());
  run->add_option("--seconds", o->seconds, "Stop after S seconds of game time")->check(NonNegativeNumber());
  run->add_flag("--fixed-clock", o->fixedClock,
                "Manual clock: every frame advances 1/60 s at once, without sleeping (reproducible runs)");
  // take_all gathers the values of repeated options in the vector instead of keeping one. Their
  // form is not checked here; a bad one is reported by CheckRunOptions.
  run->add_option("--press", o->pressSpecs,
                  "PATH@SECONDS: press the button at that scene path at that game time, as a finger would\n"
                  "(e.g. Canvas/Xieyi/OK@1.5); repeatable")
      ->take_all();
  run->add_option("--back-key", o->backKeys,
                  "Press the Android back key at that game time (seconds); repeatable")
      ->take_all();
  run->add_option(
      "--scripts", o->scripts,
      "Development: fill the script table from the .lua files of this folder and skip the resource\n"
      "check. A file's key is its path with the folders joined by \".\": ui/login.lua is the key\n"
      "ui.login.lua, which require \"ui.login\" finds (errors name the file, ui/login.lua). The\n"
      "resource manager is still started: the bundles listed by the \"datas\" manifest bundle are\n"
      "taken from the data directory, else from the package. Errors show on the screen");
  run->add_option(
      "--game-server", o->gameServer,
      "HOST:PORT: the game server the scripts are given (LCC.GetGameServer) instead of the\n"
      "manifest's, e.g. a `shoal gameserver` of your own (with --scripts no manifest is read and\n"
      "the build's default is used otherwise)");
  run->add_flag("--watch", o->watch,
                "With --scripts: reload the scripts whenever a file of the folder changes (the scripts'\n"
                "quit entry is called, a new Lua environment runs main and start again; the scene is kept)");
  AddEditorRunOptions(*run, o->editors);
  run->add_flag("--bot", o->bot,
                "Run as a bot player: LCC.IsBot() answers true, so the scripts play by themselves (as every\n"
                "shell of `shoal swarm` does)");
  run->add_option("--bot-name", o->botName,
                  "With --bot (implied): the player identity LCC.GetBotName() answers (default \"bot\")");
  run->add_flag("--quiet-loading", o->quiet, "Do not print the loading screen's status line and bar");
  run->add_option("--window", o->display.windowSpec,
                  "WIDTHxHEIGHT of the screen (default 720x1280, portrait as a phone). With a display the\n"
                  "window opens at this size, scaled down to fit the display, and is resizable (the screen\n"
                  "follows it); headless it is the size the drawing and the screenshots use");
  run->add_flag(
      "--headless", o->display.headless,
      "Open no window even when a display is there (the default without DISPLAY or WAYLAND_DISPLAY)");
  // The check applies only to a value that was given. Left out, the text stays empty, which
  // PlanDisplay takes as the request for the default kind.
  run->add_option("--renderer", o->display.renderer,
                  "Headless drawing (screenshots, cameras drawing into textures): auto (SDL's OpenGL\n"
                  "renderer through EGL when there is one, a GPU or Mesa's llvmpipe, else the software\n"
                  "renderer), gl (OpenGL or fail), software. Default: the SHOAL_RENDERER environment\n"
                  "variable, else auto. The log says which one draws")
      ->check(CLI::IsMember({"auto", "gl", "software"}));
  run->add_option("--profile", o->profile,
                  "Write a trace of every frame's phases (fixed steps, input, the scripts' entry points,\n"
                  "tasks, tweens, drawing, loads, garbage collection) to this file, in the Chrome\n"
                  "trace-event JSON format: open it in Perfetto (ui.perfetto.dev) or chrome://tracing");
  run->add_option("--log-file", o->logFile,
                  "Also write every log line to this file (warnings and errors marked [warning], [error])");
  run->add_option("--screenshot", o->display.screenshotSpecs,
                  "FILE.png@SECONDS: write the frame drawn at that game time as a PNG, with or without a\n"
                  "window (e.g. loading.png@1.5); FILE.png@start+SECONDS: that long after the scripts'\n"
                  "start, however long the loading took; repeatable")
      ->take_all();
  run->add_option("--audio", o->audio,
                  "Sound output: auto (SDL's first working driver, else silent), none (silent), or an SDL\n"
                  "audio driver by name: pulseaudio, pipewire, alsa, dummy (mixes, plays nothing), disk\n"
                  "(writes the mix to --audio-file)")
      ->capture_default_str();
  run->add_option("--audio-file", o->audioFile,
                  "With the disk driver (implied): the raw mixed output, signed 16-bit stereo 44100 Hz");
  run->callback([o, &exitCode] { exitCode = GuardCommand("run", [&] { return Run(*o); }); });
}

}  // namespace shoal::app
