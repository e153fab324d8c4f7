// `shoal run --path-editor` and the collider editor driven by `--drag`, as real processes.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/assets/Texture2D.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace shoal::test {
namespace {

namespace fs = std::filesystem;

// Runs the demo's PathMain scripts for 240 frames and checks them in two ways: the picture taken
// at 1 s must show the waypoints and the fish, and the log must show the fish getting as far as
// waypoint 3.
TEST(EditorRun, PathEditorSwimsTheDemoFishAlongTheShownPath) {
  TempDir tmp;
  fs::create_directories(tmp / "scratch");
  const std::string demo = SHOAL_SOURCE_DIR "/demo";
  const fs::path shot = tmp / "swim.png";
  ProcessResult r =
      RunProcess({SHOAL_EXE, "run", "--path-editor", "--scripts", demo + "/scripts", "--package",
                  demo + "/scene", "--data-dir", (tmp / "data").string(), "--fixed-clock", "--frames", "240",
                  "--headless", "--screenshot", shot.string() + "@1"},
                 tmp / "scratch");
  EXPECT_EQ(r.code, 0) << r.err;
  // The scene has no camera: every waypoint shows, fitted to the 720x1280 screen at 48 pixels a unit
  // around (0, 0), and the fish has a picture (drawn, as these scripts run without content).
  EXPECT_NE(r.out.find("the scene has no camera"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("path editor fish: a drawn fish"), std::string::npos) << r.out;
  engine::Texture2D t;
  ASSERT_TRUE(t.LoadImage(ReadFile(shot)));
  // Takes y counted upwards and flips it for the image, then accepts a hit anywhere in the 3x3
  // pixels around the point, so a marker drawn one pixel off still counts.
  auto red = [&](int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        uint32_t p = t.GetPixel(x + dx, 1280 - (y + dy));
        if ((p >> 24) > 150 && ((p >> 16) & 255) < 80 && ((p >> 8) & 255) < 80) return true;
      }
    return false;
  };
  // Works out as 360 - 288 = 72 and 640 - 96 = 544, which is row 736 of the image.
  EXPECT_TRUE(red(360 - 6 * 48, 640 - 2 * 48));  // 101's first waypoint (-6, -2)
  EXPECT_TRUE(red(360 + 6 * 48, 640 + 2 * 48));  // its last (6, 2)
  EXPECT_TRUE(red(360, 640 + 5 * 48));           // 102's (0, 5)
  // Counts the fish's colour over the whole picture, since its place at that moment is not fixed
  // here. Only every second pixel in both directions is read, so more than 60 hits stand for
  // roughly 240 pixels.
  int orange = 0;
  for (int y = 0; y < t.height(); y += 2)
    for (int x = 0; x < t.width(); x += 2) {
      uint32_t p = t.GetPixel(x, y);
      orange += (p >> 24) > 220 && ((p >> 16) & 255) > 100 && ((p >> 16) & 255) < 170 && ((p >> 8) & 255) < 60;
    }
  EXPECT_GT(orange, 60);
  // Logged by PathMian::StartScripts when the scripts' update was bound; "True" would mean that it
  // was not.
  EXPECT_NE(r.out.find("False\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("path editor swims Fish along path 11 (4 waypoints)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("path editor Fish reached waypoint 3"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("demo main loaded"), std::string::npos);  // PathMain, not main
  EXPECT_EQ(r.out.find("ln_private"), std::string::npos);        // no consent gate
  EXPECT_NE(r.err.find("draw"), std::string::npos);
}

TEST(EditorRun, ColliderEditorMeasuresAScriptedDrag) {
  TempDir tmp;
  fs::create_directories(tmp / "scratch");
  // The folder has to exist, as a --project that does not is refused with code 2, which the end of
  // this test checks.
  fs::create_directories(tmp / "project");
  // 1000 x 1000 pixels over 20 x 20 units: 50 pixels a unit, the world origin at the screen's centre.
  WriteFile(tmp / "package/measure.scene.json", R"({"objects":[
    {"name":"Main Camera","tag":"MainCamera","position":[0,0,-10],
     "components":[{"type":"Camera","fields":{"orthographic":true,"orthographicSize":10}}]},
    {"name":"GameManager"},
    {"name":"Board","components":[{"type":"BoxCollider","fields":{"size":[40,40,0.1]}}]},
    {"name":"Canvas","rect":true,"components":[{"type":"Canvas"}],"children":[
      {"name":"Size","rect":true,"components":[{"type":"Text"}]}]},
    {"name":"Measure","components":[{"type":"ColliderEditor","fields":{"ShowText":{"ref":"Canvas/Size"}}}]}]})");
  WriteFile(tmp / "settings.json", "{}");
  // The first drag starts and ends at the same point and must read 0 by 0. The second covers 100
  // by 300 pixels, 2 by 6 units, but the checks below look only for its release at (400, 600).
  ProcessResult r = RunProcess(
      {SHOAL_EXE, "run", "--package", (tmp / "package").string(), "--scene", "measure.scene.json",
       "--project", (tmp / "project").string(), "--data-dir", (tmp / "data").string(), "--fixed-clock",
       "--frames", "60", "--drag", "100,100@0.1:100,100@0.2", "--drag", "300,300@0.4:400,600@0.7"},
      tmp / "scratch");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("ColliderEditor 宽：0高：0"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("[run] pointer up at 400,600"), std::string::npos) << r.out;

  // "1,2@3" has a start but no end, so the command must stop with code 2 and state the form it
  // expects.
  ProcessResult bad = RunProcess(
      {SHOAL_EXE, "run", "--package", (tmp / "package").string(), "--drag", "1,2@3"}, tmp / "scratch");
  EXPECT_EQ(bad.code, 2);
  EXPECT_NE(bad.err.find("expected X1,Y1@T1:X2,Y2@T2"), std::string::npos) << bad.err;
  bad = RunProcess(
      {SHOAL_EXE, "run", "--package", (tmp / "package").string(), "--project", (tmp / "none").string()},
      tmp / "scratch");
  EXPECT_EQ(bad.code, 2);
}

}  // namespace
}  // namespace shoal::test
