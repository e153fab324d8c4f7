#pragma once
// WebPanel: the web-view component of a scene object. It owns a platform page view (made on first
// use, or set by code), polls it every frame and hands each page message to its listeners.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/web/WebMessage.h"
#include "engine/web/WebViewBackend.h"

namespace engine {

class ComponentRegistry;

class WebPanel final : public Component {
 public:
  WebPanel();
  ~WebPanel() override;
  const char* TypeName() const override { return "WebPanel"; }
  void Update() override;
  void OnDestroy() override;

  void Load(const std::string& url);
  void Show(const WebTransition& transition = {});
  void Hide(const WebTransition& transition = {});
  void CleanCache();
  void SetBackButtonEnabled(bool enabled);
  bool visible();
  const std::string& url() const { return m_Url; }

  using Listener = std::function<void(const WebMessage&)>;
  void AddMessageListener(Listener listener) { m_Listeners.push_back(std::move(listener)); }

  // The page view, made with CreateWebViewBackend on first use.
  WebViewBackend& backend();
  void SetBackend(std::unique_ptr<WebViewBackend> backend) { m_Backend = std::move(backend); }

 private:
  std::unique_ptr<WebViewBackend> m_Backend;
  std::vector<Listener> m_Listeners;
  std::string m_Url;
};

void RegisterWebComponents(ComponentRegistry& registry);

}  // namespace engine
