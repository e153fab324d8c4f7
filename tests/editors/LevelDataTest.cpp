// Bullet, bullet-group and map records: their JSON, and the two databases' look-ups by ID.
#include <gtest/gtest.h>

#include "editors/LevelData.h"
#include "engine/assets/Sprite.h"
#include "engine/scene/SceneFormat.h"
#include "engine/scene/SceneObject.h"
#include "tests/support/EditorFixture.h"

namespace shoal::test {
namespace {

using LevelData = EditorTest;

// Builds bullets, groups and maps from scene JSON and compares their GetJson text character by
// character, so member order and number format count as much as the values. The database tests
// write template files into the temporary package folder and look records up by ID. A look-up
// loads the list on first use and then answers from a cache, while Load reads the store again. The
// files must therefore exist before the first look-up that is meant to succeed.
TEST_F(LevelData, DefaultsAndBulletJson) {
  EditorBullet fresh;
  EXPECT_EQ(fresh.lifetime, 9999);
  EXPECT_EQ(fresh.sourceName, "");
  // The one child default here that is not zero; the empty child record in the group test relies
  // on it.
  EXPECT_EQ(BulletGropChild().num, 1);
  // Floats keep a decimal point even when whole (9999.0), while pathType is written as a plain
  // integer. An unset icon becomes instance ID 0. The keys are compared as spelled, thorugh and
  // rebounCount included.
  EXPECT_EQ(
      fresh.GetJson(),
      R"({"icon":{"instanceID":0},"name":"","ID":"","sourceName":"","speed":0.0,"harm":0.0,"lifetime":9999.0,)"
      R"("constDistance":false,"block":false,"thorugh":false,"rebound":false,"isOpenMuchBullet":false,)"
      R"("rebounCount":0.0,"gravity":0.0,"pathType":0})");

  // The object is called bullet_3 but the component has a name field of its own, and the JSON
  // takes the field. The quotes inside it must come out escaped again.
  engine::SceneObject* o = engine::SceneFormat::Instantiate(*app, R"({"objects":[{"name":"bullet_3",
    "components":[{"type":"EditorBullet","fields":{"name":"火球 \"big\"","ID":"3","sourceName":"fire","speed":12.5,
      "harm":0.1,"lifetime":3,"rebound":true,"rebounCount":2,"gravity":-9.8,"pathType":4}}]}]})");
  EditorBullet* b = o->GetComponent<EditorBullet>();
  b->icon = engine::Sprite::Create(nullptr, "icon");
  // The icon's instance ID is known only at run time, so the expected text is put together around
  // it.
  EXPECT_EQ(
      b->GetJson(),
      R"({"icon":{"instanceID":)" + std::to_string(b->icon->GetInstanceID()) +
          R"(},"name":"火球 \"big\"","ID":"3","sourceName":"fire","speed":12.5,"harm":0.1,"lifetime":3.0,)"
          R"("constDistance":false,"block":false,"thorugh":false,"rebound":true,"isOpenMuchBullet":false,)"
          R"("rebounCount":2.0,"gravity":-9.8,"pathType":4})");
}

TEST_F(LevelData, GroupAndMapJson) {
  engine::SceneObject* g = engine::SceneFormat::Instantiate(*app, R"({"objects":[{"name":"bulletGroup_1",
    "components":[{"type":"EditorBulletGroup","fields":{"mID":"g1","name":"三连","mWornType":2,
      "mBulletIDList":["3","4"],
      "mChildAttributeList":[{"num":3,"delaytime":0.5,"bulletType":2,"minAngle":-30,"maxAngle":30,
                              "bulletAngleType":2},{}]}}]}]})");
  // The second child was given as an empty object and is written out in full from its defaults:
  // num 1, the rest zero or false.
  EXPECT_EQ(
      g->GetComponent<EditorBulletGroup>()->GetJson(),
      R"({"mID":"g1","mIcon":{"instanceID":0},"name":"三连","mWornType":2,"mBulletIDList":["3","4"],)"
      R"("mChildAttributeList":[{"num":3,"delaytime":0.5,"isLockEnemy":false,"bulletType":2,"singleDelayTime":0.0,)"
      R"("minAngle":-30.0,"maxAngle":30.0,"bombingRadius":0.0,"minDistance":0.0,"bulletAngleType":2},)"
      R"({"num":1,"delaytime":0.0,"isLockEnemy":false,"bulletType":0,"singleDelayTime":0.0,"minAngle":0.0,)"
      R"("maxAngle":0.0,"bombingRadius":0.0,"minDistance":0.0,"bulletAngleType":0}]})");

  engine::SceneObject* m = engine::SceneFormat::Instantiate(*app, R"({"objects":[{"name":"map_1",
    "components":[{"type":"EditorMap","fields":{"name":"第一关","mapID":"1-1","mapType":1,"mapChapter":1,
      "mapDifficulty":2,"defaultWave":3,
      "squareList":[{"xPos":1,"yPos":2,"monsterList":[{"monsterListID":["m1","m2"],"monsterBornType":1}]},
                    {"xPos":0,"yPos":0}],
      "obstracleList":["rock"],"gearInfoList":[{"startIndex":0,"endIndex":4,"speed":1.5}]}}]}]})");
  // The second square names no monsterList and still gets an empty array, so the key is present
  // for both squares.
  EXPECT_EQ(
      m->GetComponent<EditorMap>()->GetJson(),
      R"({"name":"第一关","mapID":"1-1","mapType":1,"mapChapter":1,"mapDifficulty":2,"defaultWave":3,)"
      R"("squareList":[{"xPos":1,"yPos":2,"monsterList":[{"monsterListID":["m1","m2"],"monsterBornType":1}]},)"
      R"({"xPos":0,"yPos":0,"monsterList":[]}],"obstracleList":["rock"],)"
      R"("gearInfoList":[{"startIndex":0,"endIndex":4,"speed":1.5}]})");

  // Nested records name their members exactly.
  EXPECT_THROW(
      engine::SceneFormat::Instantiate(*app, R"({"objects":[{"name":"x","components":[{"type":"EditorMap",
    "fields":{"gearInfoList":[{"startIndx":0}]}}]}]})"),
      engine::SceneFormatError);
}

TEST_F(LevelData, DatabasesLookUpByIdFromThePackagedStore) {
  // Entries a and c share ID 1 to test which of them wins. References are object paths that start
  // at the root object's name.
  WriteFile(tmp.path() / "package/Resources/Prefab/bullet/default_bullet.json",
            R"({"objects":[{"name":"default_bullet",
    "components":[{"type":"EditorBulletUtil","fields":{"bulletList":[
      {"ref":"default_bullet/a"},{"ref":"default_bullet/b"},{"ref":"default_bullet/c"}]}}],
    "children":[
      {"name":"a","components":[{"type":"EditorBullet","fields":{"ID":"1","name":"first"}}]},
      {"name":"b","components":[{"type":"EditorBullet","fields":{"ID":"2"}}]},
      {"name":"c","components":[{"type":"EditorBullet","fields":{"ID":"1","name":"second"}}]}]}]})");
  // The root is called db here, so the reference starts with db although the file has another
  // name. The file path finds the template, the object name resolves the references inside it.
  WriteFile(tmp.path() / "package/Resources/Prefab/bulletGroup/default_bulletGroup.json",
            R"({"objects":[{"name":"db",
    "components":[{"type":"EditorBulletGroupUtil","fields":{"bulletGroupList":[{"ref":"db/g"}]}}],
    "children":[{"name":"g","components":[{"type":"EditorBulletGroup","fields":{"mID":"g7"}}]}]}]})");

  EditorBulletUtil util;
  // GetScri returns the component and GetPrefab the object that carries it.
  EditorBullet* first = util.GetScri("1");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->name, "first");  // of two with one ID, the first in list order
  EXPECT_EQ(util.GetPrefab("2")->name(), "b");
  EXPECT_TRUE(EditorBulletUtil::initiated());
  EXPECT_EQ(util.GetScri("9"), nullptr);
  // The missing ID is appended to the message. GetPrefab on the same database logs nothing for a
  // miss, hence the line count taken next.
  EXPECT_EQ(log->Lines().back().text, "子弹id物体为空9");
  size_t lines = log->Lines().size();
  EXPECT_EQ(util.GetPrefab("9"), nullptr);
  EXPECT_EQ(log->Lines().size(), lines);  // silently

  // The stored list changes; the cache answers from the first look-up on.
  EditorBulletUtil::SetDB({});
  // Load sees the emptied store, while the next look-up still finds ID 2 in the cache.
  EXPECT_TRUE(EditorBulletUtil::Load().empty());
  EXPECT_NE(util.GetPrefab("2"), nullptr);
  EXPECT_EQ(EditorBulletUtil::updateBullet(), EditorBulletUtil::LoadBullet());

  EditorBulletGroupUtil groups;
  EXPECT_EQ(groups.GetPrefab("g7")->name(), "g");
  // Unlike the bullet database, this GetPrefab does log a miss.
  EXPECT_EQ(groups.GetPrefab("g8"), nullptr);
  EXPECT_EQ(log->Lines().back().text, "对应子弹预设为空");
  // The groups have their own store, so emptying the bullet list left this one alone.
  EXPECT_EQ(EditorBulletGroupUtil::Load().size(), 1u);

  // The templates never run: they sit under an inactive holder.
  EXPECT_FALSE(util.GetPrefab("1")->activeInHierarchy());
}

TEST_F(LevelData, MissingDatabaseIsLoggedAndRetried) {
  EditorBulletUtil util;
  EXPECT_EQ(util.GetPrefab("1"), nullptr);
  // A failed load must not count as initiated. Otherwise the empty result would be cached, and the
  // look-up after the file is written would still return null.
  EXPECT_FALSE(EditorBulletUtil::initiated());
  EXPECT_TRUE(log->Contains("has no template Prefab/bullet/default_bullet"));
  WriteFile(tmp.path() / "package/Resources/Prefab/bullet/default_bullet.json", R"({"objects":[{"name":"d",
    "components":[{"type":"EditorBulletUtil","fields":{"bulletList":[{"ref":"d/a"}]}}],
    "children":[{"name":"a","components":[{"type":"EditorBullet","fields":{"ID":"1"}}]}]}]})");
  EXPECT_NE(util.GetPrefab("1"), nullptr);
}

}  // namespace
}  // namespace shoal::test
