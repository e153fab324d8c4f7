/*
 * Passes page calls on to a backend and, once a frame, turns the URLs it collected into messages
 * for the listeners. Loading, showing and the other page actions create the backend when there is
 * none; Update and visible() do not, so an unused panel never makes a page view.
 */
#include "engine/web/WebPanel.h"

#include "engine/core/App.h"
#include "engine/scene/SceneFormatRegistry.h"

namespace engine {

WebPanel::WebPanel() = default;
WebPanel::~WebPanel() = default;

void RegisterWebComponents(ComponentRegistry& registry) {
  registry.Register<WebPanel>("WebPanel");
}

WebViewBackend& WebPanel::backend() {
  if (!m_Backend) m_Backend = CreateWebViewBackend(app());
  return *m_Backend;
}

void WebPanel::Load(const std::string& url) {
  m_Url = url;
  backend().Load(url);
}
void WebPanel::Show(const WebTransition& transition) {
  backend().Show(transition);
}
void WebPanel::Hide(const WebTransition& transition) {
  backend().Hide(transition);
}
void WebPanel::CleanCache() {
  backend().ClearCache();
}
void WebPanel::SetBackButtonEnabled(bool enabled) {
  backend().SetBackButtonEnabled(enabled);
}
bool WebPanel::visible() {
  return m_Backend && m_Backend->visible();
}

void WebPanel::Update() {
  if (!m_Backend) return;
  // Poll hands over its own list, so a listener may load another page or replace the backend
  // during the loop.
  for (const std::string& url : m_Backend->Poll()) {
    WebMessage message;
    std::string error;
    if (!ParseWebMessage(url, message, error)) {
      // Dropped whole: a half-decoded message would hand the game wrong values.
      app().log().Error("WebPanel: page message dropped (" + error + "): " + url);
      continue;
    }
    // Listeners may add listeners; iterate over a copy.
    std::vector<Listener> listeners = m_Listeners;
    for (auto& listener : listeners) listener(message);
    // A listener may have destroyed the panel; the remaining messages are then dropped.
    if (IsDestroyed()) return;
  }
}

void WebPanel::OnDestroy() {
  m_Backend.reset();
}

}  // namespace engine
