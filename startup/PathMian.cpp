#include "startup/PathMian.h"

#include <exception>

#include "editors/PathShowEditor.h"
#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "hotupdate/CheckResource.h"
#include "lua/LuaEnv.h"
#include "startup/Main.h"
#include "startup/StartupSetup.h"

namespace shoal {

PathMian::Statics& PathMian::statics() {
  return engine::CurrentState<Statics>("PathMian::statics");
}

PathMian* PathMian::Instance() {
  return statics().Instance.get();
}

PathMian::PathMian() = default;
PathMian::~PathMian() = default;

void PathMian::Awake() {
  // One path-editor start-up per run: a second one (another copy of the scene, or two in one scene)
  // would start a second check and a second environment.
  Statics& s = statics();
  if (s.Instance || (s.first && s.first.get() != this)) {
    m_Duplicate = true;
    app().scene().Destroy(gameObject());
    return;
  }
  s.first = this;
  PrepareStartup(*gameObject());
}

void PathMian::Start() {
  if (m_Duplicate) return;
  StartCoroutine(StartRoutine());
}

engine::Task PathMian::StartRoutine() {
  m_Stage = Stage::CheckingResources;
  // The development start (`shoal run --scripts`) fills the script table itself.
  if (!Main::statics().skipResourceCheck) {
    // The check is a local of the coroutine, so it stays alive across the suspension and its
    // result can be read afterwards.
    auto check = std::make_unique<CheckResource>();
    co_await check->ResourceCheck(text_Debug.get(), bar.get());
    if (check->breakInitGame) {
      // The manifest demands a newer application package: as in the game's start-up, nothing more
      // starts, so the editor never runs scripts that the new package is meant to bring.
      engine::LogError(
          "ln_update the path editor stops: the content server demands a newer application package");
      m_Stage = Stage::Stopped;
      co_return;
    }
  }
  if (!StartScripts()) {
    m_Stage = Stage::ScriptsFailed;
    co_return;
  }
  // Instance and the editor's callback are set before startCB runs, so the scripts' start can
  // already use both.
  statics().Instance = this;
  m_Stage = Stage::Running;
  PathEditorScripts& entry = PathEditorScripts::Current();
  entry.running = true;
  entry.fishGoPath = fishGoPath;
  if (startCB) {
    try {
      startCB();
    } catch (const std::exception& e) {
      // An error in start is only logged: the stage stays Running and updateCB is still called
      // every frame.
      engine::LogError(e.what());
    }
  }
}

void PathMian::Update() {
  // updateCB stays empty until StartScripts has bound it, so this test also covers the frames
  // spent in the resource check.
  if (m_Duplicate || !updateCB) return;
  try {
    updateCB();
  } catch (const std::exception& e) {
    engine::LogError(e.what());
  }
}

void PathMian::OnDestroy() {
  if (m_Duplicate) return;
  Statics& s = statics();
  // Instance is still empty if the object goes before its scripts ran; then only `first` is
  // released. Otherwise the editor's callback is dropped too, since it leads into the environment
  // this object owns. Releasing `first` lets a later scene start again.
  if (s.Instance.get() == this) {
    s.Instance.reset();
    PathEditorScripts& entry = PathEditorScripts::Current();
    entry.running = false;
    entry.fishGoPath = nullptr;
  }
  if (s.first.get() == this) s.first.reset();
}

void PathMian::fishGoPathF(engine::Node* obj, const std::string& json) {
  if (fishGoPath) fishGoPath(obj, json);
}

// The two show flags are read once, here, so they must be set before the call.
void Login::Init(enterHallDelegate onHallEnter) {
  auto find = [this](const char* path) -> engine::Button* {
    engine::Node* n = node() ? node()->Find(path) : nullptr;
    engine::Button* b = n ? n->gameObject()->GetComponent<engine::Button>() : nullptr;
    if (!b) engine::LogError(std::string("Login: no button at ") + path + " below \"" + name() + "\"");
    return b;
  };
  phoneLoginBtn = find("loginBtns/phonelogin");
  weChatLoginBtn = find("loginBtns/wechatlogin");
  if (phoneLoginBtn) {
    phoneLoginBtn->gameObject()->SetActive(phoneLoginBtnShow);
    if (onHallEnter) phoneLoginBtn->onClick.AddListener(std::move(onHallEnter));
  }
  if (weChatLoginBtn) weChatLoginBtn->gameObject()->SetActive(weChatLoginBtnShow);
}

}  // namespace shoal
