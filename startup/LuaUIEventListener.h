#pragma once
// Forwards the user-interface pointer and drag events of the widget it sits on to script functions
// registered by event name, each called with the pointer event description.
#include <memory>
#include <string>

#include "core/ScriptEvents.h"
#include "engine/scene/Component.h"
#include "engine/ui/EventSystem.h"

namespace shoal {

class LuaUIEventListener : public engine::Component,
                           public engine::IPointerClickHandler,
                           public engine::IPointerDownHandler,
                           public engine::IPointerUpHandler,
                           public engine::IPointerEnterHandler,
                           public engine::IPointerExitHandler,
                           public engine::IBeginDragHandler,
                           public engine::IDragHandler,
                           public engine::IEndDragHandler {
 public:
  const char* TypeName() const override { return "LuaUIEventListener"; }
  bool WantsFrameCalls() const override { return false; }

  // The object's listener, added first when it has none.
  static LuaUIEventListener* GetLuaUIEventListener(engine::SceneObject* go);

  void AddLuaListener(const std::string& typeName, std::shared_ptr<ScriptFunction> func);
  void RemoveLuaListener(const std::string& typeName);
  void RemoveAllListener();

  ScriptFunctionMap LuaFuncMap;

  // The event description reaches the script as `engine::PointerEventData*`.
  void OnBeginDrag(engine::PointerEventData& d) override { Fire("OnBeginDrag", d); }
  void OnDrag(engine::PointerEventData& d) override { Fire("OnDrag", d); }
  void OnEndDrag(engine::PointerEventData& d) override { Fire("OnEndDrag", d); }
  void OnPointerClick(engine::PointerEventData& d) override { Fire("OnPointerClick", d); }
  void OnPointerDown(engine::PointerEventData& d) override { Fire("OnPointerDown", d); }
  void OnPointerUp(engine::PointerEventData& d) override { Fire("OnPointerUp", d); }
  void OnPointerEnter(engine::PointerEventData& d) override { Fire("OnPointerEnter", d); }
  void OnPointerExit(engine::PointerEventData& d) override { Fire("OnPointerExit", d); }

 private:
  void Fire(const std::string& name, engine::PointerEventData& data) {
    LuaFuncMap.Fire(name, std::any(&data));
  }
};

}  // namespace shoal
