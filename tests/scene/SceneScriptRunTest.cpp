// A real `shoal run --scripts` whose script builds a camera and a bullet by type name and flies the
// bullet into the right wall through VelaUtils and bulletcontrol.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace {

using shoal::test::ReadFile;
using shoal::test::TempDir;
using shoal::test::WriteFile;

TEST(SceneScriptRun, ABulletFiredByScriptBouncesOffTheRightWall) {
  TempDir tmp;
  WriteFile(tmp / "pkg/startup.scene.json",
            ReadFile(std::string(SHOAL_SOURCE_DIR) + "/demo/scene/startup.scene.json"));
  WriteFile(tmp / "scripts/main.lua", R"(
local id, bullet, reported
function start()
  local camera = SceneObject("Main Camera")
  camera.tag = "MainCamera"
  local cam = camera:AddComponent("Camera")
  cam.orthographic = true
  cam.orthographicSize = 6.4
  local b = SceneObject("bullet")
  id = VelaUtils.GetGameObjectID(b)
  VelaUtils.SetPosition(id, 3, 0, 5)
  VelaUtils.SetEularAngles(id, 0, 90, 0)
  bullet = b:AddComponent("bulletcontrol")
  bullet.speed = 6
  bullet:SetDelegate(function() end, function(o) print("scene hit " .. o.name) end)
  print("scene fired " .. tostring(VelaUtils.WithInRange(b.transform)))
end
function update()
  if bullet and not reported and bullet.TriggerDir == 1 then
    reported = true
    local x = VelaUtils.GetPosition(id)
    local _, heading = VelaUtils.GetEulerAngles(id)
    print(string.format("scene bounced at x %.2f heading %.0f", x, heading))
  end
end
)");
  shoal::test::ProcessResult r = shoal::test::RunProcess(
      {SHOAL_EXE, "run", "--package", (tmp / "pkg").string(), "--data-dir", (tmp / "data").string(),
       "--scripts", (tmp / "scripts").string(), "--fixed-clock", "--frames", "90", "--press",
       "Canvas/Xieyi/OK@0.25", "--quiet-loading"},
      tmp.path());
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("scene fired true\n"), std::string::npos) << r.out << r.err;
  // Just beyond x = 3.5 (steps of 0.1 a frame), then turned to head left.
  EXPECT_TRUE(r.out.find("scene bounced at x 3.5") != std::string::npos ||
              r.out.find("scene bounced at x 3.60") != std::string::npos)
      << r.out << r.err;
  EXPECT_NE(r.out.find(" heading 270\n"), std::string::npos) << r.out << r.err;
}

}  // namespace
