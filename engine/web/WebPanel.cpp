/*
 * Passes panel calls to a web view backend created on first use, and hands page messages to
 * listeners each frame. Load records the URL's origin, and Update tests each post's sender against
 * the recorded origins before parsing it. Update and visible do not create a backend.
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
  // Allowed before loading starts, so the page's first message can already pass. Origins of
  // earlier loads stay allowed.
  m_Origins.Allow(url);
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
  for (const PagePost& post : m_Backend->Poll()) {
    const std::string& url = post.url;
    if (!m_Origins.Accepts(post.sender, post.topFrame)) {
      std::string who = (post.topFrame ? "page " : "frame ") + post.sender;
      // Each refused sender is logged once, up to 64 different ones, so a page that keeps posting
      // cannot flood the log. Later refusals are silent.
      if (m_RefusedLogged.size() < 64 && m_RefusedLogged.insert(who).second)
        app().log().Error("WebPanel: page message refused from " + who +
                          " (only the top frame of a page of an origin the app opened may send)");
      continue;
    }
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
    // A listener may have destroyed this panel; the remaining posts are then dropped.
    if (IsDestroyed()) return;
  }
}

void WebPanel::OnDestroy() {
  m_Backend.reset();
}

}  // namespace engine
