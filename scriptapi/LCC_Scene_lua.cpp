// Script bindings of the LCC files, textures and scene helpers.
#include "engine/assets/Texture2D.h"
#include "engine/physics/Physics.h"
#include "engine/scene/SceneObject.h"
#include "engine/tween/Tween.h"
#include "lua/LuaError.h"
#include "lua/StackObjects.h"
#include "scriptapi/LCC.h"
#include "scriptapi/LCC_lua.h"

namespace shoal {

namespace {
// Lets the SaveTexture bindings pass a reference on: a nil texture ends as a script error before
// the pointer is dereferenced.
const engine::Texture2D& NeedTexture(const std::shared_ptr<engine::Texture2D>& t) {
  if (!t) throw lua::ScriptError("no texture");
  return *t;
}
}  // namespace

// The two SaveTexture forms differ in more than their arguments: path and texture write a PNG to
// the given place, while a texture alone writes a JPEG and gives back the path, which the script
// needs to find the file.
void BindLCC_Files(lua::StaticTableBuilder& lcc) {
  lcc.Function("LoadTextureFromFile", &LCC::LoadTextureFromFile, "filePath",
               "A texture from the PNG or JPEG image in the file")
      .Function(
          "SaveTexture",
          [](const std::string& path, std::shared_ptr<engine::Texture2D> texture) {
            // Nothing is returned here, since the caller already knows the path.
            LCC::SaveTexture(path, NeedTexture(texture));
          },
          "path, texture", "Writes the texture as PNG, replacing the file")
      .Function(
          "SaveTexture",
          [](std::shared_ptr<engine::Texture2D> texture) { return LCC::SaveTexture(NeedTexture(texture)); },
          "texture", "Writes the texture as JPEG into the persistent data directory; returns the path")
      .Function("CreateDirectory", &LCC::CreateDirectory, "path",
                "Creates the directory with missing parents");
}

// Most helpers are bound directly, so the exceptions they throw for a missing node or canvas come
// from the C++ functions themselves. GlissaTo alone needs a lambda, to adapt the Lua setter.
void BindLCC_Scene(lua::StaticTableBuilder& lcc) {
  lcc.Function("touchUI", &LCC::touchUI, "",
               "Whether the touch on the virtual joystick lies over no other user-interface element")
      .Function(
          "RayFunction", &LCC::RayFunction, "ray, hit, length, layer",
          "Ray cast up to length against the layer mask; true on a hit, which comes back as a second result")
      .Function(
          "GlissaTo",
          [](lua::LuaFunction<void(float)> setter, float startV, float toV, float duration) {
            // Must be tested before the wrapping below. The lambda makes a std::function that is
            // never empty, so the check inside LCC::GlissaTo could not notice a missing Lua
            // function, and the failure would only show at the first step of the tween.
            if (!setter) throw lua::ScriptError("GlissaTo needs a setter function");
            // The setter is captured by value because the tween goes on calling it after this
            // binding has returned.
            return LCC::GlissaTo([setter](float v) { setter(v); }, startV, toV, duration);
          },
          "setter, startV, toV, duration", "Tweens a number; setter receives every value")
      .Function("GetTransfromChild", &LCC::GetTransfromChild, "go", "The first child's node")
      .Function("SetPosition", &LCC::SetPosition, "tran, x, y, z", "World position")
      .Function("SetLocalPosition", &LCC::SetLocalPosition, "tran, x, y, z")
      .Function("SetEularAngles", &LCC::SetEularAngles, "tran, x, y, z", "World rotation, Euler degrees")
      .Function("SetLocalEularAngles", &LCC::SetLocalEularAngles, "tran, x, y, z")
      .Function("SetAnchordPosition", &LCC::SetAnchordPosition, "tran, x, y, z", "Anchored position in 3D")
      .Function("GetScreenToWroldPoint", &LCC::GetScreenToWroldPoint, "pos",
                "The point on the canvas's plane under pos's screen point, seen from the main camera");
}

}  // namespace shoal
