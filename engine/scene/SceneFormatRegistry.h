#pragma once
// The component registry of the scene format: component type name -> factory and fields. Scene
// documents and template objects name components by type and set their fields by name; cloning a
// live object copies the same fields. One per App (App::Get<ComponentRegistry>()), made with the
// engine's own types (widgets, physics); the shell registers its components ("Main", ...) on it.
//
//   registry.Register<Main>("Main")
//       .Field("text_Debug", &Main::text_Debug)       // Ref<Text>: {"ref": "Canvas/Load/text"}
//       .Field("allResource", &CheckResource::allResource);
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <rapidjson/document.h>

#include "engine/core/Color.h"
#include "engine/core/Object.h"
#include "engine/scene/Component.h"
#include "engine/scene/Node.h"
#include "engine/scene/SceneObject.h"

namespace engine {

class App;
class Texture2D;

// A bad document: `what()` says where ("scene.json: objects[0] \"Canvas\" > components[1] Text >
// fields.fontSize") and what is wrong.
class SceneFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Resolves references of one document (paths from its roots) or, when cloning, maps objects of the
// original tree to their copies.
class ReferenceResolver {
 public:
  virtual ~ReferenceResolver() = default;
  // The object at a document path ("Canvas/Load/bg/bar"); null when none.
  virtual SceneObject* ResolvePath(std::string_view path) const = 0;
  // The copy of `original` when it belongs to the cloned tree; else `original` itself.
  virtual Object* Remap(Object* original) const { return original; }
  // The render texture of that name, declared by this document or an earlier one; null when none.
  virtual std::shared_ptr<Texture2D> ResolveRenderTexture(std::string_view) const { return nullptr; }
};

// One field value of a document, read as the field's type needs it. Failures throw SceneFormatError
// naming the field.
class FieldReader {
 public:
  FieldReader(const rapidjson::Value& value, std::string where, const ReferenceResolver& refs)
      : m_Value(value), m_Where(std::move(where)), m_Refs(refs) {}

  const rapidjson::Value& json() const { return m_Value; }
  const std::string& where() const { return m_Where; }
  bool IsNull() const { return m_Value.IsNull(); }

  bool Bool() const;
  int32_t Int() const;
  int64_t Int64() const;
  float Float() const;
  double Double() const;
  std::string String() const;
  Vector2 Vec2() const;
  Vector3 Vec3() const;
  Vector4 Vec4() const;
  Color Colour() const;
  // {"ref": "path"} (or null): the object; `component` the type name given with it, if any.
  SceneObject* ObjectRef(std::string* component = nullptr) const;
  template <class T>
  T* Reference() const;
  // {"renderTexture": "name"} (or null): a render texture declared in "renderTextures".
  std::shared_ptr<Texture2D> RenderTextureRef() const;
  size_t Size() const;  // array length
  FieldReader At(size_t index) const;

  [[noreturn]] void Fail(std::string_view message) const;

 private:
  float Number(const rapidjson::Value& v, const std::string& where) const;
  const rapidjson::Value& m_Value;
  std::string m_Where;
  const ReferenceResolver& m_Refs;
};

// How a field type reads from a document and copies between clones.
template <class T, class Enable = void>
struct FieldCodec;

#define SHOAL_SIMPLE_CODEC(T, read)                                    \
  template <>                                                          \
  struct FieldCodec<T> {                                               \
    static void Read(const FieldReader& r, T& out) { out = r.read(); } \
    static void Remap(T&, const ReferenceResolver&) {}                 \
  };
SHOAL_SIMPLE_CODEC(bool, Bool)
SHOAL_SIMPLE_CODEC(int32_t, Int)
SHOAL_SIMPLE_CODEC(int64_t, Int64)
SHOAL_SIMPLE_CODEC(float, Float)
SHOAL_SIMPLE_CODEC(double, Double)
SHOAL_SIMPLE_CODEC(std::string, String)
SHOAL_SIMPLE_CODEC(Vector2, Vec2)
SHOAL_SIMPLE_CODEC(Vector3, Vec3)
SHOAL_SIMPLE_CODEC(Vector4, Vec4)
SHOAL_SIMPLE_CODEC(Color, Colour)
#undef SHOAL_SIMPLE_CODEC

template <class E>
struct FieldCodec<E, std::enable_if_t<std::is_enum_v<E>>> {
  static void Read(const FieldReader& r, E& out) { out = static_cast<E>(r.Int()); }
  static void Remap(E&, const ReferenceResolver&) {}
};

template <class T>
struct FieldCodec<Ref<T>> {
  static void Read(const FieldReader& r, Ref<T>& out) { out = Ref<T>(r.template Reference<T>()); }
  static void Remap(Ref<T>& v, const ReferenceResolver& refs) {
    if (T* t = v.get()) v = Ref<T>(dynamic_cast<T*>(refs.Remap(t)));
  }
};

// Textures are named, not owned, by documents: clones share them.
template <>
struct FieldCodec<std::shared_ptr<Texture2D>> {
  static void Read(const FieldReader& r, std::shared_ptr<Texture2D>& out) { out = r.RenderTextureRef(); }
  static void Remap(std::shared_ptr<Texture2D>&, const ReferenceResolver&) {}
};

template <class T>
struct FieldCodec<T*, std::enable_if_t<std::is_base_of_v<Object, T>>> {
  static void Read(const FieldReader& r, T*& out) { out = r.template Reference<T>(); }
  static void Remap(T*& v, const ReferenceResolver& refs) {
    if (v) v = dynamic_cast<T*>(refs.Remap(v));
  }
};

template <class U>
struct FieldCodec<std::vector<U>> {
  static void Read(const FieldReader& r, std::vector<U>& out) {
    std::vector<U> items(r.Size());
    for (size_t i = 0; i < items.size(); ++i) FieldCodec<U>::Read(r.At(i), items[i]);
    out = std::move(items);
  }
  static void Remap(std::vector<U>& v, const ReferenceResolver& refs) {
    for (auto& item : v) FieldCodec<U>::Remap(item, refs);
  }
};

struct FieldInfo {
  std::function<void(Component&, const FieldReader&)> read;
  // Copies the value from a component to its clone, remapping references into the cloned tree.
  std::function<void(Component& dst, const Component& src, const ReferenceResolver&)> copy;
};

class ComponentType {
 public:
  using Factory = std::function<std::unique_ptr<Component>()>;
  ComponentType(std::string name, Factory factory) : m_Name(std::move(name)), m_Factory(std::move(factory)) {}

  const std::string& name() const { return m_Name; }
  std::unique_ptr<Component> Create() const { return m_Factory(); }
  const FieldInfo* FindField(std::string_view field) const;
  const std::vector<std::string>& fieldNames() const { return m_Order; }

  // A data member of the component's class (or one of its bases).
  template <class C, class M>
  ComponentType& Field(const char* name, M C::*member) {
    return Add(name, FieldInfo{[member](Component& c, const FieldReader& r) {
                                 FieldCodec<M>::Read(r, Cast<C>(c).*member);
                               },
                               [member](Component& dst, const Component& src, const ReferenceResolver& refs) {
                                 M value = Cast<C>(const_cast<Component&>(src)).*member;
                                 FieldCodec<M>::Remap(value, refs);
                                 Cast<C>(dst).*member = std::move(value);
                               }});
  }
  // A value read and written through accessors: get(const C&) -> V, set(C&, V).
  template <class C, class V>
  ComponentType& Property(const char* name, std::function<V(const C&)> get, std::function<void(C&, V)> set) {
    return Add(name,
               FieldInfo{[set](Component& c, const FieldReader& r) {
                           V value{};
                           FieldCodec<V>::Read(r, value);
                           set(Cast<C>(c), std::move(value));
                         },
                         [get, set](Component& dst, const Component& src, const ReferenceResolver& refs) {
                           V value = get(Cast<C>(const_cast<Component&>(src)));
                           FieldCodec<V>::Remap(value, refs);
                           set(Cast<C>(dst), std::move(value));
                         }});
  }
  // State that clones share but documents cannot name (a sprite, a mesh).
  template <class C>
  ComponentType& CopyAlso(std::function<void(C& dst, const C& src)> copy) {
    m_ExtraCopies.push_back([copy](Component& dst, const Component& src) {
      copy(Cast<C>(dst), Cast<C>(const_cast<Component&>(src)));
    });
    return *this;
  }
  // Copies every field and extra state from `src` to `dst` (same type).
  void CopyFields(Component& dst, const Component& src, const ReferenceResolver& refs) const;

 private:
  template <class C>
  static C& Cast(Component& c) {
    auto* t = dynamic_cast<C*>(&c);
    if (!t) throw SceneFormatError(std::string("component is not a ") + typeid(C).name());
    return *t;
  }
  ComponentType& Add(const char* name, FieldInfo info);
  std::string m_Name;
  Factory m_Factory;
  std::unordered_map<std::string, FieldInfo> m_Fields;
  std::vector<std::string> m_Order;
  std::vector<std::function<void(Component&, const Component&)>> m_ExtraCopies;
};

// The render textures one document declares (its "renderTextures" member): read before its objects,
// referred to by its fields, handed to the app once the document is built. The render floor makes
// them (DocumentRenderTextures); the registry of an app knows how.
class DocumentTextures {
 public:
  virtual ~DocumentTextures() = default;
  // Reads `document["renderTextures"]` when present; throws SceneFormatError naming `source`.
  virtual void Read(App& app, const rapidjson::Value& document, const std::string& source) = 0;
  // This document's texture of that name, else the app's; null when neither has one.
  virtual std::shared_ptr<Texture2D> Find(std::string_view name) const = 0;
  // Adds this document's new textures to the app's.
  virtual void Commit() = 0;
};

class ComponentRegistry {
 public:
  // Empty; an app's registry is made with the engine's component types by the app itself
  // (engine/runtime/EngineComponents.cpp).
  ComponentRegistry() = default;

  // Registers (or replaces) a type; the component's TypeName() must be `name` for clones to find it.
  template <class C>
  ComponentType& Register(std::string name) {
    return Register(std::move(name), [] { return std::unique_ptr<Component>(std::make_unique<C>()); });
  }
  ComponentType& Register(std::string name, ComponentType::Factory factory);
  const ComponentType* Find(std::string_view name) const;
  std::vector<std::string> TypeNames() const;

  // How documents read their render textures; without it a document that declares some fails.
  using DocumentTexturesFactory = std::function<std::unique_ptr<DocumentTextures>()>;
  void SetDocumentTextures(DocumentTexturesFactory make) { m_MakeTextures = std::move(make); }
  std::unique_ptr<DocumentTextures> MakeDocumentTextures() const {
    return m_MakeTextures ? m_MakeTextures() : nullptr;
  }

  static ComponentRegistry& Current();

 private:
  std::map<std::string, std::unique_ptr<ComponentType>, std::less<>> m_Types;
  DocumentTexturesFactory m_MakeTextures;
};

template <class T>
T* FieldReader::Reference() const {
  std::string component;
  SceneObject* o = ObjectRef(&component);
  if (!o) return nullptr;
  if constexpr (std::is_same_v<T, SceneObject> || std::is_same_v<T, Object>) {
    if (component.empty()) return o;
  }
  if constexpr (std::is_base_of_v<Component, T> || std::is_same_v<T, Object>) {
    if (!component.empty()) {
      Component* c = o->GetComponentByTypeName(component);
      if (!c) Fail("object \"" + o->name() + "\" has no " + component + " component");
      auto* t = dynamic_cast<T*>(c);
      if (!t) Fail("component " + component + " of \"" + o->name() + "\" does not fit this field");
      return t;
    }
    if constexpr (std::is_base_of_v<Component, T>) {
      T* t = o->GetComponent<T>();
      if (!t) Fail("object \"" + o->name() + "\" has no component of the field's type");
      return t;
    }
  }
  if constexpr (std::is_same_v<T, SceneObject>) Fail("a component cannot fill an object field");
  return nullptr;
}

}  // namespace engine
