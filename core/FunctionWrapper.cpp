#include "core/FunctionWrapper.h"

#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/scene/Component.h"

namespace shoal {

namespace {

struct Runner {
  engine::Ref<engine::Component> component;
};

double Now() {
  return engine::CurrentApp("FunctionWrapper").time().realtimeSinceStartup;
}

// Parameters are taken by value so they live in the coroutine frame through the wait.
engine::Task DelayedCall(FunctionWrapperPtr wrapper, double seconds, std::any arg) {
  co_await engine::WaitForSeconds(seconds);
  wrapper->CallImmediate(arg);  // a cleared wrapper runs nothing
}

}  // namespace

FunctionWrapperPtr FunctionWrapper::Create(Callback func, float delay) {
  if (!func) return nullptr;
  return Create(std::make_shared<const Callback>(std::move(func)), delay);
}

FunctionWrapperPtr FunctionWrapper::Create(CallbackPtr func, float delay) {
  // Refuses a null pointer and also a pointer to an empty function, which would throw when called.
  if (!func || !*func) return nullptr;
  FunctionWrapperPtr w(new FunctionWrapper());
  w->m_Func = std::move(func);
  w->m_StartTime = Now();
  w->m_Delay = delay;
  return w;
}

FunctionWrapperPtr FunctionWrapper::Create(std::shared_ptr<ScriptFunction> luaFunc, float delay) {
  if (!luaFunc) return nullptr;
  FunctionWrapperPtr w(new FunctionWrapper());
  w->m_LuaFunc = std::move(luaFunc);
  w->m_StartTime = Now();
  w->m_Delay = delay;
  return w;
}

engine::Component* FunctionWrapper::mono() {
  engine::App* app = engine::App::Current();
  Runner* r = app ? app->Find<Runner>() : nullptr;
  return r ? r->component.get() : nullptr;
}

void FunctionWrapper::SetDelayedCallRunner(engine::Component* runner) {
  engine::CurrentState<Runner>("FunctionWrapper::SetDelayedCallRunner").component = runner;
}

void FunctionWrapper::ClearDelayedCallRunner(engine::Component* runner) {
  engine::App* app = engine::App::Current();
  Runner* r = app ? app->Find<Runner>() : nullptr;
  // Compares first, so an older runner going away does not drop its replacement.
  if (r && r->component.get() == runner) r->component.reset();
}

void FunctionWrapper::Call(const std::any& arg) {
  if (IsEmpty()) return;
  engine::Component* rm = mono();
  // Without a runner the delay is ignored and the callback runs at once.
  if (rm && m_Delay > 0) {
    // Counted from creation: with a delay of 5, made at 10 and called at 12, 3 seconds remain;
    // called at 16, it runs at once.
    double remaining = m_Delay - (Now() - m_StartTime);
    if (remaining > 0) {
      // The task keeps the wrapper alive until the wait ends.
      rm->StartCoroutine(DelayedCall(shared_from_this(), remaining, arg));
      return;
    }
  }
  CallImmediate(arg);
}

void FunctionWrapper::CallImmediate(const std::any& arg) {
  // Copies: the callback may clear this wrapper while it runs. A completion that raises (or a script
  // value that is not a function) is logged with its traceback; the load and the game go on, as
  // after a script error in any other call the shell makes.
  try {
    if (CallbackPtr f = m_Func) {
      (*f)(arg);
      return;
    }
    if (std::shared_ptr<ScriptFunction> lf = m_LuaFunc) lf->Call(arg);
  } catch (const std::exception& e) {
    engine::LogError(std::string("load completion failed: ") + e.what());
  }
}

void FunctionWrapper::Clear() {
  m_Func.reset();
  m_LuaFunc.reset();
}

}  // namespace shoal
