// Scripts see the resource manager through LuaHelper.GetResManager(), load handles as LoadTaskR,
// and the enumerations LoadPriority, LoadSource and AssetCache. Asset types are named by text
// ("Sprite", "GameObject", "TextAsset", "Texture2D", "AudioClip", "AssetBundleManifest", "Object";
// nil for any asset).
#include <stdexcept>
#include <variant>

#include "core/AppFacade.h"
#include "core/ScriptFunction_lua.h"
#include "engine/assets/Asset.h"
#include "engine/assets/Sprite.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/ui/Graphic.h"
#include "lua/LuaEnv.h"
#include "lua/StackContainers.h"
#include "lua/StackObjects.h"
#include "resources/AssetLoader.h"
#include "resources/ResourceManager.h"
#include "resources/Resources_lua.h"

namespace shoal {

namespace {

// A load handle as scripts hold it.
struct ScriptHandle {
  // Wrap makes a handle only from a non-null LoadTaskRPtr, which is why the accessors bound in
  // BindLoadHandle dereference it without a check.
  LoadTaskRPtr h;
};

using ScriptResult = std::variant<std::monostate, std::string, engine::Object*>;

// Tries bytes, then text, then object, and returns the first that is present, so a download
// reaches scripts as a string and a loaded asset as an object. When none is present the monostate
// becomes nil. The object leaves as a bare pointer, so a script holding it does not keep it alive
// through this call.
ScriptResult ToScript(const Resource& r) {
  if (auto b = r.bytes()) return b->str();
  if (auto t = r.text()) return *t;
  if (auto o = r.object()) return o.get();
  return std::monostate{};
}

// Turns a null handle into an empty optional, so that scripts get nil they can test instead of a
// LoadTaskR whose properties would dereference null. Every binding below that returns a load
// handle goes through here.
std::optional<ScriptHandle> Wrap(LoadTaskRPtr h) {
  if (!h) return std::nullopt;
  return ScriptHandle{std::move(h)};
}

// Nil and "" both mean ResourceType::Object. Any other text has to be accepted by
// ParseResourceType; a misspelt name raises an error at the call instead of quietly loading as
// Object.
ResourceType TypeFrom(const std::optional<std::string>& name) {
  if (!name || name->empty()) return ResourceType::Object;
  // Left unset on purpose of the parse: it is returned only after ParseResourceType has succeeded
  // and filled it.
  ResourceType t;
  if (!ParseResourceType(*name, t)) throw std::runtime_error("unknown asset type \"" + *name + "\"");
  return t;
}

// An asset loader as scripts hold it (shared: the loader's pending completion refers to it).
struct ScriptAssetLoader {
  // Created together with the wrapper, so the methods bound in BindAssetLoader use it without a
  // null check. Copies of the wrapper share the same loader and therefore the same current asset.
  std::shared_ptr<AssetLoader> loader = std::make_shared<AssetLoader>();
};

// Converts to the base pointer type the bindings hand to scripts; a null asset stays null. The
// shared pointer is only borrowed, so ownership remains with whoever else holds the asset.
engine::Object* AssetOf(const std::shared_ptr<engine::Asset>& a) {
  return a.get();
}

using RM = ResourceManager;

// A script function argument (nil: none).
std::shared_ptr<ScriptFunction> ScriptFn(const lua::LuaValue& v) {
  // The return type matters: it selects the ScriptFunction overloads of the manager's load methods
  // over those taking a FinishPtr or an AnyCallback.
  return MakeScriptFunction(v);
}

// The quoted keys are the names scripts write, so they must stay as spelled, "Persistant"
// included; changing one breaks the scripts that use it. The C++ enumerators can be renamed
// without scripts noticing.
void BindLoadEnums(lua::LuaEnv& env) {
  env.Enum<LoadPriority>("LoadPriority", {{"Idle", LoadPriority::Idle},
                                          {"Low", LoadPriority::Low},
                                          {"Normal", LoadPriority::Normal},
                                          {"High", LoadPriority::High},
                                          {"Realtime", LoadPriority::Realtime}});
  env.Enum<LoadSource>("LoadSource", {{"Auto", LoadSource::Auto},
                                      {"Package", LoadSource::Package},
                                      {"Data", LoadSource::Data},
                                      {"Server", LoadSource::Server},
                                      {"None", LoadSource::None}});
  env.Enum<AssetCache>("AssetCache", {{"None", AssetCache::None},
                                      {"ShortTime", AssetCache::ShortTime},
                                      {"LongTime", AssetCache::LongTime},
                                      {"Scene", AssetCache::Scene},
                                      {"Persistant", AssetCache::Persistant}});
}

// The properties are functions run on each read, so a script can poll isDone or progress on the
// same handle while the load proceeds. Unload leaves the wrapped pointer in place, so the handle
// object itself remains non-null afterwards.
void BindLoadHandle(lua::LuaEnv& env) {
  env.Class<ScriptHandle>("LoadTaskR")
      .Doc("A handle on a load: one reference, given back with Unload().")
      .Property("path", [](ScriptHandle& s) { return s.h->path(); })
      .Property("source", [](ScriptHandle& s) { return s.h->source(); })
      .Property("progress", [](ScriptHandle& s) { return s.h->progress(); })
      .Property("error", [](ScriptHandle& s) { return s.h->error(); })
      .Property("isDone", [](ScriptHandle& s) { return s.h->isDone(); })
      .Property(
          "resource", [](ScriptHandle& s) { return ToScript(s.h->resource()); },
          "The loaded object, or the bytes or text of a download; nil until loaded")
      .Method(
          "Unload", [](ScriptHandle& s) { s.h->Unload(); }, "", "Gives the handle's reference back");
}

// Assets and templates, synchronous and asynchronous.
void BindAssetLoads(lua::ClassBuilder<RM>& rm) {
  rm.Method(
        "LoadAsset",
        [](RM& s, const std::string& path, std::optional<std::string> name, std::optional<std::string> type,
           std::optional<AssetCache> cache, std::optional<LoadSource> source) {
          // Fills omitted arguments with the same defaults the C++ declaration uses, and the two
          // have to be kept in step by hand. A call with only a path becomes (path, "", Object,
          // ShortTime, Auto).
          return AssetOf(s.LoadAsset(path, name.value_or(""), TypeFrom(type),
                                     cache.value_or(AssetCache::ShortTime),
                                     source.value_or(LoadSource::Auto)));
        },
        "path, name, type, cache, source", "Synchronous asset load; nil when not found")
      .Method(
          "LoadAssetAsync",
          [](RM& s, const std::string& path, std::optional<std::string> name, std::optional<std::string> type,
             const lua::LuaValue& onFinish, std::optional<float> delay, std::optional<AssetCache> cache,
             std::optional<LoadSource> source, std::optional<LoadPriority> priority) {
            // The script order puts delay straight after onFinish, before cache, as in the C++
            // overload. Because a cached asset completes during this call, onFinish can run before
            // the script has received the returned handle, so a callback must not count on that
            // variable being set.
            return Wrap(s.LoadAssetAsync(path, name.value_or(""), TypeFrom(type), ScriptFn(onFinish),
                                         delay.value_or(0), cache.value_or(AssetCache::ShortTime),
                                         source.value_or(LoadSource::Auto),
                                         priority.value_or(LoadPriority::Normal)));
          },
          "path, name, type, onFinish, delay, cache, source, priority",
          "onFinish runs when the asset's bundle is ready (during the call when it is cached)")
      .Method(
          "UnloadAsset",
          [](RM& s, const std::string& path, std::optional<std::string> name,
             std::optional<LoadSource> source) {
            // The path-only overload is used only when both name and source are omitted. Giving
            // either one selects the full form and defaults the other: (path, nil, Data) becomes
            // (path, "", Data).
            if (!name && !source) return s.UnloadAsset(path);
            return s.UnloadAsset(path, name.value_or(""), source.value_or(LoadSource::Auto));
          },
          "path, name, source")
      .Method(
          "LoadSprite",
          [](RM& s, const std::string& path, std::optional<std::string> name, const lua::LuaValue& onFinish) {
            // Cache, source and priority cannot be chosen here, as the C++ LoadSprite has no such
            // parameters; LoadAssetAsync with type "Sprite" accepts them.
            return Wrap(s.LoadSprite(path, name.value_or(""), ScriptFn(onFinish)));
          },
          "path, name, onFinish")
      .Method(
          "LoadPrefab",
          [](RM& s, const std::string& path, std::vector<std::string> names, const lua::LuaValue& func) {
            // This form and the next are both registered as "LoadPrefab" and differ in their
            // second parameter: a list of names here, one optional name there. The wrapper may be
            // built over nil, since it is called only after the check below.
            auto f = lua::LuaFunction<void(std::vector<engine::Object*>)>(func.ref());
            std::vector<engine::Object*> out;
            // Null results are pushed too, so that each entry keeps its position in the array
            // LoadPrefabs returned.
            for (auto& a : s.LoadPrefabs(path, names)) out.push_back(a.get());
            // With no function given, the templates are still loaded and the array is simply
            // dropped.
            if (!func.ref().empty()) f(out);
          },
          "path, names, func", "Synchronous: func receives the templates, one per name (nil when not found)")
      .Method(
          "LoadPrefab",
          [](RM& s, const std::string& path, std::optional<std::string> name, const lua::LuaValue& onFinish,
             std::optional<AssetCache> cache, std::optional<LoadSource> source,
             std::optional<LoadPriority> priority, std::optional<float> delay) {
            // Here delay comes last, unlike in LoadAssetAsync, because the arguments follow the
            // C++ LoadPrefab declaration.
            return Wrap(s.LoadPrefab(path, name.value_or(""), ScriptFn(onFinish),
                                     cache.value_or(AssetCache::ShortTime), source.value_or(LoadSource::Auto),
                                     priority.value_or(LoadPriority::Normal), delay.value_or(0)));
          },
          "path, name, onFinish, cache, source, priority, delay", "Asynchronous template object")
      .Method(
          "TBLoadPrefab",
          [](RM& s, const std::string& path, std::variant<std::string, std::vector<std::string>> names,
             const lua::LuaValue& func) {
            // Both argument shapes are reduced to one list, so a single name "Door" is handled as
            // {"Door"} and func receives an array in either case.
            std::vector<std::string> list;
            if (auto* one = std::get_if<std::string>(&names))
              list.push_back(*one);
            else
              list = std::get<std::vector<std::string>>(names);
            std::vector<engine::Object*> out;
            for (auto& a : s.LoadPrefabs(path, list)) out.push_back(a.get());
            // Tests for nil before building the wrapper; the load above has already taken place
            // either way.
            if (!func.ref().empty()) lua::LuaFunction<void(std::vector<engine::Object*>)>(func.ref())(out);
          },
          "path, nameOrNames, func", "Synchronous: func receives the templates as an array");
}

// Bundles, downloads, files and textures.
void BindFileLoads(lua::ClassBuilder<RM>& rm) {
  rm.Method(
        "LoadBundle",
        [](RM& s, const std::string& path, std::optional<LoadSource> source) -> engine::Object* {
          // The declared return type converts the bundle pointer to engine::Object*, as the other
          // bindings return it; a bundle that was not loaded gives null.
          return s.LoadBundle(path, source.value_or(LoadSource::Auto)).get();
        },
        "path, source")
      .Method(
          "LoadBundleAsync",
          [](RM& s, const std::string& path, const lua::LuaValue& onFinish, std::optional<float> delay,
             std::optional<LoadSource> source, std::optional<LoadPriority> priority) {
            return Wrap(s.LoadBundleAsync(path, ScriptFn(onFinish), delay.value_or(0),
                                          source.value_or(LoadSource::Auto),
                                          priority.value_or(LoadPriority::Normal)));
          },
          "path, onFinish, delay, source, priority")
      .Method(
          "UnloadBundle",
          [](RM& s, const std::string& path, std::optional<LoadSource> source) {
            // A missing source must not be replaced by LoadSource::Auto as elsewhere: the
            // path-only overload behaves differently, unloading the bundle regardless of remaining
            // handles.
            return source ? s.UnloadBundle(path, *source) : s.UnloadBundle(path);
          },
          "path, source", "Without a source the bundle is unloaded at once, whatever handles remain")
      .Method(
          "LoadDataAsync",
          [](RM& s, const std::string& path, std::optional<std::string> type, const lua::LuaValue& onFinish,
             std::optional<float> delay, std::optional<LoadSource> source,
             std::optional<LoadPriority> priority) {
            // Starts as Bytes and keeps that value when no type is passed. TypeFrom is not used
            // because its default is Object, which suits assets and not downloads.
            ResourceType t = ResourceType::Bytes;
            // Only nil skips the parser. An empty string is parsed like any other text, whereas
            // TypeFrom treats it as no type at all.
            if (type && !ParseResourceType(*type, t))
              throw std::runtime_error("unknown resource type \"" + *type + "\"");
            return Wrap(s.LoadDataAsync(path, t, ScriptFn(onFinish), delay.value_or(0),
                                        source.value_or(LoadSource::Auto),
                                        priority.value_or(LoadPriority::Normal)));
          },
          "path, type, onFinish, delay, source, priority",
          "A download; type \"byte[]\" (default), \"string\", ...")
      .Method(
          "FileExists",
          [](RM& s, const std::string& path, std::optional<LoadSource> source) {
            return s.FileExists(path, source.value_or(LoadSource::Auto));
          },
          "path, source")
      .Method(
          "GetFileSize",
          [](RM& s, const std::string& path, std::optional<LoadSource> source) {
            return s.GetFileSize(path, source.value_or(LoadSource::Auto));
          },
          "path, source")
      .Method(
          "LoadData",
          [](RM& s, const std::string& path, std::optional<LoadSource> source) -> std::optional<std::string> {
            auto b = s.LoadData(path, source.value_or(LoadSource::Auto));
            // The check has to come before the dereference; the empty optional reaches the script
            // as nil, which keeps missing data distinct from a string.
            if (!b) return std::nullopt;
            return b->str();
          },
          "path, source", "The file's bytes as a string; nil when missing")
      .Method(
          "LoadText",
          [](RM& s, const std::string& path, std::optional<LoadSource> source,
             std::optional<std::string> encoding) {
            // The result is a plain string, so unlike LoadData this call has no nil with which to
            // report a missing file. An omitted encoding is passed on as "".
            return s.LoadText(path, source.value_or(LoadSource::Auto), encoding.value_or(""));
          },
          "path, source, encoding")
      .Method(
          "LoadFromCacheDirect",
          [](RM& s, const std::string& path) -> std::optional<std::string> {
            auto b = s.LoadFromCacheDirect(path);
            // Same guard as in LoadData: nothing found becomes nil and is never dereferenced.
            if (!b) return std::nullopt;
            return b->str();
          },
          "path")
      .Method(
          "LoadTexture",
          [](RM& s, const std::string& url) -> engine::Object* { return s.LoadTexture(url).get(); }, "url",
          "A sprite over an image file, made once per path")
      .Method("LoadPhotoTexture", &RM::LoadPhotoTexture, "path, img, isLocal");
}

void BindAssetLoader(lua::LuaEnv& env) {
  env.Class<ScriptAssetLoader>("AssetLoader")
      .Doc("Holds one loaded asset at a time; each Load replaces it once the new one has arrived.")
      .Constructor<>()
      .Method(
          "Load",
          [](ScriptAssetLoader& s, const std::string& path, std::optional<std::string> name,
             std::optional<std::string> type, const lua::LuaValue& onFinish, std::optional<float> delay,
             std::optional<AssetCache> cache, std::optional<LoadSource> source,
             std::optional<LoadPriority> priority) {
            // No handle is returned, in contrast to LoadAssetAsync. The script controls the load
            // through the loader object itself, with StopLoading, UnloadTask and Unload, and reads
            // the result from asset or in onFinish.
            s.loader->Load(path, name.value_or(""), TypeFrom(type), ScriptFn(onFinish), delay.value_or(0),
                           cache.value_or(AssetCache::ShortTime), source.value_or(LoadSource::Auto),
                           priority.value_or(LoadPriority::Normal));
          },
          "path, name, type, onFinish, delay, cache, source, priority", "onFinish receives the loaded asset")
      .Method(
          "LoadPrefab",
          [](ScriptAssetLoader& s, const std::string& path, const lua::LuaValue& onFinish) {
            // Only the path and callback are passed; everything else is left to the loader's own
            // LoadPrefab.
            s.loader->LoadPrefab(path, ScriptFn(onFinish));
          },
          "path, onFinish")
      .Property("asset", [](ScriptAssetLoader& s) -> engine::Object* { return s.loader->asset().get(); })
      .Method("StopLoading", [](ScriptAssetLoader& s) { s.loader->StopLoading(); })
      .Method("UnloadTask", [](ScriptAssetLoader& s) { s.loader->UnloadTask(); })
      .Method("Unload", [](ScriptAssetLoader& s) { s.loader->Unload(); });
}

}  // namespace

void BindResourcesForScripts(lua::LuaEnv& env) {
  BindLoadEnums(env);
  BindLoadHandle(env);
  // Kept in a named variable because the two helpers below take the builder by reference and add
  // their methods to this same class.
  auto rm = env.Class<RM>("ResourceManager");
  // Initialize is bound through a lambda because it is overloaded and its address alone would be
  // ambiguous. Scripts get only the form without a completion callback.
  rm.Base<engine::Component>()
      .Doc("Loads bundles and assets; drives the loading layers every frame.")
      .Static("GetRealPath", &RM::GetRealPath, "abName",
              "Appends \".ab\" unless the name is \"datas\" or has it")
      .Method(
          "Initialize", [](RM& s, const std::string& manifest) { s.Initialize(manifest); }, "manifestName")
      .Method("ShowResourceView", &RM::ShowResourceView, "show", "Shows or hides the resource debug view")
      .Method("IsShowResourceView", &RM::IsShowResourceView);
  BindAssetLoads(rm);
  BindFileLoads(rm);
  BindAssetLoader(env);

  // Exposed as a function, so scripts write LuaHelper.GetResManager(), while AppFacade below
  // offers its manager as a property read without a call. Either can yield nil when no manager is
  // registered.
  env.StaticTable("LuaHelper")
      .Doc("Lookups of the shell's managers.")
      .Function("GetResManager", &LuaHelper::GetResManager, "", "The registered resource manager");
  env.StaticTable("AppFacade")
      .Doc("The registry of the shell's managers.")
      .Property("resourceManager", &AppFacade::resourceManager,
                "The registered resource manager (nil when none)");
}

}  // namespace shoal
