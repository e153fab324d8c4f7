#pragma once
// Bullet, bullet-group (volley) and level-map records that the designers' tools fill, their JSON form
// (fields in declaration order, enumerations as integers), and the two databases that look bullets and
// bullet groups up by ID from templates in the packaged resource store.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/scene/Component.h"

namespace engine {
class App;
class ComponentRegistry;
class SceneObject;
class Sprite;
}  // namespace engine

namespace shoal {

enum class BulletPathType : int32_t { NONE = 0, AV_LINE = 1, AC_LINE = 2, AV_CURVE = 3, AC_CURVE = 4 };
enum class BulletType : int32_t { NONE = 0, LINE = 1, PARABOLIC_LINE = 2, PARABOLIC_BOMBING = 3 };
enum class BulletAngleType : int32_t { NONE = 0, RANDOM = 1, AVERAGE = 2 };
enum class BulletWornType : int32_t { NONE = 0, LINE = 1, RANGE = 2 };
enum class MonsterBornType : int32_t { NONE = 0, AUTO = 1, MIDDLE = 2 };
enum class MapType : int32_t { RESOLUTION_1 = 0, RESOLUTION_2 = 1, RESOLUTION_3 = 2 };

// A sprite as the records hold it: set by the tools, written in JSON as {"instanceID":N} (0 for none).
using SpriteRef = std::shared_ptr<engine::Sprite>;

class EditorBullet : public engine::Component {
 public:
  const char* TypeName() const override { return "EditorBullet"; }
  bool WantsFrameCalls() const override { return false; }

  SpriteRef icon;
  std::string name;
  std::string ID;
  std::string sourceName = "";
  float speed = 0;
  float harm = 0;
  float lifetime = 9999;
  bool constDistance = false;
  bool block = false;
  bool thorugh = false;
  bool rebound = false;
  bool isOpenMuchBullet = false;
  float rebounCount = 0;
  float gravity = 0;
  BulletPathType pathType = BulletPathType::NONE;

  std::string GetJson() const;
  void SetPrefabName(const std::string& mName) { (void)mName; }  // kept for the tools; does nothing
};

struct BulletGropChild {
  int32_t num = 1;
  float delaytime = 0;
  bool isLockEnemy = false;
  BulletType bulletType = BulletType::NONE;
  float singleDelayTime = 0;
  float minAngle = 0, maxAngle = 0;
  float bombingRadius = 0;
  float minDistance = 0;
  BulletAngleType bulletAngleType = BulletAngleType::NONE;
};

class EditorBulletGroup : public engine::Component {
 public:
  const char* TypeName() const override { return "EditorBulletGroup"; }
  bool WantsFrameCalls() const override { return false; }

  std::string mID;
  SpriteRef mIcon;
  std::string name;
  BulletWornType mWornType = BulletWornType::NONE;
  std::vector<std::string> mBulletIDList;
  std::vector<BulletGropChild> mChildAttributeList;

  std::string GetJson() const;
};

struct MonsterWaveListInfo {
  std::vector<std::string> monsterListID;
  MonsterBornType monsterBornType = MonsterBornType::NONE;
};

struct SquareInfo {
  int32_t xPos = 0, yPos = 0;
  std::vector<MonsterWaveListInfo> monsterList;
};

struct GearInfo {
  int32_t startIndex = 0, endIndex = 0;
  float speed = 0;
};

// A plain record of the tools; not written as JSON by itself.
struct EditorObstracle {
  std::string ID, name, spriteName;
  SpriteRef sprite;
};

class EditorMap : public engine::Component {
 public:
  const char* TypeName() const override { return "EditorMap"; }
  bool WantsFrameCalls() const override { return false; }

  std::string name;
  std::string mapID;
  MapType mapType = MapType::RESOLUTION_1;
  int32_t mapChapter = 0;
  int32_t mapDifficulty = 0;
  int32_t defaultWave = 0;
  std::vector<SquareInfo> squareList;
  std::vector<std::string> obstracleList;
  std::vector<GearInfo> gearInfoList;

  std::string GetJson() const;
};

// A float as the records' JSON writes it: the shortest text that reads back to the same float, with
// ".0" on whole numbers (9999.0, 1.5, 0.1).
std::string RecordFloat(float value);

// Template objects of the packaged resource store: the application package's "Resources/" folder,
// one template document per path ("Prefab/bullet/default_bullet" -> Resources/Prefab/bullet/
// default_bullet.json). Loaded templates are kept, inactive, under one object that survives scene
// changes.
class EditorResources {
 public:
  // The template at `path`, loaded once; null (with the reason in `error`) when the store has none or
  // the document is bad.
  static engine::SceneObject* Load(const std::string& path, std::string* error = nullptr);
  // The project-tree folder the tools keep templates in (below EditorFolders::projectPath).
  static void CreateProjectFolder(const std::string& relative);
};

class EditorBulletUtil : public engine::Component {
 public:
  const char* TypeName() const override { return "EditorBulletUtil"; }
  bool WantsFrameCalls() const override { return false; }

  std::vector<engine::Ref<EditorBullet>> bulletList;

  static constexpr const char* apPath = "Assets/GameEditor/Resources/";
  static constexpr const char* filePath = "Assets/GameEditor/Resources/Prefab/bullet";
  static constexpr const char* dbPath = "Prefab/bullet/default_bullet";
  static constexpr const char* bulletPath = "Prefab/bullet/bullet_-1";

  static bool& initiated();
  static std::vector<engine::Ref<EditorBullet>>& allbulletList();

  static void Init();
  EditorBullet* GetScri(const std::string& ID);
  engine::SceneObject* GetPrefab(const std::string& ID);
  static std::vector<engine::Ref<EditorBullet>> Load();
  static void SetDB(std::vector<engine::Ref<EditorBullet>> list);
  static EditorBulletUtil* LoadBullet();
  static EditorBulletUtil* updateBullet();
};

class EditorBulletGroupUtil : public engine::Component {
 public:
  const char* TypeName() const override { return "EditorBulletGroupUtil"; }
  bool WantsFrameCalls() const override { return false; }

  std::vector<engine::Ref<EditorBulletGroup>> bulletGroupList;

  static constexpr const char* apPath = "Assets/GameEditor/Resources/";
  static constexpr const char* filePath = "Assets/GameEditor/Resources/Prefab/bulletGroup";
  static constexpr const char* dbPath = "Prefab/bulletGroup/default_bulletGroup";
  static constexpr const char* bulletPath = "Prefab/bulletGroup/bulletGroup_-1";

  static bool& initiated();
  static std::vector<engine::Ref<EditorBulletGroup>>& allbulletList();

  static void Init();
  engine::SceneObject* GetPrefab(const std::string& ID);
  static std::vector<engine::Ref<EditorBulletGroup>> Load();
  static void SetDB(std::vector<engine::Ref<EditorBulletGroup>> list);
  static EditorBulletGroupUtil* LoadBulletGroup();
  static EditorBulletGroupUtil* updateBullet();
};

void RegisterLevelDataComponents(engine::ComponentRegistry& registry);

}  // namespace shoal
