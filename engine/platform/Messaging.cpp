/*
 * Finds the object by name, then offers the message to its enabled components in list order until
 * one accepts it; the result and a logged warning tell a missing object from one without a
 * receiver.
 */
#include "engine/platform/Messaging.h"

#include "engine/core/App.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"

namespace engine {

SendMessageResult SendMessage(App& app, std::string_view objectName, std::string_view method,
                              const std::string& text) {
  App::Scope scope(app);
  SceneObject* object = app.scene().Find(objectName);
  if (!object) {
    app.log().Warning("message " + std::string(method) + " dropped: no active object named " +
                      std::string(objectName));
    return SendMessageResult::NoObject;
  }
  // Copy the list: the receiver may add components.
  std::vector<Ref<Component>> comps;
  for (auto& c : object->components()) comps.emplace_back(c.get());
  for (auto& r : comps) {
    Component* c = r.get();
    // Checked at each turn rather than when copying, so a component that an earlier one disabled
    // is passed over.
    if (!c || !c->enabled()) continue;
    if (auto* rx = dynamic_cast<MessageReceiver*>(c))
      if (rx->ReceiveMessage(method, text)) return SendMessageResult::Delivered;
  }
  app.log().Warning("message " + std::string(method) + " dropped: no component of " +
                    std::string(objectName) + " handles it");
  return SendMessageResult::NoReceiver;
}

}  // namespace engine
