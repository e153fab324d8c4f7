#pragma once
// The start-up component on the first scene's start-up object. It brings the application up in a
// fixed order (configuration, consent gate, crash reporter and channel, resource check, scripts) and
// then drives the scripts: `update` every frame, `FixedUpdate` every physics step, the session's
// events, the script environment's maintenance and the back key.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "engine/core/Object.h"
#include "engine/scene/Component.h"
#include "engine/tasks/Task.h"

namespace engine {
class Text;
class Slider;
class Button;
class Node;
class SceneObject;
}  // namespace engine

namespace shoal {

namespace lua {
class LuaEnv;
}

class CheckResource;

class Main : public engine::Component {
 public:
  const char* TypeName() const override { return "Main"; }

  // The entry points' delegate types, in the five call shapes scripts are bound to.
  using startDelegate = std::function<void()>;
  using updateDelegate = std::function<void()>;
  using FixUpdateDelegate = std::function<void()>;
  using FishGoPath = std::function<void(engine::Node*, const std::string&)>;
  using socketStateDelegate = std::function<void(const std::string&)>;
  using socketSendedDelegate = std::function<void(int64_t)>;
  using reloginDelegate = std::function<void()>;
  using DownLoadTimeOut = std::function<void()>;
  using socketReciveDelegate = std::function<void(const std::string&)>;
  using enterHallDelegate = std::function<void()>;
  using enterGameDelegate = std::function<void()>;
  using startShootDelegate = std::function<void()>;
  using stopShootDelegate = std::function<void()>;
  using bulletHitDelegate = std::function<void(const std::string&)>;
  using platformDelegate = std::function<void(const std::string&)>;
  using onApplicationFocusDelegate = std::function<void(bool)>;
  using onApplicationPauseDelegate = std::function<void(bool)>;
  using NativeCallBack = std::function<void(const std::string&)>;

  // Per-app statics.
  struct Statics {
    engine::Ref<Main> Instance;
    // Development start (`shoal run --scripts`): LuaFileData is filled by the caller and the
    // resource check is skipped.
    bool skipResourceCheck = false;
  };
  static Statics& statics();
  // The running Main: empty until just before the scripts' `start` is called.
  static Main* Instance();
  // The script API's cache of template objects (LCC.PrefabsInstance).
  static std::unordered_map<std::string, engine::Ref<engine::SceneObject>>& PrefabsInstance();

  Main();
  ~Main() override;

  // ---- scene contract ----
  engine::Ref<engine::Text> text_Debug;    // status line of the loading screen
  engine::Ref<engine::Text> text_Channel;  // version label
  engine::Ref<engine::Slider> bar;
  engine::Ref<engine::SceneObject> obj_go;  // "Canvas/Load"
  engine::Ref<engine::SceneObject> xieyiObj, type1, type2, yinsiView, yinsiView2;
  engine::Ref<engine::Button> btn, btn1, btn2, btn3, yinsi, yonghu, viewBtn, viewBtn1, viewBtn2;

  bool btnBool = false;
  std::unique_ptr<lua::LuaEnv> luaMainEnv;

  // ---- entry points (empty when the scripts do not define the global) ----
  startDelegate startCB;
  startDelegate quitCB;  // "quit": the scripts let go of what they made before they are reloaded
  updateDelegate updateCB;
  FixUpdateDelegate fixUpdateCB;
  FishGoPath fishGoPath;
  socketStateDelegate socketStateCB;
  socketSendedDelegate socketSendedCB;
  reloginDelegate reloginCB;
  DownLoadTimeOut timeoutFun;
  socketReciveDelegate socketReciveCB;
  enterHallDelegate enterHallCB;
  enterGameDelegate enterGameCB;
  startShootDelegate startShootCB;
  stopShootDelegate stopShootCB;
  bulletHitDelegate bulletHitCB;
  platformDelegate platformCB;
  onApplicationFocusDelegate focusCB;
  onApplicationPauseDelegate pauseCB;
  NativeCallBack nativeCallBack;

  bool stopgc = false;  // suspends the environment's periodic maintenance
  float gccd = 5;       // seconds to the next maintenance step
  static constexpr float kGcInterval = 5;
  double backButtonPressTime = 0;
  double doubleClickTimeThreshold = 0.5;

  // ---- engine calls ----
  void Awake() override;
  void Start() override;
  void Update() override;
  void FixedUpdate() override;
  void OnApplicationQuit() override;

  // ---- own operations ----
  void InitBar();
  void InitBtn();
  engine::Task Btngo();
  void SetProgress(float progress);
  engine::Task DelayedGetDeviceIDAction(float seconds);
  void HandleDoubleClick();

  // The start routine: consent, crash reporter, channel, resource check, scripts.
  engine::Task StartRoutine();
  // Creates the environment, registers the loader and "rapidjson", runs "require 'main'" as chunk
  // "chunk" and binds the entry points. False (logged) when `main` fails.
  bool StartScripts();
  // The script author's reload. Every script of the table is compiled first: when one does not, the
  // running scripts are left as they are (nothing is called) and false is returned. Otherwise it calls
  // the scripts' `quit`, forgets every entry point, builds a new environment from the script table and
  // calls `start` again; the scene stays as it is. False (logged) when the scripts are not running or
  // the new `main` or `start` fails; the game then runs without scripts until the next reload. Scripts
  // whose first start failed (ScriptsFailed) are started this way too, and then run as usual.
  bool ReloadScripts();

  // The newest script error that stopped or keeps breaking the scripts, for a development run's error
  // screen: where it happened, its text (the message, then the traceback) and whether scripts still
  // run. Set when `main` fails to load, `start` raises, a reload is refused or fails, or a frame's
  // update raises; cleared when scripts start again, and when a frame's update runs clean after one
  // that raised.
  struct ScriptFault {
    enum class Where { Load, Start, Reload, Update } where = Where::Load;
    std::string text;
    bool scriptsRunning = false;  // the last good scripts go on (a reload whose scripts do not compile)
  };
  const std::optional<ScriptFault>& scriptFault() const { return m_Fault; }

  // The start routine's progress, for tests and the terminal display.
  enum class Stage { Created, WaitingForConsent, CheckingResources, Stopped, ScriptsFailed, Running };
  Stage stage() const { return m_Stage; }

 private:
  void FrameStep();
  void BindEntryPoints();
  void OnAgree();
  static void SetPanelShown(engine::SceneObject* panel, bool shown);

  void SetFault(ScriptFault::Where where, std::string text, bool scriptsRunning = false);
  std::optional<ScriptFault> m_Fault;
  Stage m_Stage = Stage::Created;
  bool m_Duplicate = false;         // a second start-up object: destroyed at creation
  bool m_BackPressPending = false;  // backButtonPressTime holds an unpaired press
};

}  // namespace shoal
