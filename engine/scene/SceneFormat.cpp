/*
 * Turns JSON documents into live scene objects and copies live object trees. Loading runs in
 * stages: check the top level, build all objects with their components, set the component fields,
 * drop the old scene on a scene change, then activate the roots. Fields come late because they may
 * refer to any object of the document, and roots stay inactive so that activation meets a finished
 * tree. Copying follows the same order, with a map from originals to copies in place of paths.
 * When a stage throws, the roots made so far are destroyed and the caller gets a SceneFormatError.
 */
#include "engine/scene/SceneFormat.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <unordered_map>

#include "engine/core/App.h"
#include "engine/io/Bytes.h"
#include "engine/io/Json.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"

namespace engine {

// ---------------------------------------------------------------- loader

namespace {

constexpr int kMaxDepth = 200;

// Resolves references within one document; an object that was in the scene before is not found
// through it.
class DocumentRefs final : public ReferenceResolver {
 public:
  // Keys are full paths from a root without a leading slash, such as "Canvas/bg/bar".
  std::unordered_map<std::string, SceneObject*> byPath;
  std::unique_ptr<DocumentTextures> textures;
  std::shared_ptr<Texture2D> ResolveRenderTexture(std::string_view name) const override {
    return textures ? textures->Find(name) : nullptr;
  }
  // "/Canvas/bg" and "Canvas/bg" give the same object, and an unknown path gives null.
  SceneObject* ResolvePath(std::string_view path) const override {
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    auto it = byPath.find(std::string(path));
    return it == byPath.end() ? nullptr : it->second;
  }
};

// A component that exists but still waits for its field values.
struct PendingComponent {
  Component* component;
  const ComponentType* type;
  // Points into the parsed document, which must therefore outlive SetFields; null when the entry
  // has no "fields".
  const rapidjson::Value* fields;
  std::string where;
};

// Builds one document and is then done. BuildDocument calls its stages in order; m_Refs and
// m_Pending carry what BuildRoots found over to SetFields.
class Builder {
 public:
  Builder(App& app, std::string source) : m_App(app), m_Source(std::move(source)) {}

  void ReadRenderTextures(const rapidjson::Value& document) {
    // The registry may give null here; that is an error only if the document asks for render
    // textures.
    m_Refs.textures = m_App.Get<ComponentRegistry>().MakeDocumentTextures();
    if (m_Refs.textures)
      m_Refs.textures->Read(m_App, document, m_Source);
    else if (document.HasMember("renderTextures"))
      Fail("renderTextures", "this app makes no render textures");
  }
  void CommitRenderTextures() {
    if (m_Refs.textures) m_Refs.textures->Commit();
  }

  void Fail(const std::string& where, const std::string& message) {
    // Always throws, so code after a failed check can rely on the value being valid. The text
    // reads like "menu.json: objects[0]: message", from the source inwards.
    throw SceneFormatError(m_Source + ": " + (where.empty() ? "" : where + ": ") + message);
  }

  void BuildRoots(const rapidjson::Value& objects, Node* parent, const std::string& where) {
    // Passing m_Roots marks these entries as roots: they are recorded for activation and for
    // removal after a failure. Their paths start empty and their depth is 0.
    for (rapidjson::SizeType i = 0; i < objects.Size(); ++i)
      BuildObject(objects[i], parent, "", where + "[" + std::to_string(i) + "]", 0, &m_Roots);
  }
  const std::vector<SceneObject*>& roots() const { return m_Roots; }

  void SetFields() {
    for (auto& p : m_Pending) {
      if (!p.fields) continue;
      for (auto& m : p.fields->GetObject()) {
        std::string name(m.name.GetString(), m.name.GetStringLength());
        std::string where = m_Source + ": " + p.where + " > fields." + name;
        const FieldInfo* info = p.type->FindField(name);
        // An unknown field name stops the load and lists the known ones, so a misspelt name is
        // reported instead of being ignored.
        if (!info)
          throw SceneFormatError(where + ": " + p.type->name() + " has no field \"" + name + "\"" +
                                 KnownFields(*p.type));
        try {
          info->read(*p.component, FieldReader(m.value, where, m_Refs));
        } catch (const SceneFormatError&) {
          // A format error passes unchanged, while other exceptions get the source and field put
          // in front by the handler below.
          throw;
        } catch (const std::exception& e) {
          throw SceneFormatError(where + ": " + e.what());
        }
      }
    }
  }

  void Activate() {
    for (size_t i = 0; i < m_Roots.size(); ++i) {
      try {
        // Roots wake in document order, so callbacks set off by the first one run while later
        // roots are still inactive.
        m_Roots[i]->SetActive(m_RootActive[i]);
      } catch (const SceneFormatError&) {
        throw;
      } catch (const std::exception& e) {
        throw SceneFormatError(m_Source + ": while activating \"" + m_Roots[i]->name() + "\": " + e.what());
      }
    }
  }

  void DestroyAll() {
    for (SceneObject* r : m_Roots)
      if (r && !r->IsDestroyed()) m_App.scene().DestroyImmediate(r);
    m_Roots.clear();
  }

 private:
  static std::string KnownFields(const ComponentType& t) {
    if (t.fieldNames().empty()) return " (it has no fields)";
    std::string s = " (fields: ";
    for (size_t i = 0; i < t.fieldNames().size(); ++i) s += (i ? ", " : "") + t.fieldNames()[i];
    return s + ")";
  }

  static Vector2 V2(Builder& b, const rapidjson::Value& v, const std::string& where, const char* key) {
    // The size is tested before the elements are read, so a short array fails with a message and
    // is not read past its end.
    if (!v.IsArray() || v.Size() != 2 || !v[0].IsNumber() || !v[1].IsNumber())
      b.Fail(where, std::string("\"") + key + "\" must be [x, y]");
    return {float(v[0].GetDouble()), float(v[1].GetDouble())};
  }
  static Vector3 V3(Builder& b, const rapidjson::Value& v, const std::string& where, const char* key,
                    bool allow2 = false) {
    // With allow2, [10, 20] is taken as (10, 20, 0); without it two numbers are an error.
    bool ok = v.IsArray() && (v.Size() == 3 || (allow2 && v.Size() == 2));
    if (ok)
      for (auto& e : v.GetArray()) ok = ok && e.IsNumber();
    if (!ok) b.Fail(where, std::string("\"") + key + "\" must be [x, y, z]" + (allow2 ? " or [x, y]" : ""));
    return {float(v[0].GetDouble()), float(v[1].GetDouble()), v.Size() == 3 ? float(v[2].GetDouble()) : 0.0f};
  }

  // One object entry, section by section: what it is, where it goes, its own fields, its transform,
  // its components, its children.
  SceneObject* BuildObject(const rapidjson::Value& v, Node* parent, const std::string& parentPath,
                           const std::string& where0, int depth, std::vector<SceneObject*>* roots) {
    // Bounds the recursion through ReadChildren. Roots have depth 0, so an object at depth 200
    // still passes and one at 201 fails.
    if (depth > kMaxDepth)
      Fail(where0, "objects nested deeper than " + std::to_string(kMaxDepth) + " levels");
    if (!v.IsObject()) Fail(where0, "an object entry must be a JSON object");
    std::string name = ReadName(v, where0);
    // From here on messages name the object too: objects[0] becomes objects[0] "Canvas".
    std::string where = where0 + " \"" + name + "\"";
    CheckObjectMembers(v, where);
    SceneObject* o = PlaceObject(v, name, where, parent, roots);
    // A root's path is its name; "bar" below "Canvas/bg" becomes "Canvas/bg/bar".
    std::string path = parentPath.empty() ? name : parentPath + "/" + name;
    m_Refs.byPath.emplace(path, o);  // the first of equal names wins, as a path lookup finds it
    ReadObjectFields(v, o, where);
    ReadTransform(v, o, where);
    ReadComponents(v, o, where);
    // Children come after the transform, because the position of a rect child is worked out from
    // its parent's rectangle.
    ReadChildren(v, o, path, where, depth);
    return o;
  }

  std::string ReadName(const rapidjson::Value& v, const std::string& where0) {
    auto nameIt = v.FindMember("name");
    if (nameIt == v.MemberEnd() || !nameIt->value.IsString()) Fail(where0, "\"name\" (a string) is required");
    std::string name(nameIt->value.GetString(), nameIt->value.GetStringLength());
    if (name.find('/') != std::string::npos)
      Fail(where0 + " \"" + name + "\"", "a name cannot hold \"/\" (it separates paths)");
    return name;
  }

  void CheckObjectMembers(const rapidjson::Value& v, const std::string& where) {
    // A new member needs an entry here besides the code that reads it, or documents that use it
    // are refused.
    static const char* kKeys[] = {
        "name",  "active",    "layer",     "tag",   "rect", "dontDestroyOnLoad", "position", "rotation",
        "scale", "anchorMin", "anchorMax", "pivot", "size", "anchoredPosition",  "children", "components"};
    for (auto& m : v.GetObject()) {
      std::string_view k(m.name.GetString(), m.name.GetStringLength());
      bool known = false;
      for (const char* key : kKeys) known = known || k == key;
      if (!known) Fail(where, "unknown member \"" + std::string(k) + "\"");
    }
  }

  bool ReadFlag(const rapidjson::Value& v, const char* key, bool fallback, const std::string& where) {
    auto it = v.FindMember(key);
    // Absent gives the fallback; anything present other than true or false fails, numbers such as
    // 1 included.
    if (it == v.MemberEnd()) return fallback;
    if (!it->value.IsBool()) Fail(where, std::string("\"") + key + "\" must be true or false");
    return it->value.GetBool();
  }

  // Makes the object ("rect", "active") under its parent; a root is built inactive and activated once
  // the whole document is.
  SceneObject* PlaceObject(const rapidjson::Value& v, const std::string& name, const std::string& where,
                           Node* parent, std::vector<SceneObject*>* roots) {
    bool rect = ReadFlag(v, "rect", false, where);
    bool active = ReadFlag(v, "active", true, where);
    SceneObject* o = m_App.scene().CreateObject(name, nullptr, rect);
    if (roots) {
      // Inactive before any component is added, so nothing in the tree becomes active in the
      // hierarchy while it is half built. The wanted state is kept in m_RootActive at the same
      // index as the root in m_Roots.
      o->SetActive(false);
      roots->push_back(o);
      m_RootActive.push_back(active);
      if (parent) o->node()->SetParent(parent, false);
    } else {
      // Goes under the inactive root before its own flag is set, so an active child does not wake
      // early. The local values are kept and are then set by ReadTransform.
      o->node()->SetParent(parent, false);
      o->SetActive(active);
    }
    return o;
  }

  // "layer", "tag", "dontDestroyOnLoad".
  void ReadObjectFields(const rapidjson::Value& v, SceneObject* o, const std::string& where) {
    if (auto it = v.FindMember("layer"); it != v.MemberEnd()) {
      // IsInt comes first because GetInt may be called only on a value that holds an int; 3.0 is a
      // double to the parser and is refused.
      if (!it->value.IsInt() || it->value.GetInt() < 0 || it->value.GetInt() > 31)
        Fail(where, "\"layer\" must be an integer 0..31");
      o->layer = it->value.GetInt();
    }
    if (auto it = v.FindMember("tag"); it != v.MemberEnd()) {
      if (!it->value.IsString()) Fail(where, "\"tag\" must be a string");
      o->tag = it->value.GetString();
    }
    if (v.HasMember("dontDestroyOnLoad"))
      o->dontDestroyOnLoad = ReadFlag(v, "dontDestroyOnLoad", false, where);
  }

  // "rotation", "scale", then the position: anchors, pivot, size and anchored position on a rect.
  void ReadTransform(const rapidjson::Value& v, SceneObject* o, const std::string& where) {
    Node* n = o->node();
    // Rotation is given in Euler degrees. A member left out keeps the node's default, here no
    // rotation, and a scale of 1 below.
    if (auto it = v.FindMember("rotation"); it != v.MemberEnd())
      n->SetLocalEulerAngles(V3(*this, it->value, where, "rotation"));
    if (auto it = v.FindMember("scale"); it != v.MemberEnd())
      n->SetLocalScale(V3(*this, it->value, where, "scale"));
    if (RectNode* r = o->rectNode()) {
      ReadRectTransform(v, r, where);
      return;
    }
    // On a plain node these keys would have no effect, so they are reported instead of dropped.
    for (const char* key : {"anchorMin", "anchorMax", "pivot", "size", "anchoredPosition"})
      if (v.HasMember(key)) Fail(where, std::string("\"") + key + "\" needs \"rect\": true");
    if (auto it = v.FindMember("position"); it != v.MemberEnd())
      n->SetLocalPosition(V3(*this, it->value, where, "position"));
  }

  void ReadRectTransform(const rapidjson::Value& v, RectNode* r, const std::string& where) {
    if (auto it = v.FindMember("anchorMin"); it != v.MemberEnd())
      r->anchorMin = V2(*this, it->value, where, "anchorMin");
    if (auto it = v.FindMember("anchorMax"); it != v.MemberEnd())
      r->anchorMax = V2(*this, it->value, where, "anchorMax");
    if (auto it = v.FindMember("pivot"); it != v.MemberEnd()) r->pivot = V2(*this, it->value, where, "pivot");
    if (auto it = v.FindMember("size"); it != v.MemberEnd())
      r->sizeDelta = V2(*this, it->value, where, "size");
    // Anchors, pivot and size must be set before this point, as the local position is derived from
    // them. With neither position key, Relayout still has to run, using the anchored position of
    // zero.
    bool hasAnchored = v.HasMember("anchoredPosition"), hasPosition = v.HasMember("position");
    if (hasAnchored && hasPosition) Fail(where, "give \"anchoredPosition\" or \"position\", not both");
    if (hasAnchored)
      r->SetAnchoredPosition3D(V3(*this, v["anchoredPosition"], where, "anchoredPosition", true));
    else if (hasPosition)
      r->SetLocalPosition(V3(*this, v["position"], where, "position"));
    else
      r->Relayout();
  }

  void ReadComponents(const rapidjson::Value& v, SceneObject* o, const std::string& where) {
    auto it = v.FindMember("components");
    if (it == v.MemberEnd()) return;
    if (!it->value.IsArray()) Fail(where, "\"components\" must be an array");
    const ComponentRegistry& registry = m_App.Get<ComponentRegistry>();
    for (rapidjson::SizeType i = 0; i < it->value.Size(); ++i)
      ReadComponent(it->value[i], o, registry, where + " > components[" + std::to_string(i) + "]");
  }

  // One component entry: made by its type's factory, enabled or not; its fields are set once every
  // object of the document exists (SetFields), so references can reach any of them.
  void ReadComponent(const rapidjson::Value& c, SceneObject* o, const ComponentRegistry& registry,
                     std::string cw) {
    if (!c.IsObject()) Fail(cw, "a component entry must be a JSON object");
    auto t = c.FindMember("type");
    if (t == c.MemberEnd() || !t->value.IsString()) Fail(cw, "\"type\" (a string) is required");
    std::string typeName = t->value.GetString();
    cw += " " + typeName;
    // Checked before anything is made, so a stray key, such as a field written outside "fields",
    // is reported early.
    for (auto& m : c.GetObject()) {
      std::string_view k(m.name.GetString(), m.name.GetStringLength());
      if (k != "type" && k != "enabled" && k != "fields")
        Fail(cw, "unknown member \"" + std::string(k) + "\"");
    }
    const ComponentType* type = registry.Find(typeName);
    if (!type) Fail(cw, "unknown component type \"" + typeName + "\"");
    std::unique_ptr<Component> made = type->Create();
    if (!made) Fail(cw, "the factory of " + typeName + " made nothing");
    // The object takes ownership; the plain pointer is kept for SetFields.
    Component* comp = o->AddComponent(std::move(made));
    if (auto e = c.FindMember("enabled"); e != c.MemberEnd()) {
      if (!e->value.IsBool()) Fail(cw, "\"enabled\" must be true or false");
      // The root is still inactive here, so a component given as disabled is switched off before
      // activation can reach it.
      comp->SetEnabled(e->value.GetBool());
    }
    const rapidjson::Value* fields = nullptr;
    if (auto f = c.FindMember("fields"); f != c.MemberEnd()) {
      if (!f->value.IsObject()) Fail(cw, "\"fields\" must be an object of field name to value");
      fields = &f->value;
    }
    // Queued even without fields; SetFields skips a null entry.
    m_Pending.push_back({comp, type, fields, cw});
  }

  void ReadChildren(const rapidjson::Value& v, SceneObject* o, const std::string& path,
                    const std::string& where, int depth) {
    auto it = v.FindMember("children");
    if (it == v.MemberEnd()) return;
    if (!it->value.IsArray()) Fail(where, "\"children\" must be an array");
    for (rapidjson::SizeType i = 0; i < it->value.Size(); ++i)
      BuildObject(it->value[i], o->node(), path, where + " > children[" + std::to_string(i) + "]", depth + 1,
                  nullptr);
  }

  App& m_App;
  std::string m_Source;
  DocumentRefs m_Refs;
  std::vector<PendingComponent> m_Pending;
  std::vector<bool> m_RootActive;
  std::vector<SceneObject*> m_Roots;
};

// Checks only the top level; the entries inside "objects" are checked as they are built. Later
// code reads doc["objects"] without a test and relies on this having passed.
void ParseDocument(rapidjson::Document& doc, std::string_view json, const std::string& source) {
  if (auto parsed = ParseJson(doc, json); !parsed)
    throw SceneFormatError(source + ": invalid JSON at offset " + std::to_string(parsed.offset) + ": " +
                           parsed.message);
  if (!doc.IsObject()) throw SceneFormatError(source + ": the document must be a JSON object");
  for (auto& m : doc.GetObject()) {
    std::string_view k(m.name.GetString(), m.name.GetStringLength());
    if (k != "version" && k != "name" && k != "objects" && k != "renderTextures")
      throw SceneFormatError(source + ": unknown member \"" + std::string(k) + "\"");
  }
  // A document without "version" is read as version 1; 2 or the string "1" fails.
  if (auto it = doc.FindMember("version");
      it != doc.MemberEnd() && !(it->value.IsInt() && it->value.GetInt() == 1))
    throw SceneFormatError(source + ": unsupported \"version\" (this build reads version 1)");
  if (auto it = doc.FindMember("name"); it != doc.MemberEnd() && !it->value.IsString())
    throw SceneFormatError(source + ": \"name\" must be a string");
  auto objects = doc.FindMember("objects");
  if (objects == doc.MemberEnd() || !objects->value.IsArray())
    throw SceneFormatError(source + ": \"objects\" (an array of objects) is required");
}

// Builds a document's objects; with `sceneChange`, the old scene goes only once the new one is built.
std::vector<SceneObject*> BuildDocument(App& app, const rapidjson::Value& document, Node* parent,
                                        const std::string& source, bool sceneChange) {
  App::Scope scope(app);
  Builder b(app, source);
  try {
    // Render textures are read before the fields, which look them up by name.
    b.ReadRenderTextures(document);
    b.BuildRoots(document["objects"], parent, "objects");
    b.SetFields();
    if (sceneChange) {
      std::vector<bool> keep;
      for (SceneObject* r : b.roots()) {
        // The new roots are already in the scene, so they are marked as surviving while the old
        // ones are destroyed. Their real flags are saved by index and put back afterwards, or the
        // next scene change would keep them all.
        keep.push_back(r->dontDestroyOnLoad);
        r->dontDestroyOnLoad = true;
      }
      // Objects are built and fields set by now, so a document that fails in those stages leaves
      // the old scene standing. Activation follows, so the new scene's callbacks do not meet the
      // old roots that were just removed.
      app.scene().DestroyForSceneChange();
      for (size_t i = 0; i < keep.size(); ++i) b.roots()[i]->dontDestroyOnLoad = keep[i];
    }
    b.Activate();
    b.CommitRenderTextures();
  } catch (const SceneFormatError&) {
    // Removes the partly built roots at once, without waiting for the end of the frame.
    b.DestroyAll();
    throw;
  } catch (const std::exception& e) {
    b.DestroyAll();
    throw SceneFormatError(source + ": " + e.what());
  }
  return b.roots();
}

// Maps every object and component of the original tree to its copy.
class CloneRefs final : public ReferenceResolver {
 public:
  std::unordered_map<const Object*, Object*> map;
  // A copy finds its references through Remap, by identity, so paths lead nowhere here.
  SceneObject* ResolvePath(std::string_view) const override { return nullptr; }
  Object* Remap(Object* original) const override {
    auto it = map.find(original);
    // A reference to something inside the copied tree moves to the copy; one to an outside object,
    // or null, stays as it is, so original and copy share that target.
    return it == map.end() ? original : it->second;
  }
};

}  // namespace

std::vector<SceneObject*> SceneFormat::LoadScene(App& app, std::string_view json, std::string_view source,
                                                 LoadSceneMode mode) {
  std::string src(source);
  rapidjson::Document doc;
  ParseDocument(doc, json, src);
  auto roots = BuildDocument(app, doc, nullptr, src, mode == LoadSceneMode::Single);
  // Reached only after a successful build. An additive load leaves the active scene's name alone.
  if (mode == LoadSceneMode::Single && doc.HasMember("name"))
    app.scene().activeSceneName = doc["name"].GetString();
  return roots;
}

std::vector<SceneObject*> SceneFormat::LoadSceneFile(App& app, const std::filesystem::path& file,
                                                     LoadSceneMode mode) {
  std::string why;
  Bytes text = ReadFileBytes(file, &why, JsonLimits{}.maxBytes);
  // The file path serves as the source in all messages, both here and for errors inside the
  // document.
  if (!text) throw SceneFormatError(file.string() + ": cannot be read (" + why + ")");
  return LoadScene(app, text->view(), file.string(), mode);
}

std::vector<SceneObject*> SceneFormat::LoadScenePackaged(App& app, std::string_view relativePath,
                                                         LoadSceneMode mode) {
  std::string why;
  const ScenePackage& package = app.Get<ScenePackage>();
  // An app without a package leaves this function empty, and calling it would throw a less helpful
  // error.
  if (!package.read)
    throw SceneFormatError("package:" + std::string(relativePath) + ": this app has no packaged files");
  Bytes text = package.read(relativePath, &why, JsonLimits{}.maxBytes);
  std::string source = "package:" + std::string(relativePath);
  if (!text) throw SceneFormatError(source + ": " + (why == "no such file" ? "no such packaged file" : why));
  return LoadScene(app, text->view(), source, mode);
}

SceneObject* SceneFormat::Instantiate(App& app, std::string_view json, Node* parent,
                                      std::string_view source) {
  std::string src(source);
  rapidjson::Document doc;
  ParseDocument(doc, json, src);
  // The function returns a single object, so zero or several roots are refused before anything is
  // built. This also makes front() below valid.
  if (doc["objects"].Size() != 1)
    throw SceneFormatError(src + ": a template holds exactly one root object, this one has " +
                           std::to_string(doc["objects"].Size()));
  // A null parent is allowed and makes the object a root; a destroyed one is refused.
  if (parent && parent->IsDestroyed()) throw SceneFormatError(src + ": the parent was destroyed");
  return BuildDocument(app, doc, parent, src, false).front();
}

namespace {
// Copies one object and its descendants without component fields. The pairs in comps and the map
// in refs are filled on the way, and Clone uses both once the whole tree exists.
void CloneTree(App& app, SceneObject* src, Node* parent, bool isRoot, CloneRefs& refs,
               std::vector<std::pair<Component*, const Component*>>& comps, const ComponentRegistry& registry,
               SceneObject** made) {
  SceneObject* o = app.scene().CreateObject(src->name(), nullptr, src->isRect());
  if (isRoot) {
    *made = o;
    // Handing the root out at once lets Clone destroy a partial copy if a later step throws. It
    // stays inactive until Clone has finished it.
    o->SetActive(false);
  }
  if (parent) o->node()->SetParent(parent, false);
  if (!isRoot) o->SetActive(src->activeSelf());
  o->layer = src->layer;
  o->tag = src->tag;
  refs.map[src] = o;
  // The node is mapped here because the component loop below skips it, as CreateObject has already
  // made the copy's node.
  refs.map[src->node()] = o->node();
  Node* sn = src->node();
  Node* n = o->node();
  if (RectNode* sr = src->rectNode()) {
    RectNode* r = o->rectNode();
    // Anchors, pivot and size go first, since setting the anchored position derives the local
    // position from them.
    r->anchorMin = sr->anchorMin;
    r->anchorMax = sr->anchorMax;
    r->pivot = sr->pivot;
    r->sizeDelta = sr->sizeDelta;
    r->SetAnchoredPosition3D(sr->anchoredPosition3D());
  } else {
    n->SetLocalPosition(sn->localPosition());
  }
  n->SetLocalRotation(sn->localRotation());
  n->SetLocalScale(sn->localScale());
  for (auto& c : src->components()) {
    if (c.get() == sn || c->IsDestroyed()) continue;
    // Copies are made through the registry by type name, so a tree holding one unregistered type
    // cannot be copied at all.
    const ComponentType* type = registry.Find(c->TypeName());
    if (!type)
      throw SceneFormatError("cannot copy \"" + src->name() + "\": its component type " + c->TypeName() +
                             " is not registered");
    Component* copy = o->AddComponent(type->Create());
    copy->SetEnabled(c->enabled());
    refs.map[c.get()] = copy;
    // The fields wait: they may refer to objects further down the tree that have no copy yet.
    comps.emplace_back(copy, c.get());
  }
  for (Node* child : sn->children())
    CloneTree(app, child->gameObject(), n, false, refs, comps, registry, made);
}
}  // namespace

SceneObject* SceneFormat::Clone(SceneObject* original, Node* parent, bool worldPositionStays) {
  // Outside the try block, as there is nothing to undo yet.
  if (!original || original->IsDestroyed())
    throw SceneFormatError("Instantiate: the original object is missing or destroyed");
  App& app = original->app();
  App::Scope scope(app);
  const ComponentRegistry& registry = app.Get<ComponentRegistry>();
  CloneRefs refs;
  std::vector<std::pair<Component*, const Component*>> comps;
  SceneObject* made = nullptr;
  try {
    // Built without a parent, so even when the target parent lies inside the original, the walk
    // over its children does not meet the new copy.
    CloneTree(app, original, nullptr, true, refs, comps, registry, &made);
    // Every original now has its copy in refs. Find cannot give null here, because CloneTree has
    // already looked up each of these types.
    for (auto& [dst, src] : comps) registry.Find(src->TypeName())->CopyFields(*dst, *src, refs);
    if (parent) {
      // Placed as the original sits in the world, or with its local values under the new parent.
      if (worldPositionStays) {
        // Given while the copy is still a root, then kept by SetParent. With unrotated, unscaled
        // parents, an original at local (2,0,0) under a parent at (3,0,0) puts the copy at world
        // (5,0,0); a new parent at (1,0,0) makes that local (4,0,0).
        made->node()->SetPosition(original->node()->position());
        made->node()->SetRotation(original->node()->rotation());
      }
      made->node()->SetParent(parent, worldPositionStays);
      // The anchored position is set again because the anchors now refer to the new parent's
      // rectangle. The original has a rect node whenever the copy has one, as both were made with
      // the same rect flag.
      if (!worldPositionStays)
        if (RectNode* r = made->rectNode())
          r->SetAnchoredPosition3D(original->rectNode()->anchoredPosition3D());
    }
    // Last, so callbacks set off by activation find fields, references and placement complete.
    made->SetActive(original->activeSelf());
  } catch (const SceneFormatError&) {
    if (made) app.scene().DestroyImmediate(made);
    throw;
  } catch (const std::exception& e) {
    if (made) app.scene().DestroyImmediate(made);
    throw SceneFormatError(std::string("Instantiate \"") + original->name() + "\": " + e.what());
  }
  return made;
}

}  // namespace engine
