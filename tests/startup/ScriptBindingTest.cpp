// The shell's classes as scripts see them, in a real environment.
#include <gtest/gtest.h>

#include <string>

#include "core/FunctionWrapper.h"
#include "core/ScriptFunction_lua.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "lua/LuaEnv.h"
#include "startup/LuaEntity.h"
#include "startup/LuaUIEventListener.h"
#include "startup/ScriptBindings_lua.h"
#include "tests/support/LuaFixture.h"

using namespace shoal;

namespace {

// Runs Lua snippets against the shell's bound classes and checks the effect through script
// globals, the log or a C++ return value. Bind puts the shell's classes into the environment, so
// scripts can find scene objects by name and attach callbacks to them. Most tests build objects in
// C++, register callbacks from Lua, then step frames or queue input and read back what the
// callbacks recorded. A callback runs only when its event occurs, so the globals must be read
// after the frames.
class ScriptBindingTest : public test::LuaTest {
 protected:
  void Bind(lua::LuaEnv& e) override { BindShellForScripts(e); }
};

TEST_F(ScriptBindingTest, LuaEntityCallsScriptFunctionsByEventName) {
  app->scene().CreateObject("fish");
  env->DoString(R"(
    n, late = 0, 0
    local e = LuaEntity.GetLuaEntity(SceneObject.Find("fish"))
    e:AddMonoCallBack("Update", function() n = n + 100 end)
    e:AddMonoCallBack("Update", function() n = n + 1 end)
    e:AddMonoCallBack("update", function() n = n + 1000 end)
    e:AddMonoCallBack("LateUpdate", function() late = late + 1 end)
    e:RemoveMonoCallBack("nothing")
  )",
                "test");
  // Three frames give n = 3, one per frame: the second "Update" callback replaced the first, since
  // both together would give 303. The lower-case "update" never fires, so event names are
  // case-sensitive, and removing an unknown name does no harm.
  app->RunFrames(3);
  EXPECT_EQ(env->GetGlobal<int>("n"), 3);
  // A callback that is not a function is refused at registration, as an error raised into the
  // script.
  EXPECT_THROW(
      env->DoString("LuaEntity.GetLuaEntity(SceneObject.Find('fish')):AddMonoCallBack('Start', 5)", "test"),
      lua::LuaError);
  EXPECT_EQ(env->GetGlobal<int>("late"), 3);
  env->DoString("LuaEntity.GetLuaEntity(SceneObject.Find('fish')):ClearMonoCallBack()", "test");
  app->RunFrames(2);
  EXPECT_EQ(env->GetGlobal<int>("n"), 3);
}

TEST_F(ScriptBindingTest, TriggerEventsReachTheScriptWithTheOtherCollider) {
  engine::SceneObject* fish = app->scene().CreateObject("fish");
  auto* body = fish->AddComponent<engine::Rigidbody>();
  // Without gravity the body stays where it was made, overlapping the net, for the whole run.
  body->useGravity = false;
  fish->AddComponent<engine::SphereCollider>()->isTrigger = true;
  engine::SceneObject* net = app->scene().CreateObject("net");
  net->AddComponent<engine::SphereCollider>();
  env->DoString(R"(
    entered = ""
    LuaEntity.GetLuaEntity(SceneObject.Find("fish")):AddMonoCallBack("OnTriggerEnter", function(other)
      entered = entered .. other.gameObject.name .. ";"
    end)
  )",
                "test");
  // Runs for several frames: an enter event repeated while the two still overlap would show as
  // "net;net;".
  app->RunSeconds(0.1);
  EXPECT_EQ(env->GetGlobal<std::string>("entered"), "net;");
}

TEST_F(ScriptBindingTest, ScriptFunctionsCompareByTheFunctionAndTakeTheValue) {
  env->DoString("got = nil\nfunction f(v) got = v end\nfunction g() end\nh = f", "test");
  // `h` is another name for the same Lua function as `f`, while `g` is a separate one, so equality
  // follows the function and not the variable. An undefined global is nil and gives a null pointer
  // instead of a wrapper.
  auto f = MakeScriptFunction(env->GetGlobal<lua::LuaValue>("f"));
  auto h = MakeScriptFunction(env->GetGlobal<lua::LuaValue>("h"));
  auto g = MakeScriptFunction(env->GetGlobal<lua::LuaValue>("g"));
  EXPECT_EQ(MakeScriptFunction(env->GetGlobal<lua::LuaValue>("nothing")), nullptr);
  FunctionWrapperPtr w = FunctionWrapper::Create(f, 0);
  EXPECT_TRUE(w->Equals(*h));
  EXPECT_FALSE(w->Equals(*g));
  w->Call(std::any(std::string("loaded")));
  EXPECT_EQ(env->GetGlobal<std::string>("got"), "loaded");
  // A call without a value passes nil, which overwrites the "loaded" left by the call before.
  w->Call();
  EXPECT_EQ(env->GetGlobal<lua::LuaValue>("got").type(), LUA_TNIL);
  env->DoString("function f() error('callback failed') end", "test");
  // `f` has to be fetched again: the earlier wrapper holds the old function, not the global's
  // name.
  auto failing = FunctionWrapper::Create(MakeScriptFunction(env->GetGlobal<lua::LuaValue>("f")), 0);
  // A completion that raises is logged with its traceback; the caller goes on.
  EXPECT_NO_THROW(failing->Call());
  EXPECT_TRUE(log->Contains("load completion failed:"));
  EXPECT_TRUE(log->Contains("callback failed"));
  EXPECT_TRUE(log->Contains("stack traceback"));
  // A completion that is not a function at all.
  env->DoString("notAFunction = 42", "test");
  // Wrapping 42 succeeds; the failure comes only when it is called.
  auto number = FunctionWrapper::Create(MakeScriptFunction(env->GetGlobal<lua::LuaValue>("notAFunction")), 0);
  // Cleared so that the check below cannot match the failure logged above.
  log->Clear();
  EXPECT_NO_THROW(number->Call());
  EXPECT_TRUE(log->Contains("load completion failed:"));
}

TEST_F(ScriptBindingTest, UiListenerForwardsPointerEvents) {
  engine::SceneObject* canvas = app->scene().CreateObject("Canvas", nullptr, true);
  canvas->AddComponent<engine::Canvas>();
  engine::SceneObject* b = app->scene().CreateObject("b", canvas->node(), true);
  b->AddComponent<engine::Image>();
  // Passing nil as the listener takes "OnPointerUp" off again, which is why the result goes
  // straight from down to click. Each callback gets its event data as a Lua table.
  env->DoString(R"(
    seen = {}
    local l = LuaUIEventListener.GetLuaUIEventListener(SceneObject.Find("Canvas/b"))
    for _, name in ipairs({"OnPointerDown", "OnPointerUp", "OnPointerClick"}) do
      l:AddLuaListener(name, function(d) seen[#seen + 1] = name .. ":" .. type(d) end)
    end
    l:AddLuaListener("OnPointerUp", nil)
  )",
                "test");
  EXPECT_EQ(engine::EventSystem::Current().Press("Canvas/b"), engine::PressResult::Pressed);
  env->DoString("result = table.concat(seen, ',')", "test");
  EXPECT_EQ(env->GetGlobal<std::string>("result"), "OnPointerDown:table,OnPointerClick:table");
}

TEST_F(ScriptBindingTest, UiListenerSeesEnterDragAndExit) {
  engine::SceneObject* canvas = app->scene().CreateObject("Canvas", nullptr, true);
  canvas->AddComponent<engine::Canvas>();
  engine::SceneObject* b = app->scene().CreateObject("b", canvas->node(), true);
  // At 400 wide the image reaches 200 to each side, so a drag of 100 stays inside it and the exit
  // comes only with the move to (5, 5).
  b->rectNode()->sizeDelta = engine::Vector2(400, 400);
  b->AddComponent<engine::Image>();
  // A name is added only if it differs from the last one, so the repeated OnDrag events collapse
  // into one entry and the result shows order, not count.
  env->DoString(R"(
    seen = {}
    local l = LuaUIEventListener.GetLuaUIEventListener(SceneObject.Find("Canvas/b"))
    for _, name in ipairs({"OnPointerEnter", "OnPointerExit", "OnBeginDrag", "OnDrag", "OnEndDrag"}) do
      l:AddLuaListener(name, function(d)
        if seen[#seen] ~= name then seen[#seen + 1] = name end
      end)
    end
  )",
                "test");
  auto& input = engine::Input::Current();
  engine::Vector2 centre(640, 360);
  input.QueuePointerMove(centre);
  // Each queued event gets a frame of its own, so the pointer has entered before the press and the
  // drag begins after it.
  app->RunFrames(1);
  input.QueuePointerDown(centre);
  app->RunFrames(1);
  for (int i = 1; i <= 5; ++i) {
    input.QueuePointerMove(centre + engine::Vector2(20.0f * i, 0));
    app->RunFrames(1);
  }
  input.QueuePointerUp(centre + engine::Vector2(100, 0));
  app->RunFrames(1);
  input.QueuePointerMove(engine::Vector2(5, 5));
  app->RunFrames(1);
  env->DoString("result = table.concat(seen, ',')", "test");
  EXPECT_EQ(env->GetGlobal<std::string>("result"),
            "OnPointerEnter,OnBeginDrag,OnDrag,OnEndDrag,OnPointerExit");
}

}  // namespace
