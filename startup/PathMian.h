#pragma once
// The path-editing scene's start-up: a reduced Main. It runs the same resource check and script
// environment set-up, but loads `PathMain` instead of `main` and binds three entry points ("start",
// "update", "fishGoPathEditor"); no consent gate, crash reporter, channel or session.
#include <functional>
#include <memory>
#include <string>

#include "engine/core/Object.h"
#include "engine/scene/Component.h"
#include "engine/tasks/Task.h"

namespace engine {
class Text;
class Slider;
class Button;
class Node;
}  // namespace engine

namespace shoal {

namespace lua {
class LuaEnv;
}

class PathMian : public engine::Component {
 public:
  const char* TypeName() const override { return "PathMian"; }

  using startDelegate = std::function<void()>;
  using updateDelegate = std::function<void()>;
  using FishGoPath = std::function<void(engine::Node*, const std::string&)>;

  struct Statics {
    engine::Ref<PathMian> Instance;
    engine::Ref<PathMian> first;  // the start-up being created or running; a second one goes
  };
  static Statics& statics();
  // The running instance: empty until just before the scripts' "start" is called.
  static PathMian* Instance();

  PathMian();
  ~PathMian() override;

  engine::Ref<engine::Text> text_Debug;
  engine::Ref<engine::Slider> bar;  // nothing assigns it: the check runs without a progress bar
  startDelegate startCB;
  updateDelegate updateCB;
  FishGoPath fishGoPath;
  std::unique_ptr<lua::LuaEnv> luaMainEnv;

  // Calls the bound "fishGoPathEditor"; nothing when it is not bound.
  void fishGoPathF(engine::Node* obj, const std::string& json);

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  engine::Task StartRoutine();
  // The environment, the loader over LuaFileData, "rapidjson", "require 'PathMain'" as chunk "chunk",
  // the three entry points. False (logged) when PathMain fails.
  bool StartScripts();

  enum class Stage { Created, CheckingResources, Stopped, ScriptsFailed, Running };
  Stage stage() const { return m_Stage; }

 private:
  Stage m_Stage = Stage::Created;
  bool m_Duplicate = false;
};

// A small login panel; no start-up code calls it, the scripts may.
class Login : public engine::Component {
 public:
  const char* TypeName() const override { return "Login"; }
  bool WantsFrameCalls() const override { return false; }

  using enterHallDelegate = std::function<void()>;

  bool phoneLoginBtnShow = false;
  bool weChatLoginBtnShow = false;
  engine::Ref<engine::Button> phoneLoginBtn, weChatLoginBtn;

  // Finds "loginBtns/phonelogin" and "loginBtns/wechatlogin" below this object, shows each as its
  // flag says; a click on the phone button calls `onHallEnter` (when given). Missing buttons are
  // logged and skipped.
  void Init(enterHallDelegate onHallEnter);
};

}  // namespace shoal
