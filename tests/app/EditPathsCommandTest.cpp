// `shoal edit-paths` on scripted input, as a real process: every edit is checked in the document it
// saves. The default view makes screen positions exact: the window is 1300x800, the view the
// 1000x800 left of the panel, and the fixture's waypoints (x 0..8, y -2..4) fit at 100 pixels a unit
// around (4, 1), so world (x, y) is screen (500 + 100 (x - 4), 400 + 100 (y - 1)).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "editors/PathDocument.h"
#include "engine/assets/Texture2D.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace shoal::test {
namespace {

namespace fs = std::filesystem;

// Formatted as a designer left it, with an object the editor does not know (the viewer).
constexpr const char* kScene = R"({
 "version": 1,
 "name": "Fixture",
 "objects": [
  {"name": "Paths", "components": [{"type": "PathAllJsonExport", "fields": {"showAllLine": true}}], "children": [
   {"name": "1", "components": [{"type": "PathEdiorInfo", "fields": {"wayPointList": [{"ref": "Paths/1/a"}, {"ref": "Paths/1/b"}, {"ref": "Paths/1/c"}]}}],
    "children": [
     {"name": "a", "position": [0, 0, 0], "components": [{"type": "PathEditorPoint", "fields": {"Arrivetime": 0}}]},
     {"name": "b", "position": [4, 3, 0], "components": [{"type": "PathEditorPoint", "fields": {"Arrivetime": 2}}]},
     {"name": "c", "position": [8, 0, 0], "components": [{"type": "PathEditorPoint", "fields": {"Arrivetime": 2}}]}
    ]},
   {"name": "2", "components": [{"type": "PathEdiorInfo", "fields": {"bossAbout": true, "wayPointList": [{"ref": "Paths/2/a"}, {"ref": "Paths/2/b"}]}}],
    "children": [
     {"name": "a", "position": [0, -2, 0]},
     {"name": "b", "position": [8, 4, 0]}
    ]}
  ]},
  {"name": "Viewer", "layer": 3, "components": [{"type": "PathShowEditor", "fields": {"info": {"ref": "Paths/1"}}}]}
 ]
}
)";

using Points = std::vector<std::array<float, 2>>;

// Gives each test its own temporary folder with a new copy of kScene, so an edit saved by one test
// cannot reach another. Tests drive the editor only through its command line and judge it by exit
// code, output and the files it leaves.
class EditPathsCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(tmp / "scratch");
    WriteFile(scene, kScene);
  }
  // Puts the program, the command and the scene ahead of the caller's options. The process works
  // in the scratch folder, apart from the scene file, and has ended by the time this returns, so
  // the file can be read at once.
  ProcessResult Edit(std::vector<std::string> args) {
    args.insert(args.begin(), {SHOAL_EXE, "edit-paths", scene.string(), "--headless"});
    return RunProcess(args, tmp / "scratch");
  }
  // Reads the file back through the editor's own parser, for checks on waypoints where the exact
  // text does not matter.
  PathModel Saved() { return PathDocument::Parse(ReadFile(scene), "saved").loaded(); }
  // Drops z and keeps the order of the waypoints, so comparing two results also checks where a
  // point was inserted.
  static Points Of(const EditPath& p) {
    Points out;
    for (const EditPoint& w : p.points) out.push_back({w.world.x, w.world.y});
    return out;
  }
  TempDir tmp;
  // Declared after `tmp`, as members are initialized in declaration order and this path is built
  // from it.
  fs::path scene = tmp / "paths.scene.json";
};

// Each edit alone, then undone, then undone and redone; each saved with Ctrl+S.
TEST_F(EditPathsCommand, EditsUndoAndRedoInTheSavedDocument) {
  const Points original = {{0, 0}, {4, 3}, {8, 0}};
  // Screen positions follow from the view: the drag's end (550, 450) is x = 4 + 50/100 = 4.5 and y
  // = 1 + 50/100 = 1.5. In the same way (700, 200) is (6, -1), and (300, 450) is (2, 1.5), the
  // middle of the segment from (0, 0) to (4, 3).
  struct Case {
    const char* what;
    std::vector<std::string> input;  // between 0.1 and 0.6 s
    // Compared exactly, without a tolerance; the expected coordinates are all whole or half
    // numbers, which a float holds exactly.
    Points after;
  } cases[] = {
      {"drag b to (4.5, 1.5)", {"--drag", "500,600@0.1:550,450@0.3"}, {{0, 0}, {4.5f, 1.5f}, {8, 0}}},
      {"append (6, -1) after selecting c",
       {"--drag", "900,300@0.1:900,300@0.15", "--drag", "700,200@0.3:700,200@0.35"},
       {{0, 0}, {4, 3}, {8, 0}, {6, -1}}},
      {"shift+click the first segment at (2, 1.5)", {"--drag", "shift+300,450@0.1:300,450@0.15"},
       {{0, 0}, {2, 1.5f}, {4, 3}, {8, 0}}},
      {"delete b", {"--drag", "500,600@0.1:500,600@0.15", "--key", "delete@0.3"}, {{0, 0}, {8, 0}}},
  };
  for (const Case& c : cases) {
    // Variant 0 saves the edit, 1 undoes it before saving, 2 undoes and redoes it. The keys come
    // at 0.7, 0.8 and 1 s, after the last input of every case, so the save sees the final state.
    for (int variant = 0; variant < 3; ++variant) {
      // The previous variant may have saved an edited scene, so each run starts again from the
      // fixture's text.
      WriteFile(scene, kScene);
      std::vector<std::string> args = c.input;
      if (variant >= 1) args.insert(args.end(), {"--key", "ctrl+z@0.7"});
      if (variant == 2) args.insert(args.end(), {"--key", "ctrl+y@0.8"});
      args.insert(args.end(), {"--key", "ctrl+s@1"});
      ProcessResult r = Edit(args);
      ASSERT_EQ(r.code, 0) << c.what << ": " << r.err;
      if (variant == 1) {
        // Undo has to give back the very bytes, the designer's formatting included, not just equal
        // waypoints.
        EXPECT_EQ(ReadFile(scene), kScene) << c.what << ", undone";
        continue;
      }
      PathModel m = Saved();
      ASSERT_EQ(m.paths.size(), 2u);
      EXPECT_EQ(Of(m.paths[0]), c.after) << c.what << (variant ? ", redone" : "");
      // Path 2 is not edited in any case, so a change here would mean that an edit reached the
      // wrong path.
      EXPECT_EQ(Of(m.paths[1]), (Points{{0, -2}, {8, 4}})) << c.what;
      // The viewer's line must keep its spacing and its layer, which shows that saving carries
      // over objects the editor does not edit.
      EXPECT_NE(ReadFile(scene).find("{\"name\": \"Viewer\", \"layer\": 3, "), std::string::npos);
    }
  }
  (void)original;
}

// Compares the whole text, so that any reformatting elsewhere in the file fails, even where the
// parsed scene would be equal.
TEST_F(EditPathsCommand, ADragRewritesOnlyThePositionItMoved) {
  ProcessResult r = Edit({"--drag", "500,600@0.1:550,450@0.3", "--key", "ctrl+s@0.5"});
  ASSERT_EQ(r.code, 0) << r.err;
  std::string expected = kScene;
  // The 9 is the length of "[4, 3, 0]", the position of waypoint b, which occurs once in the
  // fixture.
  expected.replace(expected.find("[4, 3, 0]"), 9, "[4.5, 1.5, 0]");
  EXPECT_EQ(ReadFile(scene), expected);
}

TEST_F(EditPathsCommand, SavingAnUneditedDocumentChangesNothing) {
  // The time stamp tells a skipped write from one that wrote the same bytes again; comparing the
  // text alone could not.
  const auto before = fs::last_write_time(scene);
  // Selecting and clicking on a waypoint without moving it is no edit.
  ProcessResult r = Edit({"--drag", "500,600@0.1:500,600@0.2", "--key", "ctrl+s@0.5"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadFile(scene), kScene);
  EXPECT_EQ(fs::last_write_time(scene), before);
  EXPECT_NE(r.out.find("nothing to write"), std::string::npos) << r.out;
}

// Tries two refused names in one run, then an accepted one in a second. The refusals leave the
// file as it was, so the second run starts from the same scene. The message about "1x" also shows
// that the field went back to "1" after the first refusal, as only an x was typed then.
TEST_F(EditPathsCommand, RenameRefusedOnATakenIdAndFollowedByReferences) {
  // The field shows the selected path's ID, "1": backspace, then the new ID.
  ProcessResult r = Edit({"--press", "EditorPanel/Panel/Id@0.1", "--key", "backspace@0.15", "--type", "2@0.2",
                          "--key", "return@0.3", "--press", "EditorPanel/Panel/Id@0.4", "--type", "x@0.5",
                          "--press", "EditorPanel/Panel/Rename@0.6", "--key", "ctrl+s@0.8"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("Rename refused: path 2 already exists."), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Rename refused: \"1x\" is not a path ID"), std::string::npos) << r.out;
  EXPECT_EQ(ReadFile(scene), kScene);

  r = Edit({"--press", "EditorPanel/Panel/Id@0.1", "--key", "backspace@0.15", "--type", "17@0.2", "--key",
            "return@0.3", "--key", "ctrl+s@0.5"});
  ASSERT_EQ(r.code, 0) << r.err;
  std::string saved = ReadFile(scene);
  EXPECT_NE(saved.find("{\"name\": \"17\""), std::string::npos) << saved;
  EXPECT_NE(saved.find("{\"ref\": \"Paths/17/b\"}"), std::string::npos) << saved;
  // The viewer is outside the path's own object, yet its reference has to follow the new name as
  // well.
  EXPECT_NE(saved.find("\"info\": {\"ref\": \"Paths/17\"}"), std::string::npos) << saved;
  // The closing slash matters: "Paths/17/b" contains "Paths/1" but not "Paths/1/", so only
  // references left on the old name are found.
  EXPECT_EQ(saved.find("Paths/1/"), std::string::npos) << saved;
}

TEST_F(EditPathsCommand, DeletingAPathRemovesItsObjectAndNullsItsReferences) {
  ProcessResult r = Edit({"--press", "EditorPanel/Panel/DeletePath@0.1", "--key", "ctrl+s@0.3"});
  ASSERT_EQ(r.code, 0) << r.err;
  std::string saved = ReadFile(scene);
  // No slash is needed here, since the remaining path is 2 and nothing that is left may begin with
  // "Paths/1".
  EXPECT_EQ(saved.find("Paths/1"), std::string::npos) << saved;
  EXPECT_NE(saved.find("\"info\": null"), std::string::npos) << saved;
  PathModel m = Saved();
  ASSERT_EQ(m.paths.size(), 1u);
  EXPECT_EQ(m.paths[0].name, "2");
  // Undone, the document is as it was.
  WriteFile(scene, kScene);
  r = Edit({"--press", "EditorPanel/Panel/DeletePath@0.1", "--key", "ctrl+z@0.2", "--key", "ctrl+s@0.3"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadFile(scene), kScene);
}

// Exports the same edit twice, from the editor into `a` and from the command line into `b`, and
// compares the files byte for byte. Ctrl+S has to come before Ctrl+E, because export-paths reads
// the saved file and would otherwise see b at its old position.
TEST_F(EditPathsCommand, ExportAfterAnEditEqualsExportPathsOfTheSavedFile) {
  fs::path a = tmp / "a", b = tmp / "b";
  // Both folders must exist beforehand: the end of this test shows that the editor refuses to
  // export without them.
  for (const fs::path& d : {a, b}) {
    fs::create_directories(d / "PathJson");
    fs::create_directories(d / "Lua" / "Data");
  }
  ProcessResult r = Edit({"--data-dir", a.string(), "--drag", "500,600@0.1:550,450@0.3", "--key", "ctrl+s@0.5",
                          "--key", "ctrl+e@0.6"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("Exported:"), std::string::npos) << r.out;
  ProcessResult e = RunProcess({SHOAL_EXE, "export-paths", scene.string(), "--data-dir", b.string(), "--all",
                                "--lua", "--path", "1", "--path", "2", "--replace"},
                               tmp / "scratch");
  ASSERT_EQ(e.code, 0) << e.err;
  for (const char* file : {"PathJson/allJson.json", "PathJson/1.json", "PathJson/2.json", "Lua/Data/Paths.lua"}) {
    ASSERT_TRUE(fs::exists(a / file)) << file;
    EXPECT_EQ(ReadFile(a / file), ReadFile(b / file)) << file;
  }
  // Equal files could both hold the old position, so this checks that the dragged one really
  // arrived in the export.
  EXPECT_NE(ReadFile(a / "PathJson/1.json").find("{\"x\":4.5,\"y\":1.5,\"z\":0.0}"), std::string::npos);

  // Without the folders, nothing is written and the editor says which are missing.
  fs::remove_all(a / "PathJson");
  fs::remove_all(a / "Lua");
  r = Edit({"--data-dir", a.string(), "--key", "ctrl+e@0.2"});
  EXPECT_NE(r.out.find("Not exported"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("do not exist"), std::string::npos) << r.out;
}

TEST_F(EditPathsCommand, TheScreenshotShowsTheSelectedPathAndItsHandles) {
  fs::path shot = tmp / "editor.png";
  // A click on path 2's first waypoint selects it.
  ProcessResult r = Edit({"--drag", "100,100@0.1:100,100@0.15", "--screenshot", shot.string() + "@0.4"});
  ASSERT_EQ(r.code, 0) << r.err;
  engine::Texture2D t;
  ASSERT_TRUE(t.LoadImage(ReadFile(shot)));
  ASSERT_EQ(t.width(), 1300);
  ASSERT_EQ(t.height(), 800);
  // Takes screen positions with y counted upwards, as in the drags, and turns them into image
  // rows: y = 100 reads row 700.
  auto at = [&](float x, float y) { return t.GetPixel(int(x), int(800 - y)); };
  // Red is in the top byte and alpha in the lowest, which is left out of the comparison.
  auto rgb = [](uint32_t p) { return std::array<int, 3>{int(p >> 24), int((p >> 16) & 255), int((p >> 8) & 255)}; };
  // Each channel may differ by up to 12, so a small rounding or blending difference does not fail
  // the test.
  auto near = [&](uint32_t p, std::array<int, 3> want) {
    auto c = rgb(p);
    for (int i = 0; i < 3; ++i)
      if (std::abs(c[i] - want[i]) > 12) return false;
    return true;
  };
  const std::array<int, 3> yellow{255, 217, 26}, white{255, 255, 255}, red{217, 51, 51};
  // Path 2 is selected: its picked waypoint white-rimmed, its other one yellow; path 1's are red.
  EXPECT_TRUE(near(at(100 + 6, 100), white)) << std::hex << at(106, 100);
  // Path 2's waypoints (0, -2) and (8, 4) are at (100, 100) and (900, 700); the white rim is
  // looked for 6 pixels right of the first one's centre.
  EXPECT_TRUE(near(at(100, 100), yellow)) << std::hex << at(100, 100);
  EXPECT_TRUE(near(at(900, 700), yellow)) << std::hex << at(900, 700);
  // Path 1's a, b and c: (0, 0), (4, 3) and (8, 0) in the world.
  for (auto [x, y] : {std::pair{100.0f, 300.0f}, {500.0f, 600.0f}, {900.0f, 300.0f}})
    EXPECT_TRUE(near(at(x, y), red)) << x << "," << y << ": " << std::hex << at(x, y);
  // The selected line is drawn in the highlight between them, at its middle (500, 400).
  bool highlighted = false;
  // The middle of the line from (0, -2) to (8, 4) is (4, 1), the view's centre. Five rows are
  // searched, as the thin line may be drawn a pixel or two off it.
  for (int dy = -2; dy <= 2; ++dy) highlighted = highlighted || near(at(500, 400 + dy), yellow);
  EXPECT_TRUE(highlighted);
  // The panel is on the right.
  EXPECT_FALSE(near(at(1150, 400), yellow));
}

// The refused inputs are, in order, a scene whose Paths lacks its component, a file in a folder
// that does not exist, a malformed key, a drag without an end point and a missing data folder.
// Each must fail with a message that begins with the command's name.
TEST_F(EditPathsCommand, BadInputIsRefusedClearly) {
  WriteFile(tmp / "bad.json", R"({"objects": [{"name": "Paths"}]})");
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {SHOAL_EXE, "edit-paths", (tmp / "bad.json").string(), "--headless"},
           {SHOAL_EXE, "edit-paths", (tmp / "nowhere" / "x.json").string(), "--headless"},
           {SHOAL_EXE, "edit-paths", scene.string(), "--headless", "--key", "ctrl+q+@1"},
           {SHOAL_EXE, "edit-paths", scene.string(), "--headless", "--drag", "1,2@3"},
           {SHOAL_EXE, "edit-paths", scene.string(), "--headless", "--data-dir", (tmp / "none").string()}}) {
    ProcessResult r = RunProcess(args, tmp / "scratch");
    EXPECT_NE(r.code, 0) << args[2];
    EXPECT_NE(r.err.find("shoal edit-paths: "), std::string::npos) << r.err;
  }
  // Run again by itself to check that the message names the component the scene lacks.
  ProcessResult bad = RunProcess({SHOAL_EXE, "edit-paths", (tmp / "bad.json").string(), "--headless"}, tmp / "scratch");
  EXPECT_NE(bad.err.find("PathAllJsonExport"), std::string::npos) << bad.err;
  // A scene that does not exist yet is made by the first save: a new path of two clicked waypoints.
  fs::path fresh = tmp / "new.scene.json";
  ProcessResult made = RunProcess({SHOAL_EXE, "edit-paths", fresh.string(), "--headless", "--key", "n@0.1", "--drag",
                                   "400,400@0.2:400,400@0.25", "--drag", "600,400@0.3:600,400@0.35", "--key",
                                   "ctrl+s@0.5"},
                                  tmp / "scratch");
  ASSERT_EQ(made.code, 0) << made.err;
  // N and two clicks on empty ground must give one path, named "1", with two waypoints, written to
  // a file that was not there before.
  PathModel m = PathDocument::Parse(ReadFile(fresh), "new").loaded();
  ASSERT_EQ(m.paths.size(), 1u);
  EXPECT_EQ(m.paths[0].name, "1");
  EXPECT_EQ(m.paths[0].points.size(), 2u);
  fs::create_directories(tmp / "d" / "PathJson");
  fs::create_directories(tmp / "d" / "Lua" / "Data");
  // No path is named on the command line, and the scene made from nothing must still be accepted
  // by the exporter.
  ProcessResult exported =
      RunProcess({SHOAL_EXE, "export-paths", fresh.string(), "--data-dir", (tmp / "d").string()}, tmp / "scratch");
  EXPECT_EQ(exported.code, 0) << exported.err;
}

}  // namespace
}  // namespace shoal::test
