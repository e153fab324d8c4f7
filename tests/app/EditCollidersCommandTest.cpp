// `shoal edit-colliders` on scripted input, as a real process: the shipped measuring scene, the Load
// of a PNG from the project folder, presses on the panel left out of the measure, the readings.
// The scene shows world (x, y) at screen (500 + 100 x, 400 + 100 y); the Load button is at (286, 737).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/assets/Texture2D.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace shoal::test {
namespace {

namespace fs = std::filesystem;

class EditCollidersCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(tmp / "scratch");
    engine::Texture2D t(40, 30);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) t.SetPixel(x, y, 0xFF8000FF);
    engine::Bytes png = t.EncodeToPNG();
    WriteFile(project / "Assets/Texture/StageMonster/boss/crab/crab.png", png->view());
  }
  ProcessResult Edit(std::vector<std::string> args) {
    args.insert(args.begin(), {SHOAL_EXE, "edit-colliders", "--project", project.string(), "--headless"});
    return RunProcess(args, tmp / "scratch");
  }
  // The readings logged, in order.
  static std::vector<std::string> Readings(const std::string& out) {
    std::vector<std::string> r;
    const std::string mark = "ColliderEditor 宽：";
    for (size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at + 1))
      r.push_back(out.substr(at + 15, out.find('\n', at) - at - 15));
    return r;
  }
  // "宽：W高：H" -> W, H.
  static std::pair<double, double> Numbers(const std::string& reading) {
    size_t w = reading.find("宽：") + std::string("宽：").size(), h = reading.find("高：");
    return {std::stod(reading.substr(w, h - w)), std::stod(reading.substr(h + std::string("高：").size()))};
  }
  TempDir tmp;
  fs::path project = tmp / "project";
};

TEST_F(EditCollidersCommand, LoadReadsThePngFromTheProjectAndItsClickIsNoMeasure) {
  fs::path shot = tmp / "load.png";
  ProcessResult r = Edit({"--press", "Canvas/Panel/Folder@0.1", "--type", "boss@0.2", "--drag", "286,737@0.3:286,737@0.35",
                          "--screenshot", shot.string() + "@0.6"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("ColliderEditor loaded Texture/StageMonster/boss/crab/crab ("), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("40x30 pixels"), std::string::npos);
  EXPECT_TRUE(Readings(r.out).empty()) << r.out;
  // The sprite shows at its pixel size around the origin, (500, 400).
  engine::Texture2D t;
  ASSERT_TRUE(t.LoadImage(ReadFile(shot)));
  EXPECT_EQ(t.GetPixel(500, 400) >> 8, 0xFF8000u);
  EXPECT_EQ(t.GetPixel(515, 390) >> 8, 0xFF8000u);
  EXPECT_NE(t.GetPixel(530, 400) >> 8, 0xFF8000u);

  ProcessResult none = Edit({"--press", "Canvas/Panel/Folder@0.1", "--type", "none@0.2", "--press", "Canvas/Panel/Load@0.3"});
  EXPECT_NE(none.err.find("ColliderEditor: no folder"), std::string::npos) << none.err;
}

TEST_F(EditCollidersCommand, TheMeasuresOfTheEdgeCases) {
  // A press and release without moving; a drag from (1, 2) to (3, 3.5); a third press clears it and
  // starts again at (-1, -1); Ctrl+C copies the last reading.
  ProcessResult r = Edit({"--drag", "600,600@0.1:600,600@0.2", "--drag", "600,600@0.4:800,750@0.7", "--key",
                          "ctrl+c@0.9", "--drag", "400,300@1.1:400,300@1.2", "--key", "ctrl+c@1.4"});
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<std::string> readings = Readings(r.out);
  ASSERT_GE(readings.size(), 3u) << r.out;
  EXPECT_EQ(readings.front(), "宽：0高：0");
  EXPECT_EQ(readings.back(), "宽：0高：0");
  size_t copied = r.out.find("ColliderEditor copied ");
  ASSERT_NE(copied, std::string::npos) << r.out;
  auto [w, h] = Numbers(r.out.substr(copied + 22, r.out.find('\n', copied) - copied - 22));
  EXPECT_NEAR(w, 2, 1e-4);
  EXPECT_NEAR(h, 1.5, 1e-4);
  EXPECT_NE(r.out.find("ColliderEditor copied 宽：0高：0"), std::string::npos) << r.out;
}

TEST_F(EditCollidersCommand, ThePanelPressesAreNotMeasured) {
  // A drag that starts on the panel and ends on the picture measures nothing; one on the picture does.
  ProcessResult r = Edit({"--drag", "150,700@0.1:700,500@0.4", "--key", "ctrl+c@0.6"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(Readings(r.out).empty()) << r.out;
  EXPECT_NE(r.out.find("nothing measured yet"), std::string::npos) << r.out;

  EXPECT_EQ(Edit({"--project", (tmp / "none").string()}).code, 2);
  ProcessResult usage = RunProcess({SHOAL_EXE, "edit-colliders", "--headless"}, tmp / "scratch");
  EXPECT_EQ(usage.code, 2);
  EXPECT_NE(usage.err.find("--project is required"), std::string::npos) << usage.err;
}

}  // namespace
}  // namespace shoal::test
