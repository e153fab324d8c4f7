// Script bindings of the LCC loading operations.
#include "core/ScriptFunction_lua.h"
#include "engine/assets/PrefabAsset.h"
#include "engine/assets/Sprite.h"
#include "engine/scene/SceneObject.h"
#include "lua/StackContainers.h"
#include "lua/StackObjects.h"
#include "resources/LoadTypes.h"
#include "resources/Resources_lua.h"
#include "scriptapi/LCC.h"

namespace shoal {

// Each operation goes into the table under construction. A name registered twice, such as
// LoadAsset or UnLoadAsset, is told apart by its argument lists, and the lambdas exist to pick one
// C++ overload, fill in optional arguments or convert a Lua callback first.
void BindLCC_Loading(lua::StaticTableBuilder& lcc) {
  // Turns a Lua value into the script function object that the C++ loaders take. The lambdas below
  // capture it by value because they stay in the table after this function has returned, when a
  // reference to the local would dangle.
  auto fn = [](const lua::LuaValue& v) { return MakeScriptFunction(v); };
  lcc.Function("FindPrefabInstance", &LCC::FindPrefabInstance, "prefabName",
               "The cached instance of a template, made under \"Canvas\" (first, inactive) on first use")
      .Function(
          "LoadAsset", [](const std::string& prefabName) { return LCC::LoadAsset(prefabName); }, "prefabName",
          "Loads and instantiates a template; the instance is named prefabName")
      .Function(
          "LoadAsset",
          [](const std::string& prefabName, const std::string& name) {
            // With two arguments the instance's name is chosen apart from the template's, so
            // several instances of one template can be told apart by name.
            return LCC::LoadAsset(prefabName, name);
          },
          "prefabName, name")
      .Function(
          "LoadAssetNoIns",
          [](const std::string& prefabName) -> engine::Object* {
            // The C++ side returns a shared pointer, and the script is handed the plain object
            // pointer taken out of it, typed as the base Object.
            return LCC::LoadAssetNoIns(prefabName).get();
          },
          "prefabName", "The template itself (renamed prefabName), not an instance")
      .Function(
          "LoadPrefabAnsy",
          [fn](const std::string& prefabName, const lua::LuaValue& func) {
            // The callback is converted here, while the Lua argument is at hand, because the
            // loader may call it long after this binding has returned.
            LCC::LoadPrefabAnsy(prefabName, fn(func));
          },
          "prefabName, func", "func receives the instance of the template once its bundle is ready")
      .Function(
          "LoadUIAsync",
          [fn](const std::string& prefabName, const lua::LuaValue& func) {
            // Nothing is returned to the script, so the callback is its only sign that the load
            // has ended.
            LCC::LoadUIAsync(prefabName, fn(func));
          },
          "prefabName, func", "From the content server; func is called with no arguments")
      .Function(
          "LoadSpriteNoIns",
          [](const std::string& path, std::optional<std::string> name) {
            // Shared with the handle, so a renderer given the sprite keeps it past the cache's time.
            return LCC::LoadSpriteNoIns(path, name.value_or(""));
          },
          "path, name")
      .Function(
          "LoadSprite",
          [fn](const std::string& path, const std::string& name, const lua::LuaValue& onFinish) {
            // All three arguments are required here, unlike in LoadSpriteNoIns, where the script
            // may leave out the name.
            LCC::LoadSprite(path, name, fn(onFinish));
          },
          "path, name, onFinish")
      .Function(
          "LoadSpriteAsync",
          [fn](const std::string& name, const lua::LuaValue& func) { LCC::LoadSpriteAsync(name, fn(func)); },
          "name, func")
      .Function(
          "LoadJsonNoIns",
          [](const std::string& path, std::optional<std::string> name) {
            // The optional parameter lets a script leave out name or pass nil; the C++ function
            // receives a string either way.
            return LCC::LoadJsonNoIns(path, name.value_or(""));
          },
          "path, name", "The text of a text asset")
      .Function(
          "UnLoadAsset", [](const std::string& prefabName) { LCC::UnLoadAsset(prefabName); }, "prefabName")
      .Function(
          "UnLoadAsset",
          [](engine::SceneObject* go, const std::string& prefabName) { LCC::UnLoadAsset(go, prefabName); },
          "go, prefabName")
      .Function("UnLoad", &LCC::UnLoad, "prefabName", "Unloads the asset and, at once, its bundle")
      .Function("CheckLocalFileData", &LCC::CheckLocalFileData, "prefabName",
                "Whether a bundle and its direct dependencies are on the device")
      .Function(
          "LoadServerCache",
          [fn](const std::string& abname, const lua::LuaValue& func, std::optional<LoadPriority> priority) {
            // A script that leaves out the priority gets Normal. Since func may run at once,
            // before this call returns, a script must finish the setup its callback relies on
            // before calling.
            LCC::LoadServerCache(abname, fn(func), priority.value_or(LoadPriority::Normal));
          },
          "abname, func, loadPriority",
          "func is called at once when the bundle is on the device, else once downloaded")
      .Function(
          "LoadServerSprite",
          [fn](const std::string& abname, const lua::LuaValue& func) {
            // No priority can be given here, in contrast to LoadServerCache.
            LCC::LoadServerSprite(abname, fn(func));
          },
          "abname, func");
}

}  // namespace shoal
