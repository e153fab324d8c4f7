#pragma once
// The completion callback of every asynchronous load: a typed callback or a script function, with a
// minimum delay measured from the wrapper's creation (a minimum age, not a wait after Call).
//
// Wrappers are shared: the load task and whoever made the wrapper hold it; equality and hashing are
// by identity. Create returns null for an empty callback, so callers must accept an absent wrapper.
#include <any>
#include <functional>
#include <memory>

namespace engine {
class Component;
}

namespace shoal {

// A script function held from C++; the script host implements it over its function references.
class ScriptFunction {
 public:
  virtual ~ScriptFunction() = default;
  // Calls the function with `arg` as its one argument (none for an empty value). Script errors
  // come back as exceptions.
  virtual void Call(const std::any& arg) = 0;
  // True when both refer to the very same script function.
  virtual bool SameFunction(const ScriptFunction& other) const = 0;
};

class FunctionWrapper;
using FunctionWrapperPtr = std::shared_ptr<FunctionWrapper>;

class FunctionWrapper : public std::enable_shared_from_this<FunctionWrapper> {
 public:
  using Callback = std::function<void(const std::any&)>;
  using CallbackPtr = std::shared_ptr<const Callback>;

  // Null when `func` is empty. The CallbackPtr form keeps the callback's identity for equality.
  static FunctionWrapperPtr Create(Callback func, float delay = 0);
  static FunctionWrapperPtr Create(CallbackPtr func, float delay = 0);
  static FunctionWrapperPtr Create(std::shared_ptr<ScriptFunction> luaFunc, float delay = 0);
  // Wraps a callback of T: the value is passed on as a T, an empty value as T{}.
  template <class T>
  static FunctionWrapperPtr CreateT(std::function<void(T)> func, float delay = 0) {
    if (!func) return nullptr;
    return Create(Callback([f = std::move(func)](const std::any& v) {
                    if (!v.has_value())
                      f(T{});
                    else
                      f(std::any_cast<T>(v));
                  }),
                  delay);
  }

  // Runs the callback, held back until the wrapper is m_Delay seconds old (real time) when a
  // component (the resource manager) is there to run the delayed call.
  void Call(const std::any& arg = {});
  // Runs the callback now: the typed callback with `arg`, else the script function with `arg`.
  void CallImmediate(const std::any& arg = {});
  // Forgets both callbacks; a delayed call already scheduled then runs nothing.
  void Clear();
  bool IsEmpty() const { return !m_Func && !m_LuaFunc; }

  // The component that runs the delayed calls of the current app: the live resource manager, which
  // hands itself down when it wakes (null when there is none).
  static engine::Component* mono();
  static void SetDelayedCallRunner(engine::Component* runner);
  // Forgets the runner when it is `runner`.
  static void ClearDelayedCallRunner(engine::Component* runner);

  // A wrapper equals itself, the very typed callback it holds (when it holds no script function)
  // and the very script function it holds (when it holds no typed callback).
  bool Equals(const FunctionWrapper& other) const { return this == &other; }
  bool Equals(const CallbackPtr& func) const { return func && !m_LuaFunc && m_Func == func; }
  bool Equals(const ScriptFunction& func) const {
    return !m_Func && m_LuaFunc && m_LuaFunc->SameFunction(func);
  }

  CallbackPtr m_Func;
  std::shared_ptr<ScriptFunction> m_LuaFunc;
  double m_StartTime = 0;  // real seconds since the app started
  float m_Delay = 0;

 private:
  FunctionWrapper() = default;
};

inline bool operator==(const FunctionWrapper& a, const FunctionWrapper& b) {
  return a.Equals(b);
}

}  // namespace shoal
