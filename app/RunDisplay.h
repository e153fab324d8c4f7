#pragma once
// What `shoal run` shows: a window when a display is there (or none with --headless), the screen size
// (--window WxH), and the screenshots asked for with --screenshot FILE.png@SECONDS.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/render/sdl/SdlRenderer.h"

namespace engine {
class App;
class SdlWindow;
class Texture2D;
}  // namespace engine

namespace shoal::app {

struct ScreenshotSpec {
  std::filesystem::path file;
  double seconds = 0;
  bool afterStart = false;  // "FILE@start+S": S seconds after the scripts' start, once that is known
};

struct DisplayOptions {
  std::string windowSpec;  // "WxH", empty for the default 720x1280
  bool headless = false;
  std::vector<std::string> screenshotSpecs;
  bool vsync = true;
  std::string renderer;  // headless drawing: "auto", "gl", "software"; empty for SHOAL_RENDERER's
};

// The parsed and checked options; throws std::invalid_argument with a message naming the option.
struct DisplayPlan {
  int width = 720, height = 1280;
  bool sizeGiven = false;
  bool headless = false;
  std::vector<ScreenshotSpec> screenshots;  // by time
  bool vsync = true;
  engine::OffscreenKind renderer = engine::OffscreenKind::Auto;
};
DisplayPlan PlanDisplay(const DisplayOptions& options);
// "WHAT@SECONDS" -> what and seconds; the last '@' splits, so WHAT may hold '@'. Throws
// std::invalid_argument naming `option`, with `example` ("PATH@SECONDS, e.g. Canvas/Xieyi/OK@1.5").
std::pair<std::string, double> ParseTimedArgument(const std::string& option, const std::string& arg,
                                                  const std::string& example);
// "shot.png@1.5" -> file and seconds; "shot.png@start+1.5" -> 1.5 s after the scripts' start.
ScreenshotSpec ParseScreenshot(const std::string& arg);

// Set up on an app before the start-up scene is built; torn down before the app ends.
class RunDisplay {
 public:
  RunDisplay(engine::App& app, const DisplayPlan& plan);
  ~RunDisplay();
  bool windowed() const { return m_Window != nullptr; }
  // Screenshots written and failed so far. A screenshot's pixels are read in its frame; the PNG is
  // encoded and written by a thread of the display's own, so the frame does not wait for it (all are
  // on disk once the display is gone, or after FinishScreenshots()).
  int written() const { return m_Written; }
  int failed() const { return m_Failed; }
  // Waits until every screenshot taken so far is written (or has failed).
  void FinishScreenshots();
  // The scripts started at game time `now`: the screenshots asked for after the start fall due.
  void ScriptsStarted(double now);

 private:
  void Size();
  // Headless without screenshots no pixels are drawn, until a camera draws into a texture.
  void DrawTargetsWhenNeeded();
  // Puts the headless renderer asked for on the app and logs which one draws; false (logged) when none
  // can be made.
  bool DrawHeadless(const char* why);
  engine::App& m_App;
  DisplayPlan m_Plan;
  std::unique_ptr<engine::SdlWindow> m_Window;
  size_t m_NextShot = 0;
  bool m_Rasterising = false;
  // The writer thread's queue: the pixels of one frame and the files they go to.
  struct ShotJob {
    std::shared_ptr<engine::Texture2D> pixels;
    std::vector<std::filesystem::path> files;
    double time = 0;
  };
  void Queue(ShotJob job);
  void WriteShots();
  std::mutex m_ShotLock;
  std::condition_variable m_ShotWake, m_ShotDone;
  std::deque<ShotJob> m_Shots;
  bool m_Writing = false, m_StopWriter = false;
  std::thread m_Writer;
  std::atomic<int> m_Written{0}, m_Failed{0};
  uint64_t m_StartHook = 0, m_EndHook = 0, m_CaptureHook = 0;
};

}  // namespace shoal::app
