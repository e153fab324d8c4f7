/*
 * Makes WebView available to scripts: opening and closing map straight onto its methods, while a
 * script function is wrapped first so that the component can hold and call it.
 */
#include "scriptapi/WebView_lua.h"

#include "core/ScriptFunction_lua.h"
#include "lua/LuaEnv.h"
#include "lua/StackObjects.h"
#include "scriptapi/WebView.h"

namespace shoal {

void BindWebViewForScripts(lua::LuaEnv& env) {
  env.Class<WebView>("WebView")
      .Base<engine::Component>()
      .Doc(
          "An in-app page over the game; the page's shoal://PATH?key=value messages reach the callback as "
          "JSON.")
      .Method("SetUrl", &WebView::SetUrl, "url", "Loads url and shows the page (no fade, no slide, 0.4 s)")
      .Method("Close", &WebView::Close, "", "Hides the page and clears the view's cache")
      .Method(
          "SetCallback",
          [](WebView& v, lua::LuaFunction<void(std::string)> callback) {
            // The typed parameter checks the argument when the script registers it; its reference
            // is then wrapped as the ScriptFunction that WebView stores.
            v.SetCallback(MakeScriptFunction(lua::LuaValue(callback.ref())));
          },
          "callback", "The function that receives each page message as a JSON object text (\"path\" first)");
}

}  // namespace shoal
