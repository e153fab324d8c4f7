#pragma once
// Script bindings of WebView.
namespace shoal {
namespace lua {
class LuaEnv;
}

void BindWebViewForScripts(lua::LuaEnv& env);

}  // namespace shoal
