#pragma once
// Path-editing scenes built from documents, the editors' components registered, a data folder with
// the two export folders.
#include <fmt/format.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "editors/EditorComponents.h"
#include "editors/PathEditor.h"
#include "engine/scene/SceneFormat.h"
#include "engine/scene/SceneFormatRegistry.h"
#include "tests/support/AppFixture.h"

namespace shoal::test {

struct TestPath {
  std::string name;
  std::vector<std::array<float, 3>> points;
  bool boss = false;
};

// A path-editing scene document: "Paths" (the exporter) with one child per path, each with its
// waypoints as children "0", "1", ... referenced in order by wayPointList.
inline std::string PathSceneJson(const std::vector<TestPath>& paths, bool withTimes = false) {
  std::string children;
  for (size_t i = 0; i < paths.size(); ++i) {
    const TestPath& p = paths[i];
    std::string points, refs;
    for (size_t k = 0; k < p.points.size(); ++k) {
      if (k) points += ",", refs += ",";
      std::string comps =
          withTimes
              ? fmt::format(R"(,"components":[{{"type":"PathEditorPoint","fields":{{"Arrivetime":{}}}}}])",
                            k * 0.5)
              : "";
      points += fmt::format(R"({{"name":"{}","position":[{},{},{}]{}}})", k, p.points[k][0], p.points[k][1],
                            p.points[k][2], comps);
      // Two siblings may share a name: the reference goes through the child's index-free path, so
      // tests with duplicate path names give each path its own parent path below.
      refs += fmt::format(R"({{"ref":"Paths/{}/{}"}})", p.name, k);
    }
    if (i) children += ",";
    children += fmt::format(
        R"({{"name":"{}","components":[{{"type":"PathEdiorInfo","fields":{{"bossAbout":{},"wayPointList":[{}]}}}}],"children":[{}]}})",
        p.name, p.boss ? "true" : "false", refs, points);
  }
  return fmt::format(
      R"({{"objects":[{{"name":"Paths","components":[{{"type":"PathAllJsonExport"}}],"children":[{}]}}]}})",
      children);
}

class EditorTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    engine::App::Scope scope(*app);
    RegisterEditorComponents(app->Get<engine::ComponentRegistry>());
    dataPath = tmp.path() / "Assets";
    std::filesystem::create_directories(dataPath / "PathJson");
    std::filesystem::create_directories(dataPath / "Lua" / "Data");
    EditorFolders::Current().dataPath = dataPath;
  }
  std::vector<engine::SceneObject*> Load(const std::string& json) {
    return engine::SceneFormat::LoadScene(*app, json, "paths.scene.json");
  }
  PathAllJsonExport* Exporter() {
    engine::SceneObject* o = engine::SceneObject::Find("Paths");
    return o ? o->GetComponent<PathAllJsonExport>() : nullptr;
  }
  PathEdiorInfo* Path(const std::string& name) {
    engine::SceneObject* o = engine::SceneObject::Find("Paths/" + name);
    return o ? o->GetComponent<PathEdiorInfo>() : nullptr;
  }
  std::filesystem::path dataPath;
};

}  // namespace shoal::test
