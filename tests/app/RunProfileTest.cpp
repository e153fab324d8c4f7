// `shoal run --profile FILE`: the demo's scripts run with a frame trace, which is read back as a
// viewer would read it (Chrome trace-event JSON) and checked for its phases and their nesting.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using shoal::test::ReadFile;
using shoal::test::TempDir;

namespace {

struct Event {
  std::string name, category;
  int tid = 0;
  double ts = 0, dur = 0, tdur = 0;
  int frame = -1;  // "args": {"frame": N} of a frame
  double end() const { return ts + dur; }
};

class RunProfileTest : public ::testing::Test {
 protected:
  shoal::test::ProcessResult Run(std::vector<std::string> args) {
    args.insert(args.begin(), SHOAL_EXE);
    return shoal::test::RunProcess(args, tmp.path());
  }
  std::vector<std::string> DemoArgs(int frames) {
    return {"run",
            "--scripts",
            std::string(SHOAL_SOURCE_DIR) + "/demo/scripts",
            "--package",
            std::string(SHOAL_SOURCE_DIR) + "/demo/scene",
            "--data-dir",
            (tmp / "data").string(),
            "--fixed-clock",
            "--frames",
            std::to_string(frames),
            "--press",
            "Canvas/Xieyi/OK@0.25"};
  }
  TempDir tmp;
};

// The complete events of a trace, failing the test on anything a viewer would not take.
std::vector<Event> ReadTrace(const std::string& text) {
  std::vector<Event> out;
  rapidjson::Document doc;
  doc.Parse(text.data(), text.size());
  EXPECT_FALSE(doc.HasParseError()) << "the trace is not JSON";
  if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("traceEvents") ||
      !doc["traceEvents"].IsArray()) {
    ADD_FAILURE() << "no traceEvents array";
    return out;
  }
  for (const auto& e : doc["traceEvents"].GetArray()) {
    EXPECT_TRUE(e.IsObject() && e.HasMember("ph") && e.HasMember("name") && e.HasMember("pid") &&
                e.HasMember("tid"));
    if (std::string(e["ph"].GetString()) != "X") continue;
    Event ev;
    ev.name = e["name"].GetString();
    ev.category = e["cat"].GetString();
    ev.tid = e["tid"].GetInt();
    ev.ts = e["ts"].GetDouble();
    ev.dur = e["dur"].GetDouble();
    ev.tdur = e["tdur"].GetDouble();
    EXPECT_GE(ev.dur, 0) << ev.name;
    EXPECT_GE(ev.tdur, 0) << ev.name;
    if (e.HasMember("args") && e["args"].HasMember("frame")) ev.frame = e["args"]["frame"].GetInt();
    out.push_back(ev);
  }
  return out;
}

TEST_F(RunProfileTest, EveryFramesPhasesAreTracedAndNestInTheirFrame) {
  // 6 s of game time: the environment's maintenance (a GC step every 5 s) comes once.
  std::vector<std::string> args = DemoArgs(400);
  args.insert(args.end(), {"--profile", (tmp / "trace.json").string()});
  auto r = Run(args);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("[profile] tracing every frame into " + (tmp / "trace.json").string()),
            std::string::npos);
  EXPECT_NE(r.out.find("events of 400 frames in"), std::string::npos) << r.out;
  std::vector<Event> events = ReadTrace(ReadFile(tmp / "trace.json"));
  ASSERT_FALSE(events.empty());

  // On each thread, an event that starts inside another ends inside it too (the viewer's stacks).
  // Times are written to the nanosecond: a child may end a rounding step after its parent.
  std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
    return a.tid != b.tid ? a.tid < b.tid : a.ts != b.ts ? a.ts < b.ts : a.dur > b.dur;
  });
  std::vector<const Event*> stack;
  // For each phase, the names of the events found directly inside it.
  std::map<std::string, std::map<std::string, int>> inside;
  std::vector<int> frames;
  for (const Event& e : events) {
    while (!stack.empty() && (stack.back()->tid != e.tid || stack.back()->end() <= e.ts + 0.002))
      stack.pop_back();
    if (!stack.empty()) {
      EXPECT_LE(e.end(), stack.back()->end() + 0.002)
          << e.name << " overlaps the end of " << stack.back()->name;
      ++inside[stack.back()->name][e.name];
    } else {
      EXPECT_TRUE(e.name == "frame" || e.name == "start-up scene") << e.name << " is outside any frame";
    }
    if (e.name == "frame") {
      EXPECT_TRUE(stack.empty()) << "a frame inside " << stack.back()->name;
      frames.push_back(e.frame);
    }
    stack.push_back(&e);
  }
  ASSERT_EQ(frames.size(), 400u);
  for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i], int(i) + 1);
  auto& frame = inside["frame"];
  for (const char* phase : {"frame start", "input", "Start and Update", "tasks", "tweens", "LateUpdate",
                            "OnGUI", "drawing", "tasks (end of frame)", "destruction", "frame end"})
    EXPECT_EQ(frame[phase], 400) << phase;
  // 400 frames of 1/60 s hold 6.67 s of 0.02 s physics steps.
  EXPECT_NEAR(frame["fixed step"], 333, 1);
  for (const char* phase : {"physics", "FixedUpdate", "tasks (fixed step)"})
    EXPECT_EQ(inside["fixed step"][phase], frame["fixed step"]) << phase;
  // The scripts' entry points by name, inside the phase that calls them: `update` from Main's Update,
  // `FixedUpdate` in the physics steps, `start` once, from the start-up routine (a task).
  EXPECT_GT(inside["Start and Update"]["update"], 300);
  EXPECT_GT(inside["FixedUpdate"]["FixedUpdate"], 250);
  int starts = 0;
  for (auto& [phase, names] : inside) starts += names.count("start") ? names["start"] : 0;
  EXPECT_EQ(starts, 1);
  int gc = 0;
  for (auto& [phase, names] : inside) gc += names.count("GC step") ? names["GC step"] : 0;
  EXPECT_EQ(gc, 1);
  EXPECT_EQ(inside["Start and Update"]["GC step"], 1);  // Main's Update runs the maintenance
}

TEST_F(RunProfileTest, AProfileThatCannotBeWrittenIsRefusedBeforeAnythingRuns) {
  for (const fs::path& bad : {tmp / "no-such-folder" / "trace.json", tmp.path()}) {
    std::vector<std::string> args = DemoArgs(5);
    args.insert(args.end(), {"--profile", bad.string()});
    auto r = Run(args);
    EXPECT_EQ(r.code, 2) << bad;
    EXPECT_NE(r.err.find("--profile " + bad.string() + ": not a file in an existing folder"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(tmp / "data"));
  }
  std::vector<std::string> args = DemoArgs(5);
  args.insert(args.end(), {"--renderer", "vulkan"});
  auto r = Run(args);
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("--renderer"), std::string::npos) << r.err;
}

}  // namespace
