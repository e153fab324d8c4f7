// Curves and skeletons as scripts see them: AnimationCurve and Keyframe (copies), and the skeleton
// components, whose data scripts can set from a skeleton file's text and an atlas texture.
#include <memory>
#include <string>

#include "engine/anim/AnimationCurve.h"
#include "engine/anim/SkeletonComponents.h"
#include "engine/assets/Texture2D.h"
#include "lua/LuaEnv.h"
#include "lua/StackContainers.h"
#include "lua/StackObjects.h"
#include "lua/bindings/EngineBindings.h"

namespace shoal::lua {

namespace {

// Adds the same members to both skeleton classes, which have different bases and so cannot inherit
// them from one bound class. C has to offer SetSkeletonData, state(), valid() and timeScale.
template <class C>
void SkeletonMembers(ClassBuilder<C>& b) {
  b.Method(
       "SetSkeleton",
       [](C& c, const std::string& json, std::shared_ptr<engine::Texture2D> atlas) {
         try {
           // Parse runs before SetSkeletonData is entered, so text that fails to parse leaves the
           // component with the data it had. The atlas pointer shares the ownership held by the
           // script's handle, if it has any; nil arrives as a null pointer.
           c.SetSkeletonData(engine::SkeletonData::Parse(json, "SetSkeleton"), std::move(atlas));
         } catch (const engine::SkeletonDataError& e) {
           throw ScriptError(e.what());
         }
       },
       "json, atlas", "Reads a skeleton file's text (docs/skeleton-format.md) and sets its atlas texture")
      .Method(
          "SetAnimation",
          [](C& c, int track, const std::string& name, bool loop) {
            // Track numbers go through unchanged, counted from 0 as animationName does, not from 1
            // as Lua sequences are. The lambda returns nothing, so scripts get no track entry
            // back.
            c.state().SetAnimation(track, name, loop);
          },
          "track, name, loop", "Plays name on track, replacing what plays there")
      .Method(
          "AddAnimation",
          [](C& c, int track, const std::string& name, bool loop, float delay) {
            c.state().AddAnimation(track, name, loop, delay);
          },
          "track, name, loop, delay", "Queues name behind the last entry of track")
      .Method(
          "ClearTracks", [](C& c) { c.state().ClearTracks(); }, "", "Stops every track")
      .Property(
          "animationName",
          [](C& c) {
            // valid() is asked first so that state() is not touched on a component that isn't
            // ready; an empty track or an entry without an animation also ends as the empty
            // string.
            engine::TrackEntry* e = c.valid() ? c.state().GetCurrent(0) : nullptr;
            return e && e->animation ? e->animation->name : std::string();
          },
          "The animation on track 0 (\"\" when none)")
      .Property(
          "timeScale", [](C& c) { return c.timeScale; }, [](C& c, float v) { c.timeScale = v; });
}

}  // namespace

void BindAnim(LuaEnv& env) {
  env.Class<engine::Keyframe>("Keyframe")
      .Doc("A key of an animation curve.")
      .Constructor<>()
      .Field("time", &engine::Keyframe::time)
      .Field("value", &engine::Keyframe::value)
      .Field("inTangent", &engine::Keyframe::inTangent)
      .Field("outTangent", &engine::Keyframe::outTangent);
  // The keys getter returns by value, so a script that edits the result changes its own copies and
  // not the curve; AddKey is what changes the curve. Reading keys relies on Keyframe being bound,
  // because pushing an unbound value type throws.
  env.Class<engine::AnimationCurve>("AnimationCurve")
      .Doc("A designer's curve: cubic Hermite between keys, clamped outside them (a copy).")
      .Constructor<>()
      .Method("Evaluate", &engine::AnimationCurve::Evaluate, "time")
      .Method("AddKey", &engine::AnimationCurve::AddKey, "key")
      .Property("length", [](engine::AnimationCurve& c) { return c.length(); })
      .Property("keys", [](engine::AnimationCurve& c) { return c.keys(); });

  // The builder is kept in a variable because SkeletonMembers takes it by non-const reference and
  // deduces C from it.
  auto scene = env.Class<engine::SceneSkeleton>("SceneSkeleton")
                   .Base<engine::Component>()
                   .Doc("A skeleton in the world, drawn with the sprites.");
  SkeletonMembers(scene);
  auto ui = env.Class<engine::UISkeleton>("UISkeleton")
                .Base<engine::Graphic>()
                .Doc("A skeleton in the user interface, drawn as the widget's mesh.");
  SkeletonMembers(ui);
}

}  // namespace shoal::lua
