/*
 * Binds component type names and their scene-settable fields to C++ classes, then builds the
 * start-up scene from the application package. Control enters through LoadStartupScene, which puts
 * the app in scope, fills that app's registry, reads the scene's bytes and passes them to the
 * scene format. Registration has to precede the load, because the scene file names its components
 * by the strings registered here. Those strings and the field names are therefore part of the file
 * format: renaming one breaks scenes that use it.
 */
#include "startup/ShellComponents.h"

#include <stdexcept>

#include "core/VelaBridge.h"
#include "editors/EditorComponents.h"
#include "engine/core/App.h"
#include "engine/io/Json.h"
#include "engine/platform/AndroidHost.h"
#include "engine/platform/PackageFiles.h"
#include "engine/scene/SceneFormat.h"
#include "engine/scene/SceneFormatRegistry.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "hotupdate/CheckResource.h"
#include "resources/ResourceManager.h"
#include "scene/MeshEffects.h"
#include "scene/SceneComponents.h"
#include "scriptapi/ServiceComponents.h"
#include "startup/LuaEntity.h"
#include "startup/LuaUIEventListener.h"
#include "startup/Main.h"
#include "startup/PathMian.h"

namespace shoal {

void RegisterShellComponents(engine::ComponentRegistry& registry) {
  // The rest of Main's scene contract is found by path when Main is created.
  registry.Register<Main>("Main")
      .Field("text_Debug", &Main::text_Debug)
      .Field("text_Channel", &Main::text_Channel)
      .Field("stopgc", &Main::stopgc)
      .Field("doubleClickTimeThreshold", &Main::doubleClickTimeThreshold);
  registry.Register<CheckResource>("CheckResource");
  registry.Register<ResourceManager>("ResourceManager");
  registry.Register<VelaBridge>("VelaBridge");
  registry.Register<LuaEntity>("LuaEntity");
  registry.Register<LuaUIEventListener>("LuaUIEventListener");
  RegisterSceneComponents(registry);
  RegisterServiceComponents(registry);
  RegisterMeshEffects(registry);
  registry.Register<PathMian>("PathMian").Field("text_Debug", &PathMian::text_Debug);
  registry.Register<Login>("Login")
      .Field("phoneLoginBtnShow", &Login::phoneLoginBtnShow)
      .Field("weChatLoginBtnShow", &Login::weChatLoginBtnShow);
  RegisterEditorComponents(registry);
}

std::vector<engine::SceneObject*> LoadStartupScene(engine::App& app, const std::string& file) {
  // Held until the function returns, so registration, reading and scene building all run with this
  // app in scope.
  engine::App::Scope scope(app);
  RegisterShellComponents(app.Get<engine::ComponentRegistry>());
  engine::PackageFiles& package = engine::AndroidHost::Of(app).assets();
  std::string readError;
  // A scene is a JSON document: one larger than a document may be is refused before it is read.
  engine::Bytes bytes = package.ReadAll(file, &readError, engine::JsonLimits{}.maxBytes);
  if (!bytes) {
    // An error held by the package itself replaces the one from this read. With neither, the
    // message simply ends after the file name, without parentheses.
    if (!package.error().empty()) readError = package.error();
    std::string why = readError.empty() ? "" : " (" + readError + ")";
    throw std::runtime_error("the application package " + package.root().string() +
                             " holds no start-up scene " + file + why);
  }
  // The last argument is joined as text, so for a package root of game.apk it reads
  // game.apk/startup.scene.json.
  return engine::SceneFormat::LoadScene(app, bytes->view(), package.root().string() + "/" + file);
}

}  // namespace shoal
