// The path editor in a real window, driven by XTest input (xdotool) as a designer's mouse and
// keyboard drive it: a waypoint dragged, Ctrl+S, Ctrl+E, the title marking unsaved changes. Run by
// ctest's EditorsUnderXvfb on a virtual display; skipped (and so failed there) without one.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace shoal::test {
namespace {

namespace fs = std::filesystem;

std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// Waits (bounded) until `done` holds.
template <class F>
bool Eventually(F done) {
  for (int i = 0; i < 100; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

TEST(EditPathsWindow, ADesignersDragSaveAndExport) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under xvfb-run)";
  ASSERT_FALSE(Shell("command -v xdotool").empty()) << "xdotool is missing (scripts/install-deps.sh)";
  TempDir tmp;
  const fs::path scene = tmp / "paths.scene.json", data = tmp / "data";
  fs::create_directories(data / "PathJson");
  fs::create_directories(data / "Lua" / "Data");
  const std::string original = ReadFile(SHOAL_SOURCE_DIR "/demo/scene/patheditor.scene.json");
  WriteFile(scene, original);

  ChildProcess editor({SHOAL_EXE, "edit-paths", scene.string(), "--data-dir", data.string()});
  ASSERT_TRUE(editor.ReadUntil("[window] 1300x800")) << editor.output;
  std::string window;
  ASSERT_TRUE(Eventually([&] { return !(window = Shell("xdotool search --name 'shoal edit-paths' | head -1")).empty(); }));
  auto title = [&] { return Shell("xdotool getwindowname " + window); };
  EXPECT_EQ(title(), "paths.scene.json - shoal edit-paths");

  // Waypoint p1 (-2, 2) of path 101 is at window pixel (372, 272): 64 pixels a unit around (0, 0) in
  // the 1000x800 view. Dragged by (64, -64) window pixels, it lands on (-1, 3).
  Shell("xdotool mousemove --window " + window + " 372 272 sleep 0.2 mousedown 1 sleep 0.1 mousemove --window " +
      window + " 400 250 sleep 0.1 mousemove --window " + window + " 436 208 sleep 0.2 mouseup 1");
  ASSERT_TRUE(Eventually([&] { return title() == "*paths.scene.json - shoal edit-paths"; })) << title();
  Shell("xdotool key ctrl+s");
  ASSERT_TRUE(Eventually([&] { return title() == "paths.scene.json - shoal edit-paths"; })) << title();
  std::string expected = original;
  expected.replace(expected.find("[-2, 2, 0]"), 10, "[-1, 3, 0]");
  EXPECT_EQ(ReadFile(scene), expected);

  Shell("xdotool key ctrl+e");
  EXPECT_TRUE(Eventually([&] { return fs::exists(data / "Lua" / "Data" / "Paths.lua"); }));
  EXPECT_NE(ReadFile(data / "PathJson" / "101.json").find("{\"x\":-1.0,\"y\":3.0,\"z\":0.0}"), std::string::npos);

  editor.Signal(SIGINT);
  editor.Wait();
  EXPECT_NE(editor.output.find("[edit-paths] Exported:"), std::string::npos) << editor.output;
  EXPECT_FALSE(fs::exists(scene.string() + ".unsaved"));
}

}  // namespace
}  // namespace shoal::test
