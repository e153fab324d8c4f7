/*
 * Keeps track of the app current on each thread, and holds an app's state by type and its frame
 * hooks. A Scope saves the previous app and restores it on destruction, so scopes must end in
 * reverse order of their making.
 */
#include "engine/core/App.h"

#include <algorithm>
#include <stdexcept>

namespace engine {

namespace {
thread_local App* t_Current = nullptr;
}

App* App::Current() {
  return t_Current;
}

App*& App::CurrentSlot() {
  return t_Current;
}

App& CurrentApp(const char* caller) {
  if (!t_Current) throw std::logic_error(std::string(caller) + ": no app on this thread");
  return *t_Current;
}

App::Scope::Scope(App& app) : m_Previous(t_Current) {
  t_Current = &app;
}
App::Scope::Scope(App* app) : m_Previous(t_Current) {
  t_Current = app;
}
App::Scope::~Scope() {
  t_Current = m_Previous;
}

ManualClock* App::manualClock() {
  return dynamic_cast<ManualClock*>(m_Clock.get());
}

void App::Put(std::type_index type, void* value, void (*deleter)(void*)) {
  auto it = m_State.find(type);
  if (it != m_State.end()) {
    // The new value is in place before the old one is deleted, so a lookup from the old destructor
    // finds the new one. The type keeps its original place in m_StateOrder.
    Erased old = it->second;
    it->second = Erased{value, deleter};
    old.deleter(old.ptr);
    return;
  }
  m_State.emplace(type, Erased{value, deleter});
  m_StateOrder.push_back(type);
}

App::HookId App::AddHook(FramePhase phase, std::function<void()> hook) {
  HookId id = ++m_NextHook;
  m_Hooks.push_back(Hook{id, phase, std::move(hook)});
  return id;
}

void App::RemoveHook(HookId id) {
  // Emptied, not erased, so positions stay valid while RunHooks is looping; it sweeps empty hooks
  // afterwards.
  for (auto& h : m_Hooks)
    if (h.id == id) h.fn = nullptr;
}

void App::RunHooks(FramePhase phase) {
  // Hooks added during this run lie past `n` and wait for a later one.
  size_t n = m_Hooks.size();
  for (size_t i = 0; i < n && i < m_Hooks.size(); ++i) {
    if (m_Hooks[i].phase != phase || !m_Hooks[i].fn) continue;
    auto fn = m_Hooks[i].fn;  // a hook may add or remove hooks
    fn();
  }
  m_Hooks.erase(std::remove_if(m_Hooks.begin(), m_Hooks.end(), [](const Hook& h) { return !h.fn; }),
                m_Hooks.end());
}

void App::Quit(int exitCode) {
  // The first code wins: Quit(2) then Quit(0) leaves 2.
  if (!m_QuitRequested) m_ExitCode = exitCode;
  m_QuitRequested = true;
}

}  // namespace engine
