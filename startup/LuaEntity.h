#pragma once
// Forwards a scene object's lifecycle and physics events to script functions that scripts register
// by event name ("Update", "OnTriggerEnter", ...; exact and case-sensitive).
#include <memory>
#include <string>

#include "core/ScriptEvents.h"
#include "engine/scene/Component.h"

namespace engine {
class SceneObject;
}

namespace shoal {

class LuaEntity : public engine::Component {
 public:
  const char* TypeName() const override { return "LuaEntity"; }

  // The object's LuaEntity, added first when it has none.
  static LuaEntity* GetLuaEntity(engine::SceneObject* go);

  // One function per name: a later one replaces an earlier one.
  void AddMonoCallBack(const std::string& typeName, std::shared_ptr<ScriptFunction> func);
  void RemoveMonoCallBack(const std::string& typeName);
  void ClearMonoCallBack();

  ScriptFunctionMap LuaFuncMap;

  void Awake() override { Fire("Awake"); }
  void OnEnable() override { Fire("OnEnable"); }
  void Start() override { Fire("Start"); }
  void Update() override { Fire("Update"); }
  void FixedUpdate() override { Fire("FixedUpdate"); }
  void LateUpdate() override { Fire("LateUpdate"); }
  void OnDestroy() override { Fire("OnDestroy"); }
  // The contact description reaches the script as `const engine::Collision*`, the other collider as
  // `engine::Collider*`.
  void OnCollisionEnter(const engine::Collision& c) override { Fire("OnCollisionEnter", std::any(&c)); }
  void OnCollisionStay(const engine::Collision& c) override { Fire("OnCollisionStay", std::any(&c)); }
  void OnCollisionExit(const engine::Collision& c) override { Fire("OnCollisionExit", std::any(&c)); }
  void OnTriggerEnter(engine::Collider* other) override { Fire("OnTriggerEnter", std::any(other)); }
  void OnTriggerStay(engine::Collider* other) override { Fire("OnTriggerStay", std::any(other)); }
  void OnTriggerExit(engine::Collider* other) override { Fire("OnTriggerExit", std::any(other)); }

 private:
  void Fire(const std::string& name, const std::any& arg = {}) { LuaFuncMap.Fire(name, arg); }
};

}  // namespace shoal
