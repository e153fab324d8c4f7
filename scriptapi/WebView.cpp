/*
 * Shows a web page over the game and passes the page's messages to a script function. Opening,
 * closing and subscribing go through Web, which finds or adds the panel on first need, so none of
 * them depends on Awake having run. Start subscribes to the panel; each message then becomes JSON
 * text and goes to the callback set at that moment, and a std::exception from either step is
 * logged instead of reaching the panel.
 */
#include "scriptapi/WebView.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <stdexcept>

#include "core/AppConstants.h"
#include "core/FunctionWrapper.h"
#include "engine/core/App.h"
#include "engine/scene/SceneObject.h"

namespace shoal {

namespace {
// No fade, no slide-in edge, 0.4 s.
const engine::WebTransition kTransition{false, engine::WebEdge::None, 0.4f};
}  // namespace

void WebView::Awake() {
  Web();
}

engine::WebPanel& WebView::Web() {
  if (engine::WebPanel* w = web.get()) return *w;
  engine::WebPanel* w = GetComponent<engine::WebPanel>();
  if (!w) w = gameObject()->AddComponent<engine::WebPanel>();
  web = engine::Ref<engine::WebPanel>(w);
  // The app's own content may talk to the scripts, as may every page the scripts open (SetUrl).
  w->AllowOrigin(AppConstants::GetHotUpdateUrl());
  return *w;
}

void WebView::Start() {
  engine::WebPanel& w = Web();
  w.SetBackButtonEnabled(false);
  // A second Start must not add a second listener, or each message would reach the script twice.
  if (m_Subscribed) return;
  m_Subscribed = true;
  engine::Ref<WebView> self(this);
  w.AddMessageListener([self](const engine::WebMessage& m) {
    if (WebView* v = self.get()) v->OnMessage(m);
  });
}

void WebView::SetUrl(const std::string& url) {
  engine::WebPanel& w = Web();
  w.Load(url);
  w.Show(kTransition);
}

void WebView::Close() {
  engine::WebPanel& w = Web();
  w.Hide(kTransition);
  w.CleanCache();
}

std::string WebView::ToJson(const engine::WebMessage& message) {
  rapidjson::StringBuffer out;
  // The writer escapes quotes, backslashes and control characters and checks the UTF-8 it is given.
  rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>, rapidjson::CrtAllocator,
                    rapidjson::kWriteValidateEncodingFlag>
      writer(out);
  bool ok = writer.StartObject();
  ok = ok && writer.Key("path") &&
       writer.String(message.path.data(), rapidjson::SizeType(message.path.size()));
  for (const auto& [key, value] : message.args) {
    // After the first failed write, ok skips the remaining calls. Lengths are passed explicitly,
    // so a zero byte inside a value does not cut it short. Path "buy" with id=3 gives
    // {"path":"buy","id":"3"}.
    ok = ok && writer.Key(key.data(), rapidjson::SizeType(key.size()));
    ok = ok && writer.String(value.data(), rapidjson::SizeType(value.size()));
  }
  ok = ok && writer.EndObject();
  if (!ok) throw std::invalid_argument("page message is not UTF-8 text");
  return std::string(out.GetString(), out.GetSize());
}

void WebView::OnMessage(const engine::WebMessage& message) {
  if (!callback) return;  // nobody listens yet: the message is dropped
  std::string json;
  try {
    json = ToJson(message);
  } catch (const std::exception& e) {
    app().log().Error(std::string("WebView: ") + e.what() + " (path \"" + message.path + "\")");
    return;
  }
  // The local copy keeps the function alive if the script calls SetCallback from inside its own
  // callback.
  std::shared_ptr<ScriptFunction> f = callback;
  try {
    f->Call(std::any(json));
  } catch (const std::exception& e) {
    app().log().Error(std::string("WebView callback: ") + e.what());
  }
}

}  // namespace shoal
