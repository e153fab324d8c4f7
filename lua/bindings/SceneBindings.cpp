// Scene objects, components and nodes: userdata holding weak references, so a script that keeps a
// handle past the object's destruction gets a clear error on use instead of a dangling pointer.
#include <string>

#include "engine/core/App.h"
#include "engine/scene/Component.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneFormatRegistry.h"
#include "engine/scene/SceneObject.h"
#include "lua/LuaEnv.h"
#include "lua/StackContainers.h"
#include "lua/StackObjects.h"
#include "lua/bindings/EngineBindings.h"

namespace shoal::lua {

using engine::Component;
using engine::Node;
using engine::Object;
using engine::RectNode;
using engine::SceneObject;
using engine::Vector2;
using engine::Vector3;

namespace {

// Object.IsNull(o): true for nil and for a destroyed object. Never raises.
int IsNull(lua_State* L) {
  // lua_isnoneornil also accepts a missing argument, so Object.IsNull() with nothing passed
  // answers true just as Object.IsNull(nil) does.
  if (lua_isnoneornil(L, 1)) {
    lua_pushboolean(L, 1);
    return 1;
  }
  // The box is read directly instead of being converted to an Object, so a dead reference can be
  // inspected without an error. Three cases meet in the next expression: a live object gives
  // false, a box whose reference is gone gives true, and a value with no box, such as a number,
  // gives false because the && stops at the null box.
  ObjectBox* box = ToObjectBox(L, 1);
  lua_pushboolean(L, box && !box->ref.get());
  return 1;
}

// Finds the scene that must carry out a destruction. An object or component leads to it through
// its own app; anything else falls back to the scene of the app the script runs in. A null pointer
// would also take the fallback, since dynamic_cast of null yields null, but both callers test the
// pointer first.
engine::Scene& SceneOf(Object* o) {
  if (auto* so = dynamic_cast<SceneObject*>(o)) return so->app().scene();
  if (auto* c = dynamic_cast<Component*>(o)) return c->app().scene();
  return ScriptApp().scene();
}

// Returns the first match in the depth-first order of DepthFirst, so when several descendants
// carry the type, the hierarchy order decides which one the script gets. No match gives null
// instead of an error.
Component* FindComponentInChildren(SceneObject& o, const std::string& typeName, bool includeInactive) {
  for (SceneObject* d : o.DepthFirst(includeInactive))
    if (Component* c = d->GetComponentByTypeName(typeName)) return c;
  return nullptr;
}

// Any type the scene format knows: the engine's own and those the shell registers.
Component* AddComponentByTypeName(SceneObject& o, const std::string& typeName) {
  // The registry is looked up on each call, so a type registered after the bindings were made can
  // still be found.
  const engine::ComponentType* type = engine::ComponentRegistry::Current().Find(typeName);
  if (!type) throw ScriptError("AddComponent: no component type named \"" + typeName + "\" is registered");
  // The lookup has to succeed before this point, because the component is created through the type
  // entry and handed straight to the object.
  return o.AddComponent(type->Create());
}

// Wraps Node::GetChild so that a null result becomes a script error naming both the index and the
// count. Asking for child 3 of a node with 2 children reports "child index 3 out of range (2
// children)".
Node* Child(Node& n, int index) {
  Node* c = n.GetChild(index);
  if (!c)
    throw ScriptError("child index " + std::to_string(index) + " out of range (" +
                      std::to_string(n.childCount()) + " children)");
  return c;
}

void BindObject(LuaEnv& env) {
  // Equality compares the cells of the two references, not the objects they point to. Comparing
  // get() would make handles of two different destroyed objects equal, since both would yield
  // null.
  env.Class<Object>("Object")
      .Doc(
          "Base of every engine object. Handles are weak: using a destroyed object raises an error; "
          "test with Object.IsNull first.")
      .Property(
          "name", [](Object& o) { return o.name(); }, [](Object& o, const std::string& n) { o.SetName(n); })
      .Method("GetInstanceID", &Object::GetInstanceID)
      .Static(
          "Destroy",
          [](engine::Ref<Object> o) {
            // The parameter is a Ref and not an Object reference, so nil and dead handles reach
            // this test, where get() yields null and the call ends without effect.
            if (Object* p = o.get()) SceneOf(p).Destroy(p);
          },
          "obj", "Destroys at the end of the frame; nil or an already destroyed object is ignored.")
      .Static(
          "DestroyImmediate",
          [](engine::Ref<Object> o) {
            // Same null test and same choice of scene as Destroy; only the scene call differs, so
            // the object does not wait for the end of the frame.
            if (Object* p = o.get()) SceneOf(p).DestroyImmediate(p);
          },
          "obj")
      .Meta("__eq", [](engine::Ref<Object> a, engine::Ref<Object> b) { return a.cell() == b.cell(); });
  {
    // A plain C function: it must work on handles of destroyed objects.
    std::lock_guard<EnvLock> guard(env.lock());
    // The builder reopens the entry that the Class<Object> call above put in the registry. That
    // call must come first, as the result of Find is dereferenced without a test. The surrounding
    // braces limit how long the environment lock is held.
    StaticTableBuilder b(*env.core(), *env.core()->registry.Find(typeid(Object)));
    // A raw function has no typed parameters to derive a signature from, so the signature text is
    // written out by hand and must be kept in step with IsNull.
    b.Raw("IsNull", &IsNull, "IsNull(obj) -> boolean", "True for nil and for a destroyed object.");
  }
}

void BindSceneObject(LuaEnv& env) {
  // The lambdas call ScriptApp() when a script runs them, not when they are bound, so they work on
  // the scene that is current at that moment. The two factories are told apart by the number of
  // arguments. activeSelf has a getter only; SetActive is the way to change it.
  env.Class<SceneObject>("SceneObject")
      .Base<Object>()
      .Doc("An object of the scene: name, active flag, layer, tag, node and components.")
      .Factory([](const std::string& name) { return ScriptApp().scene().CreateObject(name); }, "name",
               "A new active root object.")
      .Factory([](const std::string& name,
                  Node* parent) { return ScriptApp().scene().CreateObject(name, parent); },
               "name, parent")
      .Static(
          "Find", [](const std::string& path) { return ScriptApp().scene().Find(path); }, "nameOrPath",
          "An active object by name, or by path from a root (\"Canvas/Load/bg/bar\"); nil when none.")
      .Static(
          "FindById", [](int32_t id) { return ScriptApp().scene().FindById(id); }, "instanceId")
      .Property("activeSelf", &SceneObject::activeSelf)
      .Property("activeInHierarchy", &SceneObject::activeInHierarchy)
      .Method("SetActive", &SceneObject::SetActive, "value")
      .Field("layer", &SceneObject::layer)
      .Field("tag", &SceneObject::tag)
      .Field("dontDestroyOnLoad", &SceneObject::dontDestroyOnLoad, "Survives scene changes.")
      .Property("node", &SceneObject::node)
      .Property("transform", &SceneObject::node, "The node (same as node).")
      .Property("rectNode", &SceneObject::rectNode, "The rect node of a user-interface object, else nil.")
      .Method(
          "GetComponent", [](SceneObject& o, const std::string& t) { return o.GetComponentByTypeName(t); },
          "typeName")
      .Method(
          "GetComponentInChildren",
          [](SceneObject& o, const std::string& t, std::optional<bool> inactive) {
            // Leaving out the second argument counts as false, so inactive objects are searched
            // only when the script asks for it.
            return FindComponentInChildren(o, t, inactive.value_or(false));
          },
          "typeName, includeInactive")
      .Method("AddComponent", &AddComponentByTypeName, "typeName",
              "Adds a new component of a registered type (\"Text\", \"SoundManager\", ...) and returns it");
}

void BindComponent(LuaEnv& env) {
  env.Class<Component>("Component")
      .Base<Object>()
      .Doc("A component attached to a scene object.")
      .Property("gameObject", &Component::gameObject)
      .Property("node", &Component::node)
      .Property("transform", &Component::node)
      .Property("enabled", &Component::enabled, &Component::SetEnabled)
      .Property("isActiveAndEnabled", &Component::isActiveAndEnabled)
      .Method(
          "GetComponent",
          [](Component& c, const std::string& t) {
            // A component may have no scene object; the test returns null in that case instead of
            // calling through a null pointer.
            return c.gameObject() ? c.gameObject()->GetComponentByTypeName(t) : nullptr;
          },
          "typeName");
}

void BindNode(LuaEnv& env) {
  // Assigning parent and calling SetParent with one argument both pass true for
  // worldPositionStays, and only the two-argument overload lets the script choose. The short forms
  // of Translate and Rotate pass false for the world-space flag. LookAt has two one-argument
  // overloads, so there the argument's type decides, not the count.
  env.Class<Node>("Node")
      .Base<Component>()
      .Doc("Position, rotation and scale of a scene object in the hierarchy. Euler angles in degrees.")
      .Property("position", &Node::position, &Node::SetPosition, "World position.")
      .Property("localPosition", &Node::localPosition, &Node::SetLocalPosition)
      .Property("rotation", &Node::rotation, &Node::SetRotation)
      .Property("localRotation", &Node::localRotation, &Node::SetLocalRotation)
      .Property("eulerAngles", &Node::eulerAngles, &Node::SetEulerAngles)
      .Property("localEulerAngles", &Node::localEulerAngles, &Node::SetLocalEulerAngles)
      .Property("localScale", &Node::localScale, &Node::SetLocalScale)
      .Property("lossyScale", &Node::lossyScale)
      .Property("parent", &Node::parent, [](Node& n, Node* p) { n.SetParent(p, true); })
      .Property("childCount", &Node::childCount)
      .Property("root", [](Node& n) { return n.root(); })
      .Property("forward", &Node::forward)
      .Property("up", &Node::up)
      .Property("right", &Node::right)
      .Method(
          "SetParent", [](Node& n, Node* p) { n.SetParent(p, true); }, "parent")
      .Method("SetParent", &Node::SetParent, "parent, worldPositionStays")
      .Method("GetChild", &Child, "index", "0-based; an index out of range raises an error.")
      .Method("Find", &Node::Find, "path",
              "A child by name or a descendant by path (\"bg/bar\"); nil when none.")
      .Method("GetSiblingIndex", &Node::GetSiblingIndex)
      .Method("SetSiblingIndex", &Node::SetSiblingIndex, "index")
      .Method("SetAsFirstSibling", &Node::SetAsFirstSibling)
      .Method("SetAsLastSibling", &Node::SetAsLastSibling)
      .Method("IsChildOf", &Node::IsChildOf, "parent")
      .Method(
          "Translate", [](Node& n, const Vector3& d) { n.Translate(d, false); }, "delta")
      .Method(
          "Translate", [](Node& n, const Vector3& d, bool world) { n.Translate(d, world); },
          "delta, worldSpace")
      .Method(
          "Translate",
          [](Node& n, float x, float y, float z) {
            // Translate(1, 0, 0) does the same as Translate with the vector (1, 0, 0): both pass
            // false for world space.
            n.Translate({x, y, z}, false);
          },
          "x, y, z")
      .Method(
          "Rotate", [](Node& n, const Vector3& e) { n.Rotate(e, false); }, "eulerDegrees")
      .Method(
          "Rotate",
          [](Node& n, float x, float y, float z) {
            n.Rotate({x, y, z}, false);
          },
          "x, y, z")
      .Method(
          "LookAt", [](Node& n, const Vector3& t) { n.LookAt(t); }, "worldPosition")
      .Method(
          "LookAt",
          [](Node& n, Node* t) {
            // A nil target can arrive here as a null node, and the next line would read its
            // position.
            if (!t) throw ScriptError("LookAt needs a node");
            // Only the target's present position is passed on, so a script that wants to follow a
            // moving target has to call this again.
            n.LookAt(t->position());
          },
          "target")
      .Method("TransformPoint", &Node::TransformPoint, "point")
      .Method("InverseTransformPoint", &Node::InverseTransformPoint, "point")
      .Method("TransformDirection", &Node::TransformDirection, "direction");
}

void BindRectNode(LuaEnv& env) {
  // The anchors, pivot and sizeDelta are plain members of RectNode. They are bound as properties
  // and not as fields because each write has to be followed by Relayout; a new layout member needs
  // the same pair of steps.
  env.Class<RectNode>("RectNode")
      .Base<Node>()
      .Doc(
          "The node of a user-interface element: an anchored position and a size inside the parent's "
          "rectangle.")
      .Property("anchoredPosition", &RectNode::anchoredPosition, &RectNode::SetAnchoredPosition)
      .Property("anchoredPosition3D", &RectNode::anchoredPosition3D, &RectNode::SetAnchoredPosition3D)
      .Property(
          "anchorMin", [](RectNode& r) { return r.anchorMin; },
          [](RectNode& r, const Vector2& v) {
            // The member is stored before Relayout so that the layout is computed from the new
            // value. Setting both anchors therefore lays out twice, the first time with the old
            // anchorMax.
            r.anchorMin = v;
            r.Relayout();
          })
      .Property(
          "anchorMax", [](RectNode& r) { return r.anchorMax; },
          [](RectNode& r, const Vector2& v) {
            r.anchorMax = v;
            r.Relayout();
          })
      .Property(
          "pivot", [](RectNode& r) { return r.pivot; },
          [](RectNode& r, const Vector2& v) {
            r.pivot = v;
            r.Relayout();
          })
      .Property(
          "sizeDelta", [](RectNode& r) { return r.sizeDelta; },
          [](RectNode& r, const Vector2& v) {
            r.sizeDelta = v;
            r.Relayout();
          })
      .Property("rect", &RectNode::rect);
}

}  // namespace

// The order runs from base to derived: Object, then SceneObject and Component, then Node, then
// RectNode. Each Base<> thus names a class that has already been registered, and a new class
// belongs after its base.
void BindScene(LuaEnv& env) {
  BindObject(env);
  BindSceneObject(env);
  BindComponent(env);
  BindNode(env);
  BindRectNode(env);
}

}  // namespace shoal::lua
