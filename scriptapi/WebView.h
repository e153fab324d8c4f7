#pragma once
// WebView: the scripts' handle on an in-app page shown over the game. It opens and closes the page of
// its web-view component and hands every page message to the script callback as a JSON object text
// whose first member is "path", then one member per argument.
#include <memory>
#include <string>

#include "engine/core/Object.h"
#include "engine/scene/Component.h"
#include "engine/web/WebPanel.h"

namespace shoal {

class ScriptFunction;

class WebView final : public engine::Component {
 public:
  const char* TypeName() const override { return "WebView"; }
  void Awake() override;
  void Start() override;

  void SetUrl(const std::string& url);
  void Close();
  void SetCallback(std::shared_ptr<ScriptFunction> callback) { this->callback = std::move(callback); }

  // The JSON text of a message: {"path": ..., key: value, ...}, every value a JSON string.
  static std::string ToJson(const engine::WebMessage& message);

  engine::Ref<engine::WebPanel> web;  // assigned in the scene; else the object's own (added when missing)
  std::shared_ptr<ScriptFunction> callback;

 private:
  engine::WebPanel& Web();
  void OnMessage(const engine::WebMessage& message);
  bool m_Subscribed = false;
};

}  // namespace shoal
