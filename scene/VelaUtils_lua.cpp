// VelaUtils as scripts see it: every operation under its own name, the id / object / node forms as
// overloads of one name, and out parameters as extra results (GetPosition(id) yields x, y, z).
#include <string>
#include <tuple>

#include "engine/core/Log.h"
#include "engine/physics/Ray.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/SceneObject.h"
#include "lua/LuaEnv.h"
#include "lua/StackContainers.h"
#include "lua/StackObjects.h"
#include "scene/Scene_lua.h"
#include "scene/VelaUtils.h"

namespace shoal {

using engine::Node;
using engine::RectNode;
using engine::SceneObject;
using engine::Vector3;
using V = VelaUtils;

namespace {

using Floats3 = std::tuple<float, float, float>;
// Lets a vector reach the script as three separate results, so (1, 2, 3) comes back as x = 1, y =
// 2, z = 3 and no vector object is created on the script side.
Floats3 Split(const Vector3& v) {
  return {v.x, v.y, v.z};
}

// A null result means "not registered, or the object is gone". It is passed on instead of thrown,
// and the id forms of Setter and Getter must test it before they use the node.
Node* NodeOfId(int32_t id) {
  SceneObject* o = V::Lookup(id);
  return o ? o->node() : nullptr;
}
// Unlike the id path, a null object is a script error here: Need throws std::invalid_argument
// naming "object" before node() is reached.
Node* NodeOfObject(SceneObject* o) {
  return V::Need(o, "object")->node();
}

// The three forms of a node setter: by id (absent: nothing), by object, by node.
template <class... A>
void Setter(lua::StaticTableBuilder& t, const std::string& name, void (*op)(Node*, A...),
            const std::string& params, const std::string& doc) {
  // Adds three overloads under one name, told apart by the type of the first argument. Each lambda
  // copies the function pointer `op`, so nothing refers to this call's arguments after it returns.
  // A... lists the values after the node, and `params` must name them in the same order.
  t.Function(
       name,
       [op](int32_t id, A... a) {
         // The only form that tolerates a missing target: the operation is skipped without an
         // error, so a script may go on using an id after its object is gone.
         if (Node* n = NodeOfId(id)) op(n, a...);
       },
       "id, " + params, doc + " An id that is not registered does nothing.")
      .Function(
          name, [op](SceneObject* o, A... a) { op(NodeOfObject(o), a...); }, "obj, " + params)
      .Function(
          name, [op](Node* n, A... a) { op(n, a...); }, "trans, " + params);
}

// The three forms of a node getter, with the vector as three results (zeros for an absent id).
void Getter(lua::StaticTableBuilder& t, const std::string& name, Vector3 (*op)(const Node*),
            const std::string& doc) {
  // Same three overloads as Setter, but `op` returns a vector, so every path ends in Floats3 and
  // the script gets three numbers whichever form it calls.
  t.Function(
       name,
       [op](int32_t id) -> Floats3 {
         Node* n = NodeOfId(id);
         // The zeros look the same as the answer for an object that really is at the origin, so a
         // script cannot use this result to find out whether the id is still registered.
         return n ? Split(op(n)) : Floats3{0, 0, 0};
       },
       "id", doc + " Zeros for an id that is not registered.")
      .Function(
          name, [op](SceneObject* o) { return Split(op(NodeOfObject(o))); }, "obj")
      .Function(
          name, [op](Node* n) { return Split(op(n)); }, "trans");
}

// Fails in two separate ways: a null object throws from Need, and an object whose node is not a
// rect node throws with the object's name in the message. The result is therefore never null.
RectNode* RectOfObject(SceneObject* o) {
  RectNode* r = V::Need(o, "object")->rectNode();
  if (!r) throw std::invalid_argument("object \"" + o->name() + "\" has no rect node");
  return r;
}

// A script function run at a tween's end; a failure is logged with the operation's name.
SceneCallback<> Completion(const char* op, lua::LuaFunction<void()> fn) {
  // A nil script function becomes an empty callback, not a wrapper around nothing, so the receiver
  // can see that there is nothing to call.
  if (!fn) return {};
  // The closure runs when the tween ends, long after the binding has returned, so it keeps its own
  // copy of `fn`. `op` is kept as a bare pointer, so callers must pass a string literal or other
  // text that lives as long.
  return [op, fn] {
    try {
      // A script error must not escape into the code that runs the tween, so it is caught here and
      // becomes a log line such as "VelaUtils.DoMove completion: ...".
      fn();
    } catch (const std::exception& e) {
      engine::LogError(std::string("VelaUtils.") + op + " completion: " + e.what());
    }
  };
}

// Registry
void BindRegistry(lua::StaticTableBuilder& t) {
  // The id forms bound elsewhere depend on this pair: an id works only after GetGameObjectID has
  // registered it, and after DisposeGameObject setters ignore it and getters give zeros.
  t.Function("GetGameObjectID", &V::GetGameObjectID, "obj",
             "The object's instance id; registers it (adding a VelaUtilBehaviour) the first time.")
      .Function("DisposeGameObject", &V::DisposeGameObject, "id",
                "Forgets the id; the object itself is left alone.");
}

// Node operations in three forms
void BindNodeForms(lua::StaticTableBuilder& t) {
  // The fourth value is the int `type`, which is why this call lists one more template argument
  // than the others.
  Setter<float, float, float, int>(t, "Translate", &V::Translate, "x, y, z, type",
                                   "Moves by (x, y, z): type 1 along the world axes, else the node's own.");
  Setter<float, float, float>(t, "LookAt", &V::LookAt, "x, y, z",
                              "Turns the forward axis to the world point.");
  Setter<float, float, float>(t, "Rotate", &V::Rotate, "x, y, z",
                              "Rotates by Euler angles about the own axes.");
  Setter<float, float, float>(t, "SetLocalPosition", &V::SetLocalPosition, "x, y, z",
                              "Sets the local position.");
  Setter<float, float, float>(t, "SetPosition", &V::SetPosition, "x, y, z", "Sets the world position.");
  Setter<float, float, float>(t, "SetEularAngles", &V::SetEularAngles, "x, y, z",
                              "Sets the world Euler angles.");
  Setter<float, float, float>(t, "SetLocalEularAngles", &V::SetLocalEularAngles, "x, y, z",
                              "Sets the local Euler angles.");
  // Written out by hand because the operation takes a RectNode, which Setter's Node signature does
  // not accept. RectOfObject supplies the rect node for the id and object forms.
  t.Function(
       "SetAnchordPosition",
       [](int32_t id, float x, float y, float z) {
         // Only an unknown id is ignored. A registered object without a rect node still throws
         // from RectOfObject.
         if (SceneObject* o = V::Lookup(id)) V::SetAnchordPosition(RectOfObject(o), x, y, z);
       },
       "id, x, y, z", "Sets the rect node's anchored 3D position. An id that is not registered does nothing.")
      .Function(
          "SetAnchordPosition",
          [](SceneObject* o, float x, float y, float z) { V::SetAnchordPosition(RectOfObject(o), x, y, z); },
          "obj, x, y, z")
      .Function("SetAnchordPosition", &V::SetAnchordPosition, "trans, x, y, z");
  Getter(t, "GetPosition", &V::GetPosition, "World position.");
  Getter(t, "GetLocalPosition", &V::GetLocalPosition, "Local position.");
  Getter(t, "GetEulerAngles", &V::GetEulerAngles, "World Euler angles.");
  Getter(t, "GetLocalEulerAngles", &V::GetLocalEulerAngles, "Local Euler angles.");
  Getter(t, "GetForward", &V::GetForward, "The forward (local z) axis in world coordinates.");
}

// Node-only operations
void BindNodeOnly(lua::StaticTableBuilder& t) {
  // These take nodes only; there is no id or object overload. The rotation goes in as x, y, z, w,
  // so no rotation is 0, 0, 0, 1.
  t.Function("SetPositionAndRotation", &V::SetPositionAndRotation, "trans, x1, x2, x3, q1, q2, q3, q4",
             "World position and rotation (quaternion x, y, z, w) in one step.")
      .Function("AddlocalEulerAngles", &V::AddlocalEulerAngles, "trans, z",
                "Adds z to the local Euler z angle.")
      .Function("SetlocalScale", &V::SetlocalScale, "trans, x, y, z")
      .Function("SetPos", &V::SetPos, "trans1, trans2", "trans2 takes the world position of trans1.")
      .Function("SetPosZero", &V::SetPosZero, "trans", "Local position (0, 0, 0).")
      .Function("SetPos9999", &V::SetPos9999, "trans", "Local position (0, 9999, 0), out of sight.")
      .Function("GetDistance", &V::GetDistance, "trans1, trans2", "Distance between the world positions.");
}

// Vectors
void BindVectors(lua::StaticTableBuilder& t) {
  // Functions that return one float are bound directly, while those that return a vector go
  // through Split. For Vector3_Angle, (1, 1, 0) and (1, 0, 0) differ by (0, 1, 0), which is 90
  // degrees from the right axis.
  t.Function("Distance", &V::Distance, "x1, y1, z1, x2, y2, z2")
      .Function(
          "GetNormalized", [](float x, float y, float z) { return Split(V::GetNormalized(x, y, z)); },
          "x, y, z", "Unit vector; zeros for a vector too short to normalise.")
      .Function(
          "Reflect",
          [](float x1, float y1, float z1, float x2, float y2, float z2) {
            // The first three numbers are the direction and the last three the normal: (1, -1, 0)
            // against the normal (0, 1, 0) gives (1, 1, 0).
            return Split(V::Reflect(x1, y1, z1, x2, y2, z2));
          },
          "x1, y1, z1, x2, y2, z2", "The direction reflected off the plane with that normal.")
      .Function("Vector3_Angle", &V::Vector3_Angle, "x, y, z, x1, y1, z1",
                "Angle in degrees between the world right axis and (x - x1, y - y1, z - z1).")
      .Function(
          "GetEurle",
          [](float x, float y, float z) {
            engine::Quaternion q = V::GetEurle(x, y, z);
            // The order x, y, z, w matches q1 to q4 of SetPositionAndRotation, so a script can
            // hand these four results straight on.
            return std::tuple<float, float, float, float>{q.x, q.y, q.z, q.w};
          },
          "x, y, z", "The rotation for these Euler angles as quaternion x, y, z, w.");

  // Without a main camera this raises an error instead of giving zeros, unlike the getters for an
  // absent id.
  t.Function(
      "WorldToViewportPoint",
      [](float x, float y, float z) { return Split(V::WorldToViewportPoint(x, y, z)); }, "x, y, z",
      "The main camera's viewport point (0..1 across the view; z: distance in front).");
}

// Layers and casts
void BindCasts(lua::StaticTableBuilder& t) {
  // One overload for each count from one to four names, each packing its arguments into the vector
  // that V::GetMask takes. The result is what RaycastAll and SphereCastAll expect as `layer`: a
  // mask, not a layer number.
  t.Function(
       "GetMask", [](const std::string& a) { return V::GetMask({a}); }, "layername",
       "The mask of the named layers; a name no layer has adds nothing.")
      .Function(
          "GetMask",
          [](const std::string& a, const std::string& b) {
            return V::GetMask({a, b});
          },
          "layername1, layername2")
      .Function(
          "GetMask",
          [](const std::string& a, const std::string& b, const std::string& c) {
            return V::GetMask({a, b, c});
          },
          "layername1, layername2, layername3")
      .Function(
          "GetMask",
          [](const std::string& a, const std::string& b, const std::string& c, const std::string& d) {
            return V::GetMask({a, b, c, d});
          },
          "layername1, layername2, layername3, layername4")
      .Function("RaycastAll", &V::RaycastAll, "ox, oy, oz, dx, dy, dz, maxDistance, layer",
                "Every hit along the ray up to maxDistance on the layers of the mask.")
      .Function(
          "Raycast",
          [](float ox, float oy, float oz, float dx, float dy, float dz, float maxDis) {
            engine::RaycastHit hit;
            // Raycast fills `hit` through its reference parameter, so it has to run before the
            // tuple copies `hit`. Scripts should read the second result only when the first is
            // true.
            bool found = V::Raycast(ox, oy, oz, dx, dy, dz, maxDis, hit);
            return std::tuple<bool, engine::RaycastHit>{found, hit};
          },
          "ox, oy, oz, dx, dy, dz, maxDis",
          "The first hit against the default layers: true and the hit, or false and an empty hit.")
      .Function("SphereCastAll", &V::SphereCastAll, "ox, oy, oz, radus, dx, dy, dz, maxDistance, layer",
                "Every hit of a sphere of radius radus swept along the ray, on the layers of the mask.")
      .Function("ScreenPointToRay", &V::ScreenPointToRay, "x, y, z",
                "The main camera's ray through the screen point.")
      .Function("DrawRay", &V::DrawRay, "ox, oy, oz, dx, dy, dz, duration",
                "A red line from the origin along the direction for duration seconds, in the development "
                "drawing (gizmos) only.")
      .Function(
          "Press", [](Node* trans) { return Split(V::Press(trans)); }, "trans",
          "The point on the layer \"Ground\" under the pointer (zeros when none); trans plays no part.");
}

// Screen-space placement and labels
void BindPlacement(lua::StaticTableBuilder& t) {
  // The world node comes first and the interface element second. The offsets are added to the
  // world position, so they are in world units, not canvas units. ShowText writes its amount as
  // GoldNumberText does: 1500 shows as "+1500".
  t.Function("SetDesPos", &V::SetDesPos, "trans, Text, y",
             "Places the user-interface element over trans's position + (0, y, 0).")
      .Function("SetQipaoDesPos", &V::SetQipaoDesPos, "trans, qipao, x, y, z",
                "Places the speech bubble over trans's position + (x, y, z).")
      .Function("ShowText", &V::ShowText, "trans1, trans2, y, _gold",
                "The floating label \"+<gold>\" over trans1, in the layer trans2, from the pool for 1.5 s.");
}

// Tweened motion and colour
void BindTweens(lua::StaticTableBuilder& t) {
  t.Function(
       "DoMove",
       [](Node* trans, float x, float y, float z, float delay, lua::LuaFunction<void()> fn, int ease) {
         // The returned tween is dropped, so the script gets no handle to it and learns of the end
         // only through `func`.
         V::DoMove(trans, x, y, z, delay, Completion("DoMove", std::move(fn)), ease);
       },
       "trans, x, y, z, delay, func, ease",
       "Moves to the world point over delay seconds with the ease code; then calls func (may be nil).")
      .Function(
          "DoMoveInQuart",
          [](Node* trans, float x, float y, float z, float delay) {
            V::DoMoveInQuart(trans, x, y, z, delay);
          },
          "trans, x, y, z, delay", "DoMove with ease 11 (in-quart) and no completion call.")
      .Function(
          "PosIn4",
          [](float x, float y, float z, float speed, Node* trans, lua::LuaFunction<void()> fn) {
            // Checked before V::PosIn4 runs, so a nil function leaves the node where it was and
            // its tweens running. DoMove, in contrast, accepts nil.
            if (!fn) throw std::invalid_argument("PosIn4 needs a function to call on arrival");
            V::PosIn4(x, y, z, speed, trans, Completion("PosIn4", std::move(fn)));
          },
          "x, y, z, speed, trans, func",
          "Steps back 0.3 along z, stops the node's tweens, then moves to the point at constant speed and "
          "calls func.")
      .Function("gettime", &V::gettime, "x, y, z, trans, speed", "Distance to the point divided by speed.")
      .Function(
          "DOLocalRotate",
          [](SceneObject* o, float x, float y, float z, float duration, int mode) {
            // Both DOLocalRotate forms return the tween, unlike the move operations above. There
            // is no id form.
            return V::DOLocalRotate(NodeOfObject(o), x, y, z, duration, mode);
          },
          "obj, x, y, z, duration, mode",
          "Tweens the local rotation to the Euler angles; mode 0 fast, 1 beyond 360, 2 world add, 3 local "
          "add. "
          "Returns the tween.")
      .Function("DOLocalRotate", &V::DOLocalRotate, "trans, x, y, z, duration, mode")
      .Function("SetSpriteColor", &V::SetSpriteColor, "sprite, r, g, b, a", "Sets the sprite's tint (0..1).")
      .Function("HurtColor", &V::HurtColor, "sprite",
                "Red, then three 0.3 s fades from red to white; the sprite ends white.");
}

// Play-area tests
void BindPlayArea(lua::StaticTableBuilder& t) {
  // PosIn1 and PosIn2 overlap: at z = 10, x = 0 passes both, while x = 3 passes only PosIn1.
  // Comparisons are strict, so z = 2 fails both. For compz with the camera at z = 0, the bound is
  // 19.9: z = 10 passes with trans1 at 5, and z = 22 passes with trans1 at 25.
  t.Function("PosIn1", &V::PosIn1, "trans", "x > -2.8 and 2 < z < 16.5.")
      .Function("PosIn2", &V::PosIn2, "trans", "x < 2.8 and 2 < z < 16.5.")
      .Function("PosIn3", &V::PosIn3, "trans", "The same test as PosIn2.")
      .Function("WithInRange", &V::WithInRange, "trans", "-3.6 < x < 3.6.")
      .Function("compz", &V::compz, "z, trans1",
                "True when z lies between trans1's world z and the main camera's z + 19.9 (either order).");

  // Lua treats an empty string as true, so a script must compare the result with "" to learn
  // whether something is selected.
  t.Function("currentSelectedGameObject", &V::currentSelectedGameObject, "",
             "Name of the selected user-interface object; \"\" when none is.");
}

}  // namespace

// The way in from outside, since the helpers above are local to this file. One builder is passed
// through all groups, and no two groups add the same name, so each set of overloads is complete
// within its own group.
void BindVelaUtilsForScripts(lua::LuaEnv& env) {
  auto t = env.StaticTable("VelaUtils");
  t.Doc(
      "Scene helpers: objects by id, scene object or node; vectors as three numbers in and three "
      "results out.");
  BindRegistry(t);
  BindNodeForms(t);
  BindNodeOnly(t);
  BindVectors(t);
  BindCasts(t);
  BindPlacement(t);
  BindTweens(t);
  BindPlayArea(t);
}

}  // namespace shoal
