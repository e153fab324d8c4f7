/*
 * Turns bullet, bullet-group and map records into JSON text, reads their nested records back from
 * template documents, and finds bullets and groups by ID. Reading runs from the registered fields
 * through the FieldCodec specializations to ReadMembers, while writing runs from each GetJson
 * through JsonOut; the two sides keep separate lists of member names, so a renamed member has to
 * change in both. A lookup calls Init, which loads the database template through
 * EditorResources::Load and copies its list into state held for the current app. Later lookups
 * search that copy, whereas Load and SetDB work on the template's own list.
 */
#include "editors/LevelData.h"

#include <fmt/format.h>

#include <cmath>
#include <filesystem>
#include <iterator>
#include <map>

#include "editors/PathEditor.h"
#include "engine/assets/Sprite.h"
#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/platform/Paths.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneFormat.h"
#include "engine/scene/SceneFormatRegistry.h"
#include "engine/scene/SceneObject.h"

namespace engine {

// The nested records of the level data read from template documents as objects of named members.
namespace {
// Resolves every path to null. The nested records hold only numbers, flags, enumerations, strings
// and lists of these, so they have no scene object to look up.
class NoReferences : public ReferenceResolver {
 public:
  SceneObject* ResolvePath(std::string_view) const override { return nullptr; }
};

// Walks the document's members rather than the table, so a member the document leaves out keeps
// the value `out` already had, and one the table lacks is an error. Fail must not return: the
// lines after each call rely on the check having passed.
template <class R>
void ReadMembers(
    const FieldReader& r, R& out,
    const std::map<std::string, std::function<void(const FieldReader&, R&)>, std::less<>>& members) {
  const rapidjson::Value& v = r.json();
  if (!v.IsObject()) r.Fail("expected an object");
  static const NoReferences kNone;
  for (auto it = v.MemberBegin(); it != v.MemberEnd(); ++it) {
    // Built with the explicit length, so a name containing a zero character is compared whole
    // instead of being cut short.
    std::string key(it->name.GetString(), it->name.GetStringLength());
    auto m = members.find(key);
    if (m == members.end()) r.Fail("unknown member \"" + key + "\"");
    // The location grows with the nesting: a bad "speed" in a record read at X is reported at
    // X.speed.
    m->second(FieldReader(it->value, r.where() + "." + key, kNone), out);
  }
}

// Makes one table entry. M is deduced from the member pointer, so the codec for the field's type
// is picked at compile time and a mismatched type cannot be registered by hand.
template <class R, class M>
std::pair<const std::string, std::function<void(const FieldReader&, R&)>> Member(const char* name,
                                                                                 M R::*field) {
  return {name, [field](const FieldReader& r, R& out) { FieldCodec<M>::Read(r, out.*field); }};
}
}  // namespace

template <>
struct FieldCodec<shoal::BulletGropChild> {
  static void Read(const FieldReader& r, shoal::BulletGropChild& out) {
    using C = shoal::BulletGropChild;
    // Built once, on the first read, and shared by later ones. A field added to the struct needs
    // an entry here, or documents that name it fail as having an unknown member.
    static const std::map<std::string, std::function<void(const FieldReader&, C&)>, std::less<>> members = {
        Member("num", &C::num),
        Member("delaytime", &C::delaytime),
        Member("isLockEnemy", &C::isLockEnemy),
        Member("bulletType", &C::bulletType),
        Member("singleDelayTime", &C::singleDelayTime),
        Member("minAngle", &C::minAngle),
        Member("maxAngle", &C::maxAngle),
        Member("bombingRadius", &C::bombingRadius),
        Member("minDistance", &C::minDistance),
        Member("bulletAngleType", &C::bulletAngleType)};
    ReadMembers(r, out, members);
  }
  // Nothing to remap, since the record refers to no scene objects; the same holds for the other
  // records below.
  static void Remap(shoal::BulletGropChild&, const ReferenceResolver&) {}
};

// Stands ahead of SquareInfo, whose monsterList is a list of these: a specialization has to be
// declared before code that would instantiate it.
template <>
struct FieldCodec<shoal::MonsterWaveListInfo> {
  static void Read(const FieldReader& r, shoal::MonsterWaveListInfo& out) {
    using C = shoal::MonsterWaveListInfo;
    static const std::map<std::string, std::function<void(const FieldReader&, C&)>, std::less<>> members = {
        Member("monsterListID", &C::monsterListID), Member("monsterBornType", &C::monsterBornType)};
    ReadMembers(r, out, members);
  }
  static void Remap(shoal::MonsterWaveListInfo&, const ReferenceResolver&) {}
};

template <>
struct FieldCodec<shoal::SquareInfo> {
  static void Read(const FieldReader& r, shoal::SquareInfo& out) {
    using C = shoal::SquareInfo;
    static const std::map<std::string, std::function<void(const FieldReader&, C&)>, std::less<>> members = {
        Member("xPos", &C::xPos), Member("yPos", &C::yPos), Member("monsterList", &C::monsterList)};
    ReadMembers(r, out, members);
  }
  static void Remap(shoal::SquareInfo&, const ReferenceResolver&) {}
};

template <>
struct FieldCodec<shoal::GearInfo> {
  static void Read(const FieldReader& r, shoal::GearInfo& out) {
    using C = shoal::GearInfo;
    static const std::map<std::string, std::function<void(const FieldReader&, C&)>, std::less<>> members = {
        Member("startIndex", &C::startIndex), Member("endIndex", &C::endIndex), Member("speed", &C::speed)};
    ReadMembers(r, out, members);
  }
  static void Remap(shoal::GearInfo&, const ReferenceResolver&) {}
};

}  // namespace engine

namespace shoal {

namespace fs = std::filesystem;

namespace {

// The records' JSON, written member by member in declaration order.
class JsonOut {
 public:
  // Sep comes first because the object may itself be a list element that needs a comma before it;
  // the flag is then set for the object's own first member.
  JsonOut& Begin() {
    Sep();
    m_Text += '{';
    m_First = true;
    return *this;
  }
  // Clears the flag so that whatever follows the closed object, a sibling record or another key,
  // gets its comma.
  JsonOut& End() {
    m_Text += '}';
    m_First = false;
    return *this;
  }
  JsonOut& BeginArray() {
    Sep();
    m_Text += '[';
    m_First = true;
    return *this;
  }
  JsonOut& EndArray() {
    m_Text += ']';
    m_First = false;
    return *this;
  }
  // The key is written without escaping, so it must be a literal that holds no quotes, backslashes
  // or control characters.
  JsonOut& Key(const char* k) {
    Sep();
    m_Text += '"';
    m_Text += k;
    m_Text += "\":";
    m_First = true;  // the value follows without a comma
    return *this;
  }
  // Quotes, backslashes and control characters are escaped; other bytes pass unchanged, so UTF-8
  // text stays as it is.
  JsonOut& Str(const std::string& s) {
    Sep();
    m_Text += '"';
    for (char c : s) {
      switch (c) {
        case '"':
          m_Text += "\\\"";
          break;
        case '\\':
          m_Text += "\\\\";
          break;
        case '\n':
          m_Text += "\\n";
          break;
        case '\r':
          m_Text += "\\r";
          break;
        case '\t':
          m_Text += "\\t";
          break;
        default:
          if (static_cast<unsigned char>(c) < 0x20)
            fmt::format_to(std::back_inserter(m_Text), "\\u{:04x}", static_cast<unsigned char>(c));
          else
            m_Text += c;
      }
    }
    m_Text += '"';
    return *this;
  }
  JsonOut& Int(int64_t v) {
    Sep();
    fmt::format_to(std::back_inserter(m_Text), "{}", v);
    return *this;
  }
  // Goes through RecordFloat, which keeps infinities and NaN out of the text.
  JsonOut& Float(float v) {
    Sep();
    m_Text += RecordFloat(v);
    return *this;
  }
  JsonOut& Bool(bool v) {
    Sep();
    m_Text += v ? "true" : "false";
    return *this;
  }
  template <class E>
  JsonOut& Enum(E v) {
    return Int(static_cast<int64_t>(v));
  }
  JsonOut& Sprite(const SpriteRef& s) {
    Begin().Key("instanceID").Int(s ? s->GetInstanceID() : 0).End();
    return *this;
  }
  JsonOut& Strings(const std::vector<std::string>& list) {
    BeginArray();
    for (const std::string& s : list) Str(s);
    return EndArray();
  }
  // Moves the text out, so the writer is finished after this call.
  std::string Take() { return std::move(m_Text); }

 private:
  // Puts a comma before everything except the first item of a container and the value after a key.
  // Begin, Key a, Int 1, Key b, Int 2, End gives {"a":1,"b":2}: Begin and both Key calls set
  // m_First, so only the second Key finds it false and writes a comma.
  void Sep() {
    if (!m_First) m_Text += ',';
    m_First = false;
  }
  std::string m_Text;
  bool m_First = true;
};

// The template holder: inactive, survives scene changes, so templates never run.
engine::SceneObject* Holder() {
  // Looked up by name on each call rather than remembered, so a holder that is gone from the scene
  // is simply made again. Only a root object matches; a child with the same name is passed over.
  engine::App& app = engine::CurrentApp("LevelData::Holder");
  engine::Scene& scene = app.scene();
  static constexpr const char* kName = "[EditorResources]";
  for (engine::SceneObject* o : scene.objects())
    if (o->name() == kName && !o->node()->parent()) return o;
  engine::SceneObject* holder = scene.CreateObject(kName);
  holder->SetActive(false);
  holder->dontDestroyOnLoad = true;
  return holder;
}

// Templates by store path, without the "Resources/" prefix or the extension. An entry whose
// reference has become null counts as not loaded.
struct ResourceCache {
  std::map<std::string, engine::Ref<engine::SceneObject>> loaded;
};

// What the static accessors of both databases return, kept with the current app instead of in
// process globals. Each flag says whether its list has been copied from the template yet.
struct BulletStatics {
  bool initiated = false;
  std::vector<engine::Ref<EditorBullet>> all;
  bool groupInitiated = false;
  std::vector<engine::Ref<EditorBulletGroup>> allGroups;
};
BulletStatics& Statics() {
  return engine::CurrentState<BulletStatics>("LevelData::Statics");
}

// Null both when the template cannot be loaded and when it lacks the component; either way the
// reason is already logged, so callers need only test the result.
template <class Db>
Db* Database(const char* path) {
  std::string error;
  engine::SceneObject* t = EditorResources::Load(path, &error);
  if (!t) {
    engine::LogError(error);
    return nullptr;
  }
  Db* db = t->GetComponent<Db>();
  // The type name comes from a temporary Db, because `db` is null on this path.
  if (!db) engine::LogError(fmt::format("the template {} carries no {} component", path, Db().TypeName()));
  return db;
}

}  // namespace

// 9999 formats as "9999" and gains ".0"; 1.5 already has a point; 1e+20 has an exponent and is
// left alone, since appending ".0" would make it invalid.
std::string RecordFloat(float value) {
  if (!std::isfinite(value)) return "0.0";  // JSON has no such numbers; the tools never store them
  std::string s = fmt::format("{}", value);
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

// The icon is written here but is not among the fields registered for documents, so it appears in
// this text without being read back through them.
std::string EditorBullet::GetJson() const {
  JsonOut j;
  j.Begin();
  j.Key("icon").Sprite(icon);
  j.Key("name").Str(name);
  j.Key("ID").Str(ID);
  j.Key("sourceName").Str(sourceName);
  j.Key("speed").Float(speed);
  j.Key("harm").Float(harm);
  j.Key("lifetime").Float(lifetime);
  j.Key("constDistance").Bool(constDistance);
  j.Key("block").Bool(block);
  j.Key("thorugh").Bool(thorugh);
  j.Key("rebound").Bool(rebound);
  j.Key("isOpenMuchBullet").Bool(isOpenMuchBullet);
  j.Key("rebounCount").Float(rebounCount);
  j.Key("gravity").Float(gravity);
  j.Key("pathType").Enum(pathType);
  j.End();
  return j.Take();
}

std::string EditorBulletGroup::GetJson() const {
  JsonOut j;
  j.Begin();
  j.Key("mID").Str(mID);
  j.Key("mIcon").Sprite(mIcon);
  j.Key("name").Str(name);
  j.Key("mWornType").Enum(mWornType);
  j.Key("mBulletIDList").Strings(mBulletIDList);
  // The bracket follows the key without a comma, and each record's Begin supplies the commas
  // between records; an empty list comes out as [].
  j.Key("mChildAttributeList").BeginArray();
  for (const BulletGropChild& c : mChildAttributeList) {
    j.Begin();
    j.Key("num").Int(c.num);
    j.Key("delaytime").Float(c.delaytime);
    j.Key("isLockEnemy").Bool(c.isLockEnemy);
    j.Key("bulletType").Enum(c.bulletType);
    j.Key("singleDelayTime").Float(c.singleDelayTime);
    j.Key("minAngle").Float(c.minAngle);
    j.Key("maxAngle").Float(c.maxAngle);
    j.Key("bombingRadius").Float(c.bombingRadius);
    j.Key("minDistance").Float(c.minDistance);
    j.Key("bulletAngleType").Enum(c.bulletAngleType);
    j.End();
  }
  j.EndArray();
  j.End();
  return j.Take();
}

// Nests squares, then their waves, then the monster IDs of each wave. A square at 2, 3 without
// waves is written as {"xPos":2,"yPos":3,"monsterList":[]}.
std::string EditorMap::GetJson() const {
  JsonOut j;
  j.Begin();
  j.Key("name").Str(name);
  j.Key("mapID").Str(mapID);
  j.Key("mapType").Enum(mapType);
  j.Key("mapChapter").Int(mapChapter);
  j.Key("mapDifficulty").Int(mapDifficulty);
  j.Key("defaultWave").Int(defaultWave);
  j.Key("squareList").BeginArray();
  for (const SquareInfo& s : squareList) {
    j.Begin();
    j.Key("xPos").Int(s.xPos);
    j.Key("yPos").Int(s.yPos);
    j.Key("monsterList").BeginArray();
    for (const MonsterWaveListInfo& m : s.monsterList) {
      j.Begin();
      j.Key("monsterListID").Strings(m.monsterListID);
      j.Key("monsterBornType").Enum(m.monsterBornType);
      j.End();
    }
    j.EndArray();
    j.End();
  }
  j.EndArray();
  j.Key("obstracleList").Strings(obstracleList);
  j.Key("gearInfoList").BeginArray();
  for (const GearInfo& g : gearInfoList) {
    j.Begin();
    j.Key("startIndex").Int(g.startIndex);
    j.Key("endIndex").Int(g.endIndex);
    j.Key("speed").Float(g.speed);
    j.End();
  }
  j.EndArray();
  j.End();
  return j.Take();
}

// ---- the packaged resource store ----

engine::SceneObject* EditorResources::Load(const std::string& path, std::string* error) {
  engine::App& app = engine::CurrentApp("EditorResources::Load");
  ResourceCache& cache = app.Get<ResourceCache>();
  // Failures are not cached, so a path that could not be loaded is tried afresh on the next call.
  if (auto it = cache.loaded.find(path); it != cache.loaded.end() && it->second) return it->second.get();
  const std::string file = "Resources/" + path + ".json";
  engine::PackageFiles& package = app.Get<engine::Paths>().package();
  engine::Bytes bytes = package.ReadAll(file);
  if (!bytes) {
    if (error)
      *error = "the packaged resource store has no template " + path + " (" + file + " in " +
               package.root().string() + (package.error().empty() ? "" : ": " + package.error()) + ")";
    return nullptr;
  }
  try {
    // A bad document throws here, before the cache is touched; the catch below turns that into
    // null and a reason.
    engine::SceneObject* o = engine::SceneFormat::Instantiate(app, bytes->view(), Holder()->node(), file);
    cache.loaded[path] = o;
    return o;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return nullptr;
  }
}

void EditorResources::CreateProjectFolder(const std::string& relative) {
  const fs::path& project = EditorFolders::Current().projectPath;
  if (project.empty()) return;  // no project tree in this run: nothing to keep templates in
  std::error_code ec;
  // Creates missing parents too, and an existing folder is no error. A failure is logged and the
  // caller carries on.
  fs::create_directories(project / relative, ec);
  if (ec) engine::LogError("cannot create " + (project / relative).string() + ": " + ec.message());
}

// ---- EditorBulletUtil ----

bool& EditorBulletUtil::initiated() {
  // Returned as a writable reference: setting it to false makes the next Init copy the template's
  // list again.
  return Statics().initiated;
}
std::vector<engine::Ref<EditorBullet>>& EditorBulletUtil::allbulletList() {
  return Statics().all;
}

// Copies the references, not the bullets, so both lists point to the same records. The flag is set
// last, which is what leaves a failed load open to another try.
void EditorBulletUtil::Init() {
  if (initiated()) return;
  EditorBulletUtil* db = Database<EditorBulletUtil>(dbPath);
  if (!db) return;  // tried again at the next lookup
  allbulletList() = db->bulletList;
  initiated() = true;
}

// Searches in list order, skipping null references, so the first of two bullets with the same ID
// wins.
EditorBullet* EditorBulletUtil::GetScri(const std::string& ID) {
  Init();
  for (const auto& b : allbulletList())
    if (b && b->ID == ID) return b.get();
  engine::LogError("子弹id物体为空" + ID);
  return nullptr;
}

// Same search as GetScri, but a miss returns null without logging. The result is the object
// carrying the record, not a copy of it.
engine::SceneObject* EditorBulletUtil::GetPrefab(const std::string& ID) {
  Init();
  for (const auto& b : allbulletList())
    if (b && b->ID == ID) return b->gameObject();
  return nullptr;
}

// Bypasses the copied list. An unavailable database and an empty one both give an empty list; only
// the log tells them apart.
std::vector<engine::Ref<EditorBullet>> EditorBulletUtil::Load() {
  EditorBulletUtil* db = Database<EditorBulletUtil>(dbPath);
  return db ? db->bulletList : std::vector<engine::Ref<EditorBullet>>{};
}

// Replaces the list on the template in memory only. The copy made by Init is not refreshed, and
// without a database the given list is dropped.
void EditorBulletUtil::SetDB(std::vector<engine::Ref<EditorBullet>> list) {
  if (EditorBulletUtil* db = Database<EditorBulletUtil>(dbPath)) db->bulletList = std::move(list);
}

// The folder belongs to the project tree while the template is read from the package, so the load
// does not depend on the folder having been created.
EditorBulletUtil* EditorBulletUtil::LoadBullet() {
  EditorResources::CreateProjectFolder(filePath);
  return Database<EditorBulletUtil>(dbPath);
}

EditorBulletUtil* EditorBulletUtil::updateBullet() {
  return Database<EditorBulletUtil>(dbPath);
}

// ---- EditorBulletGroupUtil ----

bool& EditorBulletGroupUtil::initiated() {
  return Statics().groupInitiated;
}
std::vector<engine::Ref<EditorBulletGroup>>& EditorBulletGroupUtil::allbulletList() {
  return Statics().allGroups;
}

// Has its own flag and list, so bullets and groups initialize independently of each other.
void EditorBulletGroupUtil::Init() {
  if (initiated()) return;
  EditorBulletGroupUtil* db = Database<EditorBulletGroupUtil>(dbPath);
  if (!db) return;
  allbulletList() = db->bulletGroupList;
  initiated() = true;
}

// Unlike the bullet version, a miss here is logged before null is returned.
engine::SceneObject* EditorBulletGroupUtil::GetPrefab(const std::string& ID) {
  Init();
  for (const auto& g : allbulletList())
    if (g && g->mID == ID) return g->gameObject();
  engine::LogError("对应子弹预设为空");
  return nullptr;
}

std::vector<engine::Ref<EditorBulletGroup>> EditorBulletGroupUtil::Load() {
  EditorBulletGroupUtil* db = Database<EditorBulletGroupUtil>(dbPath);
  return db ? db->bulletGroupList : std::vector<engine::Ref<EditorBulletGroup>>{};
}

// As with bullets, this changes the loaded template and leaves the copy made by Init alone.
void EditorBulletGroupUtil::SetDB(std::vector<engine::Ref<EditorBulletGroup>> list) {
  if (EditorBulletGroupUtil* db = Database<EditorBulletGroupUtil>(dbPath))
    db->bulletGroupList = std::move(list);
}

EditorBulletGroupUtil* EditorBulletGroupUtil::LoadBulletGroup() {
  EditorResources::CreateProjectFolder(filePath);
  return Database<EditorBulletGroupUtil>(dbPath);
}

EditorBulletGroupUtil* EditorBulletGroupUtil::updateBullet() {
  return Database<EditorBulletGroupUtil>(dbPath);
}

// ---- scene documents ----

void RegisterLevelDataComponents(engine::ComponentRegistry& registry) {
  // CopyAlso carries the icon across when a component is copied, because it is not a registered
  // field; the copy shares the same sprite.
  registry.Register<EditorBullet>("EditorBullet")
      .Field("name", &EditorBullet::name)
      .Field("ID", &EditorBullet::ID)
      .Field("sourceName", &EditorBullet::sourceName)
      .Field("speed", &EditorBullet::speed)
      .Field("harm", &EditorBullet::harm)
      .Field("lifetime", &EditorBullet::lifetime)
      .Field("constDistance", &EditorBullet::constDistance)
      .Field("block", &EditorBullet::block)
      .Field("thorugh", &EditorBullet::thorugh)
      .Field("rebound", &EditorBullet::rebound)
      .Field("isOpenMuchBullet", &EditorBullet::isOpenMuchBullet)
      .Field("rebounCount", &EditorBullet::rebounCount)
      .Field("gravity", &EditorBullet::gravity)
      .Field("pathType", &EditorBullet::pathType)
      .CopyAlso<EditorBullet>([](EditorBullet& d, const EditorBullet& s) { d.icon = s.icon; });
  // The elements of mChildAttributeList are read by the BulletGropChild codec above, which has its
  // own member table to extend.
  registry.Register<EditorBulletGroup>("EditorBulletGroup")
      .Field("mID", &EditorBulletGroup::mID)
      .Field("name", &EditorBulletGroup::name)
      .Field("mWornType", &EditorBulletGroup::mWornType)
      .Field("mBulletIDList", &EditorBulletGroup::mBulletIDList)
      .Field("mChildAttributeList", &EditorBulletGroup::mChildAttributeList)
      .CopyAlso<EditorBulletGroup>(
          [](EditorBulletGroup& d, const EditorBulletGroup& s) { d.mIcon = s.mIcon; });
  // Needs no CopyAlso, since every data member of the map is a registered field.
  registry.Register<EditorMap>("EditorMap")
      .Field("name", &EditorMap::name)
      .Field("mapID", &EditorMap::mapID)
      .Field("mapType", &EditorMap::mapType)
      .Field("mapChapter", &EditorMap::mapChapter)
      .Field("mapDifficulty", &EditorMap::mapDifficulty)
      .Field("defaultWave", &EditorMap::defaultWave)
      .Field("squareList", &EditorMap::squareList)
      .Field("obstracleList", &EditorMap::obstracleList)
      .Field("gearInfoList", &EditorMap::gearInfoList);
  registry.Register<EditorBulletUtil>("EditorBulletUtil").Field("bulletList", &EditorBulletUtil::bulletList);
  registry.Register<EditorBulletGroupUtil>("EditorBulletGroupUtil")
      .Field("bulletGroupList", &EditorBulletGroupUtil::bulletGroupList);
}

}  // namespace shoal
