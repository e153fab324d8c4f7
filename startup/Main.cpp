/*
 * Runs the start-up component from creation to the frame loop. Awake prepares the scene and wires
 * the buttons, then Start launches StartRoutine, a coroutine that waits for consent and goes on
 * through crash reporter, channel and resource check to the scripts. Statics::Instance is set only
 * once the scripts have loaded; kLink and the duplicate test in Awake both read it. From then on
 * Update drives the scripts through FrameStep and records what they raise as a fault. A copy
 * marked m_Duplicate takes no part in Start, Update or FixedUpdate.
 */
#include "startup/Main.h"

#include <fmt/format.h>

#include <exception>

#include "core/AppConstants.h"
#include "core/AppFacade.h"
#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/input/Screen.h"
#include "engine/platform/AndroidHost.h"
#include "engine/platform/CrashReporter.h"
#include "engine/platform/Preferences.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "hotupdate/CheckResource.h"
#include "lua/LuaEnv.h"
#include "net/NetworkService.h"
#include "scriptapi/LCC.h"
#include "scriptapi/PoolCache.h"
#include "startup/StartupSetup.h"

namespace shoal {

namespace {

// The stored value 1 means consent was given; a missing key reads as 0 and brings up the consent
// panel.
constexpr const char* kConsentKey = "yinsixieyi";

// Null stands for a missing object as well as a missing component, so InitBtn logs both cases
// alike.
template <class T>
T* FindComponentAt(const char* path) {
  engine::SceneObject* go = engine::SceneObject::Find(path);
  return go ? go->GetComponent<T>() : nullptr;
}

// What the floors below ask of the running Main, read at the moment of the call.
class MainLink final : public StartupLink {
 public:
  engine::SceneObject* StartupObject() override {
    Main* main = Running();
    return main ? main->gameObject() : nullptr;
  }
  std::function<void()> DownLoadTimeOut() override {
    Main* main = Running();
    return main ? main->timeoutFun : nullptr;
  }
  std::function<void(const std::string&)> NativeCallBack() override {
    Main* main = Running();
    return main ? main->nativeCallBack : nullptr;
  }

 private:
  // Null without a current app, before the state exists and until the scripts have loaded; the
  // overrides above then answer null or an empty function.
  static Main* Running() {
    engine::App* app = engine::App::Current();
    Main::Statics* s = app ? app->Find<Main::Statics>() : nullptr;
    return s ? s->Instance.get() : nullptr;
  }
};

// One object serves every Main because it looks up the running one at each call, and its static
// lifetime keeps the pointer given to SetStartup valid after a Main is gone.
MainLink kLink;  // stateless

}  // namespace

Main::Statics& Main::statics() {
  return engine::CurrentState<Statics>("Main::statics");
}

Main* Main::Instance() {
  return statics().Instance.get();
}

std::unordered_map<std::string, engine::Ref<engine::SceneObject>>& Main::PrefabsInstance() {
  return LCC::PrefabsInstance();
}

Main::Main() {
  if (engine::App::Current()) AppFacade::Instance().SetStartup(&kLink);
}
Main::~Main() = default;

void Main::Awake() {
  // The build mode must be known to every later step.
  AppConstants::ReadDefaultCfg();
  engine::Screen& screen = engine::Screen::Current();
  engine::LogInfo("ln_device safeArea height:" + fmt::format("{}", screen.safeArea().height));

  // A second copy of the start-up scene does not start the game again.
  if (Instance()) {
    // Start, Update and FixedUpdate test this flag, so the copy stays idle even if the engine
    // still calls it after Destroy.
    m_Duplicate = true;
    app().scene().Destroy(gameObject());
    return;
  }

  PrepareStartup(*gameObject());
  screen.runInBackground = true;
  screen.SetTargetFrameRate(60);
  InitBar();
  InitBtn();
  engine::LogInfo("ln_channel Main Awake over, version:" + engine::AndroidHost::Current().versionName());
}

void Main::Start() {
  if (m_Duplicate) return;
  StartCoroutine(StartRoutine());
}

void Main::InitBar() {
  engine::SceneObject* go = engine::SceneObject::Find("Canvas/Load/bg/bar");
  bar = go ? go->GetComponent<engine::Slider>() : nullptr;
  if (!bar) return;  // SetProgress reports it
  // Zeroed before the object is activated, so the bar does not first appear with an old fill.
  bar->SetValue(0);
  go->SetActive(true);
}

void Main::InitBtn() {
  engine::LogInfo("ln_private InitBtn start.");
  // A missing object is logged and its field stays null. The click handlers and SetPanelShown test
  // for that, so start-up goes on without it.
  auto object = [](const char* path) {
    engine::SceneObject* go = engine::SceneObject::Find(path);
    if (!go) engine::LogError(std::string("ln_private InitBtn: the scene has no object ") + path);
    return go;
  };
  auto button = [](const char* path) {
    engine::Button* b = FindComponentAt<engine::Button>(path);
    if (!b) engine::LogError(std::string("ln_private InitBtn: the scene has no button ") + path);
    return b;
  };
  obj_go = object("Canvas/Load");
  xieyiObj = object("Canvas/Xieyi");
  type1 = object("Canvas/Xieyi/type1");
  type2 = object("Canvas/Xieyi/type2");
  yinsiView = object("Canvas/Xieyi/view");
  yinsiView2 = object("Canvas/Xieyi/view2");
  btn = button("Canvas/Xieyi/OK");
  btn1 = button("Canvas/Xieyi/Cancel");
  yinsi = button("Canvas/Xieyi/yinsi");
  yonghu = button("Canvas/Xieyi/yonghu");
  btn2 = button("Canvas/Xieyi/type1/btn");
  btn3 = button("Canvas/Xieyi/type2/btn");
  viewBtn = button("Canvas/Xieyi/view/ui/okBtn");
  viewBtn1 = button("Canvas/Xieyi/view2/ui/okBtn");
  viewBtn2 = button("Canvas/Xieyi/view2/ui/canelBtn");

  // The handlers hold weak references: a button may outlive this component.
  engine::Ref<Main> self(this);
  auto on = [](const engine::Ref<engine::Button>& b, std::function<void()> action) {
    if (b) b->onClick.AddListener(std::move(action));
  };
  // Takes a member pointer instead of the object, so the field is read at click time through the
  // weak Main. If either is gone, the click does nothing.
  auto setActive = [self](engine::Ref<engine::SceneObject> Main::*field, bool active) {
    return [self, field, active] {
      if (Main* m = self.get())
        if (engine::SceneObject* go = (m->*field).get()) go->SetActive(active);
    };
  };
  on(btn, [self] {
    if (Main* m = self.get()) m->OnAgree();
  });
  // Cancel does not leave at once: it opens view2, where okBtn quits the app and canelBtn closes
  // the view again, back to the choice.
  on(btn1, setActive(&Main::yinsiView2, true));
  on(yinsi, setActive(&Main::type1, true));
  on(yonghu, setActive(&Main::type2, true));
  on(btn2, setActive(&Main::type1, false));
  on(btn3, setActive(&Main::type2, false));
  on(viewBtn, setActive(&Main::yinsiView, false));
  on(viewBtn1, [self] {
    if (Main* m = self.get()) m->app().Quit();
  });
  on(viewBtn2, setActive(&Main::yinsiView2, false));
}

// Setting btnBool is what lets Btngo return, and the saved 1 makes later launches skip the panel.
// The loading panel has to be scaled back up here because StartRoutine hid it while asking.
void Main::OnAgree() {
  SetPanelShown(obj_go.get(), true);
  engine::LogInfo("ln_private InitBtn agree!");
  btnBool = true;
  if (xieyiObj) xieyiObj->SetActive(false);
  engine::Preferences& prefs = engine::Preferences::Current();
  prefs.SetInt(kConsentKey, 1);
  prefs.Save();
}

// Scales the panel to 1 or 0 and leaves its active flag alone, so a panel hidden this way stays
// active. A null panel is ignored.
void Main::SetPanelShown(engine::SceneObject* panel, bool shown) {
  if (!panel) return;
  float s = shown ? 1.0f : 0.0f;
  panel->node()->SetLocalScale(engine::Vector3(s, s, s));
}

// Looks at btnBool once a frame. If it is already set, the loop is never entered and no frame is
// lost.
engine::Task Main::Btngo() {
  engine::LogInfo("ln_private Btngo start");
  while (!btnBool) co_await engine::NextFrame();
  engine::LogInfo("ln_private Btngo over");
}

// Scripts can call this too. The value is passed on unclamped, with 0 to 1 as the meant range.
void Main::SetProgress(float progress) {
  if (!bar) {
    engine::LogError("ln_private bar is  null");
    return;
  }
  bar->SetValue(progress);
}

engine::Task Main::DelayedGetDeviceIDAction(float seconds) {
  co_await engine::WaitForSeconds(seconds);
  engine::LogInfo(fmt::format("ln_device DelayedGetDeviceIDAction executed after {} second!", seconds));
  LCC::CallNative(R"({"cmd":"getDeviceIds"})");
}

// The catch has to stay here: called from FrameStep, an escaping exception would reach Update, be
// recorded as a script fault and skip the reset of the back-key pair.
void Main::HandleDoubleClick() {
  engine::LogInfo("双击返回按钮");
  try {
    LCC::CallNative(R"({"cmd":"AndroidExit"})");
  } catch (const std::exception& e) {
    engine::LogError(std::string("VelaCallAndroidNative Exception: ") + e.what());
  }
}

// When a co_return ends the routine early, m_Stage tells where. Stopped and ScriptsFailed are
// reached before Instance is set, while a `start` that raises leaves Running, so frame updates go
// on and ReloadScripts is still accepted.
engine::Task Main::StartRoutine() {
  engine::Preferences& prefs = engine::Preferences::Current();
  m_Stage = Stage::WaitingForConsent;
  if (prefs.GetInt(kConsentKey, 0) != 1) {
    SetPanelShown(obj_go.get(), false);
    SetPanelShown(xieyiObj.get(), true);
    engine::LogInfo("ln_private need to choice!");
    co_await Btngo();
  } else {
    SetPanelShown(obj_go.get(), true);
    engine::LogInfo("ln_private already agree!");
    // Btngo does not run on this path, but scripts read btnBool as the consent flag, so it must be
    // set here as well.
    btnBool = true;
    SetPanelShown(xieyiObj.get(), false);
  }
  engine::LogInfo("ln_private choice over!");

  // Nothing below runs before consent.
  engine::CrashReporter& crash = engine::CrashReporter::Current();
  crash.Init(AppConstants::CrashAppId());
  crash.EnableExceptionHandler();
  crash.SetUserId(LCC::GetQDCode().value_or(""));

  LCC::CallNative(R"({"cmd":"InitChannel"})");
  LCC::CallNative(R"({"cmd":"LoadMsaoaidsec"})");

  engine::LogInfo("ln_channel Main Start 400");
  if (text_Channel)
    text_Channel->SetText("v" + engine::AndroidHost::Current().versionName() + "." +
                          LCC::GetQDCode().value_or(""));
  engine::LogInfo("ln_channel Main Start 444");

  m_Stage = Stage::CheckingResources;
  if (!statics().skipResourceCheck) {
    CheckResource* check = GetComponent<CheckResource>();
    if (!check) {
      engine::LogError("ln_update Main: the start-up object carries no CheckResource component");
      m_Stage = Stage::Stopped;
      co_return;
    }
    co_await check->ResourceCheck(text_Debug.get(), bar.get());
    // A new application package is being installed: the loading screen stays as the check left it.
    if (check->breakInitGame) {
      m_Stage = Stage::Stopped;
      co_return;
    }
  }

  engine::LogInfo("ln_channel Main Start 555");
  // With the check skipped, nothing in this routine has moved the bar from 0, so it is filled here
  // for both paths.
  SetProgress(1);

  if (!StartScripts()) {
    m_Stage = Stage::ScriptsFailed;  // the loading screen remains
    co_return;
  }
  // Must precede startCB: the scripts' `start` may already ask for Main.Instance, and kLink hands
  // out the timeout and native callbacks only from here on.
  statics().Instance = this;
  m_Stage = Stage::Running;
  if (startCB) {
    try {
      startCB();
    } catch (const std::exception& e) {
      // Ends the start routine here, as any failure of a step does.
      engine::LogError(e.what());
      SetFault(ScriptFault::Where::Start, e.what());
      co_return;
    }
  }
  // Runs as a coroutine of its own and is not awaited, so this routine ends now and the request
  // follows about 0.2 seconds later.
  StartCoroutine(DelayedGetDeviceIDAction(0.2f));
  engine::LogInfo("ln_channel Main Start over");
}

void Main::Update() {
  if (m_Duplicate) return;
  try {
    FrameStep();
    // A clean frame clears only an Update fault. One from Start or from a refused reload must stay
    // readable although later frames run well.
    if (m_Fault && m_Fault->where == ScriptFault::Where::Update) m_Fault.reset();
  } catch (const std::exception& e) {
    // The rest of this frame's work is skipped; the next frame calls the scripts again.
    engine::LogError(e.what());
    SetFault(ScriptFault::Where::Update, e.what(), true);
  }
}

void Main::FrameStep() {
  // Session events are handed over only while `update` is bound, and after it, so the scripts see
  // a message once their own update for that frame is done.
  if (updateCB) {
    updateCB();
    // ---- session hand-over: state change, received messages, sent-message keys ----
    // The state (then relogin of the running Main for "connected"), every received message, every
    // sent key, each queue drained completely; unbound entry points are skipped.
    if (NetworkService* session = NetworkService::Instance()) {
      Main* running = Main::Instance();
      session->DeliverEvents(socketStateCB, running ? running->reloginCB : reloginCB, socketReciveCB,
                             socketSendedCB);
    }
  }

  if (luaMainEnv && !stopgc) {
    // Counts down in frame time and stands still while stopgc is set. With 0.02 left, a 0.05
    // second frame brings gccd to -0.03, Maintain runs once and the count restarts at 5; the
    // overshoot is dropped.
    gccd -= static_cast<float>(app().time().deltaTime);
    if (gccd <= 0) {
      luaMainEnv->Maintain();
      gccd = kGcInterval;
    }
  }

  // Timed returns to the object pool, between maintenance and the back key.
  if (PoolCache* pool = PoolCache::FindInstance())
    pool->RunTimedReturns(static_cast<float>(app().time().deltaTime));

  if (engine::Input::Current().GetKeyDown(engine::KeyCode::Escape)) {
    double now = app().time().time;
    // Only a press that follows an unpaired one completes a pair: with the stamp's start value 0
    // alone, a single press in the first half second would count as a double press.
    if (m_BackPressPending && now - backButtonPressTime < doubleClickTimeThreshold) {
      HandleDoubleClick();
      backButtonPressTime = 0;
      m_BackPressPending = false;
    } else {
      backButtonPressTime = now;
      m_BackPressPending = true;
    }
  }
}

// Unlike in Update, an error is only logged and m_Fault is left alone; the next physics step calls
// the scripts again.
void Main::FixedUpdate() {
  if (m_Duplicate || !fixUpdateCB) return;
  try {
    fixUpdateCB();
  } catch (const std::exception& e) {
    engine::LogError(e.what());
  }
}

void Main::OnApplicationQuit() {
  engine::LogInfo("ln_socket Main OnApplicationQuit");
}

}  // namespace shoal
