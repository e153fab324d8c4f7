#pragma once
// WebPanel: the web-view component of a scene object. It owns a platform page view (made on first
// use, or set by code), polls it every frame and hands each page message to its listeners.
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/web/PageOrigin.h"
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

  // Loads `url`; its origin may send messages from then on.
  void Load(const std::string& url);
  // Lets the origin of `url` send messages (the app's own content).
  void AllowOrigin(const std::string& url) { m_Origins.Allow(url); }
  const PageOriginPolicy& origins() const { return m_Origins; }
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
  PageOriginPolicy m_Origins;
  std::set<std::string> m_RefusedLogged;  // senders already logged, so a page cannot flood the log
};

void RegisterWebComponents(ComponentRegistry& registry);

}  // namespace engine
