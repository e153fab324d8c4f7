// Tween handles and cameras: the handles that scene helpers return (Kill, Pause, Play, IsPlaying,
// OnComplete), rays, and the camera's conversions between world, viewport and screen points.
#include <optional>
#include <string>

#include "engine/assets/Texture2D.h"
#include "engine/core/Log.h"
#include "engine/physics/Ray.h"
#include "engine/render/Camera.h"
#include "engine/tween/Tween.h"
#include "lua/LuaEnv.h"
#include "lua/StackContainers.h"
#include "lua/StackObjects.h"
#include "lua/bindings/EngineBindings.h"

namespace shoal::lua {

using engine::Camera;
using engine::Ray;
using engine::TweenPtr;
using engine::Vector3;

namespace {

// Guards against an empty pointer only. A tween that has ended still passes, which is what lets
// IsActive and IsComplete be asked afterwards. Every method and property of the handle goes
// through here, so none of them dereferences an empty handle.
engine::Tween& Live(const TweenPtr& t) {
  if (!t) throw ScriptError("empty tween handle");
  return *t;
}

void BindTweenHandle(LuaEnv& env) {
  // The bound class is the pointer type itself, not the tween. The configuring methods return the
  // same handle by value, so a script can chain them, as in t:SetDelay(0.5):SetLoops(2). Kill
  // without an argument passes false and does not jump to the end value.
  env.Class<TweenPtr>("Tween")
      .Doc(
          "A running tween, as scene helpers return it. The handle stays usable after the tween has "
          "ended; controlling an ended tween does nothing.")
      .Method(
          "Kill", [](TweenPtr& t, std::optional<bool> complete) { Live(t).Kill(complete.value_or(false)); },
          "complete",
          "Stops the tween; with complete = true it first jumps to its end value and runs its completion.")
      .Method(
          "Complete", [](TweenPtr& t) { Live(t).Complete(); }, "",
          "Jumps to the end value, completes and ends.")
      .Method(
          "Pause", [](TweenPtr& t) { Live(t).Pause(); }, "", "Holds the tween where it is.")
      .Method(
          "Play", [](TweenPtr& t) { Live(t).Play(); }, "", "Resumes a paused tween.")
      .Method(
          "IsPlaying", [](TweenPtr& t) { return Live(t).IsPlaying(); }, "",
          "True while the tween runs (or waits out its delay) and is not paused.")
      .Method(
          "IsActive", [](TweenPtr& t) { return Live(t).IsActive(); }, "", "True until the tween has ended.")
      .Method(
          "IsComplete", [](TweenPtr& t) { return Live(t).IsComplete(); }, "", "True once it has completed.")
      .Method(
          "OnComplete",
          [](TweenPtr& t, LuaAction fn) -> TweenPtr {
            // Nil arrives as an empty LuaAction. Without this branch the wrapper below would be
            // installed around it: the tween would hold a callback that is not empty itself but
            // has nothing to call.
            if (!fn) {
              Live(t).OnComplete(nullptr);
              return t;
            }
            // The action is captured by value because the callback runs in a later frame phase,
            // long after this parameter has gone out of scope.
            Live(t).OnComplete([fn] {
              // The callback is run by the engine and not by a script, so there is no script call
              // to pass an error back to. Catching it here keeps one failing function from
              // unwinding into the code that updates the tweens.
              try {
                fn();
              } catch (const std::exception& e) {
                engine::LogError(std::string("tween completion: ") + e.what());
              }
            });
            return t;
          },
          "func",
          "Replaces the completion call (nil removes it); it runs in the frame's tween phase. Returns the "
          "tween. A failing function is logged.")
      .Method(
          "SetEase",
          [](TweenPtr& t, int code) -> TweenPtr {
            // The number is translated by EaseFromCode instead of being cast, unlike the loop type
            // in SetLoops, so the script's codes need not match the values of the engine's enum.
            Live(t).SetEase(engine::EaseFromCode(code));
            return t;
          },
          "ease", "Ease code 0..35 (0: the default, out-quad). Returns the tween.")
      .Method(
          "SetDelay",
          [](TweenPtr& t, float seconds) -> TweenPtr {
            Live(t).SetDelay(seconds);
            return t;
          },
          "seconds", "Returns the tween.")
      .Method(
          "SetLoops",
          [](TweenPtr& t, int loops, std::optional<int> type) -> TweenPtr {
            // An omitted type becomes 0, restart. SetLoops(-1, 1) gives k = 1 and an endless yoyo,
            // while SetLoops(3) gives three restarting loops and SetLoops(3, 3) raises an error.
            int k = type.value_or(0);
            if (k < 0 || k > 2)
              throw ScriptError("loop type must be 0 (restart), 1 (yoyo) or 2 (incremental)");
            // The range test has to come before this cast, which would turn any integer into a
            // LoopType without complaint. The loop count itself is passed on as given.
            Live(t).SetLoops(loops, static_cast<engine::LoopType>(k));
            return t;
          },
          "loops, loopType", "-1 loops forever. Loop type 0 restart (default), 1 yoyo, 2 incremental.")
      .Property("duration", [](TweenPtr& t) { return Live(t).duration(); })
      .Property("elapsed", [](TweenPtr& t) { return Live(t).elapsed(); });
}

void BindRay(LuaEnv& env) {
  // Normalising is the constructor's work. The two fields are bound as plain members, so a script
  // that assigns direction later stores the vector as it is and should supply one of unit length.
  env.Class<Ray>("Ray")
      .Doc("An origin and a unit direction.")
      .Constructor<Vector3, Vector3>("origin, direction", "The direction is normalised.")
      .Field("origin", &Ray::origin)
      .Field("direction", &Ray::direction)
      .Method("GetPoint", &Ray::GetPoint, "distance");
}

void BindCamera(LuaEnv& env) {
  // main is a getter evaluated on each read, so a script sees a change of main camera at once.
  // clearFlags is an enum in the engine and crosses to Lua as an integer. targetTexture is a
  // shared pointer: the camera keeps the texture alive while it is set, and an empty pointer
  // stands for the screen.
  env.Class<Camera>("Camera")
      .Base<engine::Component>()
      .Doc(
          "A view along its object's forward axis. Viewport points run 0..1 across the camera's screen "
          "rectangle, z being the distance in front of the camera; screen points are pixels from the "
          "lower-left corner.")
      .StaticProperty(
          "main", [] { return Camera::main(); }, "The enabled camera tagged \"MainCamera\", or nil.")
      .Field("orthographic", &Camera::orthographic)
      .Field("orthographicSize", &Camera::orthographicSize, "Half the view's height in world units.")
      .Field("fieldOfView", &Camera::fieldOfView, "Vertical, in degrees.")
      .Field("nearClipPlane", &Camera::nearClipPlane)
      .Field("farClipPlane", &Camera::farClipPlane)
      .Field("depth", &Camera::depth)
      .Field("cullingMask", &Camera::cullingMask)
      .Field("backgroundColor", &Camera::backgroundColor)
      .Property(
          "clearFlags", [](Camera& c) { return static_cast<int>(c.clearFlags); },
          [](Camera& c, int v) {
            // Numbering starts at 1, so 0 is refused as well as 5. The test precedes the cast
            // because a cast alone would accept a value that the enum does not define.
            if (v < 1 || v > 4)
              throw ScriptError("clearFlags must be 1 to 4 (skybox, colour, depth, nothing)");
            c.clearFlags = static_cast<engine::CameraClearFlags>(v);
          },
          "1 skybox and 2 solid colour fill the target with the background colour first; 3 depth and 4 "
          "nothing keep its picture.")
      .Property(
          "targetTexture", [](Camera& c) { return c.targetTexture; },
          [](Camera& c, std::shared_ptr<engine::Texture2D> t) { c.targetTexture = std::move(t); },
          "A texture the camera draws into once a frame instead of the screen (Texture2D.RenderTexture); "
          "nil draws on the screen.")
      .Field("rect", &Camera::rect, "The viewport rectangle on the screen, or on the target texture (0..1).")
      .Property("aspect", &Camera::aspect)
      .Property("pixelWidth", &Camera::pixelWidth)
      .Property("pixelHeight", &Camera::pixelHeight)
      .Method("WorldToViewportPoint", &Camera::WorldToViewportPoint, "position")
      .Method("ViewportToWorldPoint", &Camera::ViewportToWorldPoint, "position")
      .Method("WorldToScreenPoint", &Camera::WorldToScreenPoint, "position")
      .Method("ScreenToWorldPoint", &Camera::ScreenToWorldPoint, "position")
      .Method("ViewportToScreenPoint", &Camera::ViewportToScreenPoint, "position")
      .Method("ScreenToViewportPoint", &Camera::ScreenToViewportPoint, "position")
      .Method("ViewportPointToRay", &Camera::ViewportPointToRay, "position")
      .Method("ScreenPointToRay", &Camera::ScreenPointToRay, "position");
}

}  // namespace

// Ray is registered before Camera, whose ViewportPointToRay and ScreenPointToRay hand rays to
// scripts. Camera also names engine::Component as its base, a class that BindScene registers.
void BindTween(LuaEnv& env) {
  BindTweenHandle(env);
  BindRay(env);
  BindCamera(env);
}

}  // namespace shoal::lua
