// The fish-path records and their three exports, byte for byte where the game's data tools compare.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cmath>
#include <limits>

#include "editors/PathData.h"
#include "editors/PathEditor.h"
#include "engine/io/File.h"
#include "engine/render/Gizmos.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "lua/LuaEnv.h"
#include "lua/modules/RapidJson.h"
#include "tests/support/EditorFixture.h"

namespace shoal::test {
namespace {

namespace fs = std::filesystem;

// Checks how waypoints become timed path records and how these are written as one JSON file for
// all paths, a Lua module and one JSON file per path. Two writers are involved: the general one
// for the all-paths file, with its own number format, and the record one for the per-path files
// and the strings inside the Lua module. Later tests cover refusal and replacement of existing
// files, failures that must leave the disk untouched, and a batch that collects exports and writes
// them together. The last test reads the lines and spheres drawn for the same paths. Scene tests
// call Load first, because Path and Exporter look into the loaded scene.
TEST(PathNumbers, GeneralWriterFormat) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {1.5, "1.5"},
      {2, "2.0"},
      {0, "0.0"},
      {-2.5, "-2.5"},
      {10, "10.0"},
      {1e-05, "1E-05"},
      {0.0001, "0.0001"},
      {1.5e-7, "1.5E-07"},
      {1e15, "1E+15"},
      {123456789012345, "123456789012345.0"},
      {static_cast<double>(0.1f), "0.100000001490116"},
      {1.0 / 3, "0.333333333333333"},
      {1e300, "1E+300"},
  };
  // The table fixes 15 significant digits, an exponent of at least two digits below 0.0001 and
  // from 1e15 up, and a ".0" on whole numbers. So 123456789012345 is still written out, while 1e15
  // becomes 1E+15.
  for (const Case& c : cases) EXPECT_EQ(GeneralNumber(c.value), c.text) << c.value;
}

TEST(PathNumbers, PathIdsParseAsDecimal32BitIntegers) {
  EXPECT_EQ(ParsePathId("101"), 101);
  // Blanks around the number are accepted, but blanks inside it are not, as "1 2" below shows.
  EXPECT_EQ(ParsePathId(" -7 "), -7);
  EXPECT_EQ(ParsePathId("+2147483647"), 2147483647);
  EXPECT_EQ(ParsePathId("-2147483648"), std::numeric_limits<int32_t>::min());
  for (const char* bad : {"", "abc", "10a", "1.5", "0x10", "-", "1 2"})
    EXPECT_THROW(ParsePathId(bad), std::invalid_argument) << bad;
  // Well-formed but one above the 32-bit maximum, which is a different error from malformed text.
  // The next value does not even fit 64 bits and must not wrap round into a valid ID.
  EXPECT_THROW(ParsePathId("2147483648"), std::out_of_range);
  EXPECT_THROW(ParsePathId("99999999999999999999"), std::out_of_range);
}

TEST(PathNumbers, NonFiniteNumbersAreRefused) {
  PathData d;
  // JSON has no notation for NaN, so a single bad coordinate makes both writers throw.
  d.wayPos.push_back({std::nan(""), 0, 0});
  EXPECT_THROW(ToRecordJson(d), PathJsonError);
  ExportAllPathJsonMap m;
  m.Put("1", d);
  EXPECT_THROW(ToGeneralJson(m), PathJsonError);
}

using PathExport = EditorTest;

TEST_F(PathExport, ConvertsTimesInSinglePrecision) {
  Load(PathSceneJson({{"101", {{0, 0, 0}, {3, 4, 0}, {3, 4, 1}}, true}, {"7", {{1.25f, 2, 3}}}}));
  PathData d = Path("101")->GetPathObject();
  EXPECT_EQ(d.pathID, 101);
  EXPECT_EQ(Path("101")->pathID, "101");
  // Each time is twice the distance from the waypoint before: 2 * 5 = 10 for the 3-4-5 step, then
  // 2 * 1 = 2, which makes the total 12. The first waypoint has none before it and gets 0.
  ASSERT_EQ(d.pointInfo.size(), 3u);
  EXPECT_EQ(d.pointInfo[0].Arrivetime, 0);
  EXPECT_EQ(d.pointInfo[1].Arrivetime, 10);
  EXPECT_EQ(d.pointInfo[2].Arrivetime, 2);
  EXPECT_EQ(d.totalTime, 12);
  EXPECT_TRUE(d.aboutBoss);
  // A static value holding the ID of the path converted last; it becomes 7 once the other path has
  // been converted below.
  EXPECT_EQ(PathEdiorInfo::_pathID(), 101);
  EXPECT_EQ(
      Path("101")->GetPathJson(),
      R"({"pathID":101,"pointInfo":[{"Arrivetime":0.0},{"Arrivetime":10.0},{"Arrivetime":2.0}],)"
      R"("totalTime":12.0,"aboutBoss":true,"wayPos":[{"x":0.0,"y":0.0,"z":0.0},{"x":3.0,"y":4.0,"z":0.0},)"
      R"({"x":3.0,"y":4.0,"z":1.0}]})");

  // One waypoint: one time of 0, total 0.
  EXPECT_EQ(Path("7")->GetPathJson(),
            R"({"pathID":7,"pointInfo":[{"Arrivetime":0.0}],"totalTime":0.0,"aboutBoss":false,)"
            R"("wayPos":[{"x":1.25,"y":2.0,"z":3.0}]})");
  EXPECT_EQ(PathEdiorInfo::_pathID(), 7);

  // A time between waypoints that are no exact float apart is the float distance, doubled, widened.
  engine::Node* second = Path("101")->wayPointList[1].get();
  // Moving the node is enough, because the conversion reads the positions anew on each call.
  second->SetLocalPosition({0.1f, 0.2f, 0.3f});
  // Float operands keep the expected value in single precision. Computed in double it could differ
  // in the last digits, and the comparison below is exact.
  float dist = std::sqrt(0.1f * 0.1f + 0.2f * 0.2f + 0.3f * 0.3f);
  EXPECT_EQ(Path("101")->GetPathObject().pointInfo[1].Arrivetime,
            static_cast<double>(std::fabs(2.0f * dist)));
  // Rounds down to one decimal: 25.7 becomes 25, giving 2.5. Below zero it goes away from zero, so
  // -25.1 becomes -26, giving -2.6.
  EXPECT_FLOAT_EQ(PathEdiorInfo::floor(2.57f), 2.5f);
  EXPECT_FLOAT_EQ(PathEdiorInfo::floor(-2.51f), -2.6f);
}

TEST_F(PathExport, AllPathsFileUsesTheGeneralWriter) {
  // Path 101 stands before 5 and stays there in the file: scene order counts, not numeric order.
  Load(PathSceneJson({{"101", {{0, 0, 0}, {0.75f, 0, 0}}}, {"5", {{1e-05f, 2, -3}}}}));
  Exporter()->ExportAllJsonData();
  std::string text = ReadFile(dataPath / "PathJson" / "allJson.json");
  // The last x was 1e-05 as a float. Widened to double it is slightly smaller, and 15 digits make
  // that visible.
  std::string json =
      R"({"allJsonMap":{"101":{"pathID":101,"pointInfo":[{"Arrivetime":0.0},{"Arrivetime":1.5}],"totalTime":1.5,)"
      R"("aboutBoss":false,"wayPos":[{"x":0.0,"y":0.0,"z":0.0},{"x":0.75,"y":0.0,"z":0.0}]},)"
      R"("5":{"pathID":5,"pointInfo":[{"Arrivetime":0.0}],"totalTime":0.0,"aboutBoss":false,)"
      R"("wayPos":[{"x":9.99999974737875E-06,"y":2.0,"z":-3.0}]}}})";
  EXPECT_EQ(text, json + "\n");
  // The log line carries the whole JSON, without the line break that ends the file.
  EXPECT_EQ(log->Count("所有关卡数据导出成功2  " + json), 1u);

  // Exported again over the old file: the same text behind a byte-order mark, no final line break.
  Exporter()->ExportAllJsonData();
  EXPECT_EQ(ReadFile(dataPath / "PathJson" / "allJson.json"), "\xEF\xBB\xBF" + json);
}

TEST_F(PathExport, TwoPathsWithOneName) {
  Load(PathSceneJson({{"101", {{0, 0, 0}}}, {"9", {{5, 5, 5}}}, {"101", {{1, 0, 0}, {1, 3, 0}}}}));
  // The document's references name the first "101"; the second path gets its own waypoints.
  engine::Node* root = Exporter()->node();
  // Taken by index, because a look-up by name would return the first 101.
  engine::SceneObject* second = root->children()[2]->gameObject();
  PathEdiorInfo* info = second->GetComponent<PathEdiorInfo>();
  info->wayPointList.clear();
  for (engine::Node* c : second->node()->children()) info->wayPointList.emplace_back(c);

  std::string all = Exporter()->AllJsonText();
  rapidjson::Document doc;
  doc.Parse(all.c_str());
  ASSERT_FALSE(doc.HasParseError());
  const auto& map = doc["allJsonMap"];
  // Three paths give two members, since the map is keyed by ID and a repeated ID overwrites the
  // earlier entry.
  ASSERT_EQ(map.MemberCount(), 2u);
  EXPECT_STREQ(map.MemberBegin()->name.GetString(), "101");
  // The second 101 runs 3 units, so its total is 2 * 3 = 6; the first has a single waypoint and a
  // total of 0.
  EXPECT_EQ(map["101"]["totalTime"].GetDouble(), 6.0);  // the second one's data, first place
  EXPECT_STREQ((map.MemberBegin() + 1)->name.GetString(), "9");

  std::string lua = Exporter()->LuaText();
  // Both searches must hit the same position, which proves that the first 101 line holds the first
  // path with its single time of 0.
  EXPECT_EQ(
      lua.find(
          "self.datas[101]={ID=101,path=\"{\\\"pathID\\\":101,\\\"pointInfo\\\":[{\\\"Arrivetime\\\":0.0}]"),
      lua.find("self.datas[101]"));
  // The Lua text keeps both assignments in scene order, with 9 between them. When the module runs,
  // the later one wins, so both exports end up with the same data for 101.
  size_t first = lua.find("self.datas[101]"), last = lua.rfind("self.datas[101]");
  EXPECT_NE(first, last);
  EXPECT_LT(lua.find("self.datas[9]"), last);
}

TEST_F(PathExport, LuaModuleLineByLineAndLoadedByTheShellsLua) {
  Load(PathSceneJson({{"101", {{0, 0, 0}, {3, 4, 0}, {3, 4, 1}}}, {"-3", {{0.1f, -0.5f, 2}}}}));
  Exporter()->ExportLuaData();
  std::string text = ReadFile(dataPath / "Lua" / "Data" / "Paths.lua");
  std::string json101 = Path("101")->GetPathJson(), json3 = Path("-3")->GetPathJson();
  // Quotes are the only characters escaped here, because these records contain no backslashes or
  // line breaks.
  auto quoted = [](std::string s) {
    std::string out;
    for (char c : s) out += c == '"' ? std::string("\\\"") : std::string(1, c);
    return out;
  };
  EXPECT_EQ(text,
            "Paths = { }\nfunction Paths:getData(key)\nif self.datas == nil then\nreturn nil\nend\n"
            "return self.datas[key]\nend\nfunction Paths:init()\nself.datas = {}\n"
            "self.datas[101]={ID=101,path=\"" +
                quoted(json101) +
                "\"}\n"
                "self.datas[-3]={ID=-3,path=\"" +
                quoted(json3) +
                "\"}\n"
                "end\nPaths:init()\n\n");

  lua::LuaEnv env;
  lua::AddRapidJson(env);
  env.DoString(text, "Paths");
  // The r_ names are left global on purpose so that GetGlobal can read them afterwards. Lua counts
  // from 1, so pointInfo[2] is the second waypoint.
  env.DoString(R"(
    local json = require 'rapidjson'
    local e = Paths:getData(101)
    local p = json.decode(e.path)
    r_id, r_total, r_t2, r_z = e.ID, p.totalTime, p.pointInfo[2].Arrivetime, p.wayPos[3].z
    local q = json.decode(Paths:getData(-3).path)
    r_x, r_y = q.wayPos[1].x, q.wayPos[1].y
  )",
               "check");
  EXPECT_EQ(env.GetGlobal<double>("r_id"), 101);
  EXPECT_EQ(env.GetGlobal<double>("r_total"), 12);
  EXPECT_EQ(env.GetGlobal<double>("r_t2"), 10);
  EXPECT_EQ(env.GetGlobal<double>("r_z"), 1);
  // The record text must hold enough digits to give back the widened float exactly; the double 0.1
  // would not compare equal.
  EXPECT_EQ(env.GetGlobal<double>("r_x"), static_cast<double>(0.1f));
  EXPECT_EQ(env.GetGlobal<double>("r_y"), -0.5);
}

TEST_F(PathExport, PerPathFileCreatedRefusedReplaced) {
  Load(PathSceneJson({{"101", {{0, 0, 0}, {3, 4, 0}}}}));
  const fs::path file = dataPath / "PathJson" / "101.json";
  PathData d = Path("101")->GetPathObject();
  std::string json = ToRecordJson(d);
  // The flag says whether an existing file may be overwritten. With no file there it makes no
  // difference, and the result is Created.
  EXPECT_EQ(PathExportJson::Instance()->ExportJson(d, false), PathExportJson::Result::Created);
  EXPECT_EQ(ReadFile(file), json + "\n");
  EXPECT_EQ(log->Count("101路径导出成功"), 1u);

  // Refused: the file stays byte for byte, the log says why.
  WriteFile(file, "designer's own \xEF\xBB\xBF bytes\r\n");
  EXPECT_EQ(PathExportJson::Instance()->ExportJson(d, false), PathExportJson::Result::Refused);
  EXPECT_EQ(ReadFile(file), "designer's own \xEF\xBB\xBF bytes\r\n");
  ASSERT_FALSE(log->Lines().empty());
  EXPECT_EQ(log->Lines().back().level, engine::LogLevel::Error);
  EXPECT_EQ(log->Lines().back().text, "数据已存在，请使用确定是否要替换");

  EXPECT_EQ(PathExportJson::Instance()->ExportJson(d, true), PathExportJson::Result::Replaced);
  EXPECT_EQ(ReadFile(file), "\xEF\xBB\xBF" + json);
  EXPECT_EQ(log->Count("101路径替换成功"), 1u);
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dataPath / "PathJson"), fs::directory_iterator()), 1);
}

TEST_F(PathExport, FailuresWriteNothing) {
  Load(PathSceneJson({{"101", {{0, 0, 0}}}, {"oops", {{1, 1, 1}}}}));
  WriteFile(dataPath / "PathJson" / "allJson.json", "old");
  // The ID "oops" cannot be parsed. The whole text has to be built before the target is opened, or
  // the old file would already be lost at this point.
  EXPECT_THROW(Exporter()->ExportAllJsonData(), std::invalid_argument);
  EXPECT_THROW(Exporter()->ExportLuaData(), std::invalid_argument);
  EXPECT_EQ(ReadFile(dataPath / "PathJson" / "allJson.json"), "old");
  EXPECT_FALSE(fs::exists(dataPath / "Lua" / "Data" / "Paths.lua"));

  // A child without a path component.
  engine::SceneObject::Find("Paths/oops")->SetName("102");
  auto* stray = app->scene().CreateObject("stray");
  stray->node()->SetParent(Exporter()->node());
  EXPECT_THROW(Exporter()->ExportLuaData(), PathExportError);

  // A missing folder names itself; nothing is made.
  stray->node()->SetParent(nullptr);
  fs::remove_all(dataPath / "Lua");
  try {
    Exporter()->ExportLuaData();
    FAIL() << "no error";
  } catch (const PathExportError& e) {
    EXPECT_NE(std::string(e.what()).find("Lua/Data"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(fs::exists(dataPath / "Lua"));
}

TEST_F(PathExport, BatchWritesAllOrNothing) {
  Load(PathSceneJson({{"101", {{0, 0, 0}, {3, 4, 0}}}, {"7", {{1, 2, 3}}}}));
  // An existing 7.json lets one path go through both refusal and replacement, while 101 is new.
  WriteFile(dataPath / "PathJson" / "7.json", "old");
  {
    PathExportBatch batch;
    batch.AddAllJson(*Exporter());
    batch.AddLua(*Exporter());
    EXPECT_EQ(batch.AddPath(Path("101")->GetPathObject(), false), PathExportJson::Result::Created);
    // A refusal does not spoil the batch: the same path can be added again with replacement
    // allowed. The result is known when the path is added, before anything is written.
    EXPECT_EQ(batch.AddPath(Path("7")->GetPathObject(), false), PathExportJson::Result::Refused);
    EXPECT_EQ(batch.AddPath(Path("7")->GetPathObject(), true), PathExportJson::Result::Replaced);
    EXPECT_EQ(log->Count("101路径导出成功"), 0u);  // logged once written
    batch.Write();
  }
  EXPECT_EQ(log->Count("101路径导出成功"), 1u);
  EXPECT_EQ(log->Count("7路径替换成功"), 1u);
  // The same bytes as the single exports give.
  EXPECT_EQ(ReadFile(dataPath / "PathJson" / "101.json"), Path("101")->GetPathJson() + "\n");
  EXPECT_EQ(ReadFile(dataPath / "PathJson" / "7.json"), "\xEF\xBB\xBF" + Path("7")->GetPathJson());
  EXPECT_EQ(ReadFile(dataPath / "Lua" / "Data" / "Paths.lua"), Exporter()->LuaText() + "\n");
  for (const auto& entry : fs::directory_iterator(dataPath / "PathJson"))
    EXPECT_FALSE(engine::IsInterruptedWriteName(entry.path().filename().string())) << entry.path();

  // Both folders missing: both named, nothing written anywhere.
  fs::remove_all(dataPath / "PathJson");
  fs::remove_all(dataPath / "Lua");
  fs::create_directories(dataPath / "Other");
  PathExportBatch batch;
  batch.AddAllJson(*Exporter());
  batch.AddLua(*Exporter());
  batch.AddPath(Path("101")->GetPathObject(), true);
  try {
    batch.Write();
    FAIL() << "no error";
  } catch (const PathExportError& e) {
    std::string what = e.what();
    // PathJson is needed by two of the three exports but is named once. Both missing folders
    // appear in a single error instead of one per attempt.
    EXPECT_NE(what.find("the folders " + (dataPath / "PathJson").string() + ", " +
                        (dataPath / "Lua" / "Data").string() + " do not exist"),
              std::string::npos)
        << what;
  }
  EXPECT_FALSE(fs::exists(dataPath / "PathJson"));
  EXPECT_FALSE(fs::exists(dataPath / "Lua"));
}

TEST_F(PathExport, EditorDrawingThroughTheGizmos) {
  Load(PathSceneJson({{"101", {{0, 0, 0}, {3, 4, 0}, {3, 4, 1}}}, {"1", {{1, 1, 1}}}}));
  engine::GizmoRecorder& gizmos = app->Get<engine::GizmoRecorder>();
  app->Step();  // a repaint: every path draws; one waypoint draws nothing
  EXPECT_EQ(log->Count("draw"), 2u);
  const auto& drawn = gizmos.lastFrame();
  // Three waypoints give two connecting lines and three spheres; the path with one waypoint adds
  // nothing.
  ASSERT_EQ(drawn.size(), 5u);
  using K = engine::GizmoCommand;
  // The lines come first and the spheres after them, so index 2 is the first waypoint's sphere.
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(drawn[i].kind, i < 2 ? K::Line : K::WireSphere) << i;
    EXPECT_EQ(drawn[i].color.r, 1);
    EXPECT_EQ(drawn[i].color.g, 0);
  }
  EXPECT_EQ(drawn[1].a, engine::Vector3(3, 4, 0));
  EXPECT_EQ(drawn[1].b, engine::Vector3(3, 4, 1));
  EXPECT_EQ(drawn[4].a, engine::Vector3(3, 4, 1));
  EXPECT_FLOAT_EQ(drawn[2].radius, 0.2f);

  // The exporter's switch hides every path, the path's own switch just that one. Both must be on
  // for a path to show.
  Exporter()->showAllLine = false;
  app->Step();
  EXPECT_TRUE(gizmos.lastFrame().empty());
  Exporter()->showAllLine = true;
  Path("101")->showLine = false;
  app->Step();
  EXPECT_TRUE(gizmos.lastFrame().empty());
  // Two paths over three frames: the line is logged even when drawing is switched off.
  EXPECT_EQ(log->Count("draw"), 6u);
}

}  // namespace
}  // namespace shoal::test
