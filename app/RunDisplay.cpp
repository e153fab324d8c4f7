/*
 * Turns the display options into a checked plan and carries it out during a run, either in a
 * window or headless at a fixed size. Screenshots pass through two frame hooks: one asks the
 * renderer for a capture when a shot falls due in the coming frame, the other reads the pixels at
 * its end and queues them. A writer thread encodes and saves them, sharing the queue and its flags
 * with the app's thread under one mutex. The plan's shots stay sorted and a single index marks the
 * next, so shots timed from the scripts' start wait until ScriptsStarted gives them a real time.
 */
#include "app/RunDisplay.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/assets/Texture2D.h"
#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/input/Screen.h"
#include "engine/io/File.h"
#include "engine/platform/sdl/SdlWindow.h"
#include "engine/render/Camera.h"
#include "engine/render/Graphics.h"
#include "engine/render/sdl/SdlRenderer.h"
#include "engine/web/WebViewBackend.h"

namespace fs = std::filesystem;

namespace shoal::app {

std::pair<std::string, double> ParseTimedArgument(const std::string& option, const std::string& arg,
                                                  const std::string& example) {
  // The last '@' splits the text, so the part before it may contain others. Both parts must be
  // non-empty.
  size_t at = arg.rfind('@');
  if (at == std::string::npos || at == 0 || at + 1 == arg.size())
    throw std::invalid_argument(option + " " + arg + ": expected " + example);
  const std::string number = arg.substr(at + 1);
  double seconds = 0;
  size_t used = 0;
  try {
    seconds = std::stod(number, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  // stod stops at the first character it cannot use: "2s" gives 2 with one of two characters used,
  // and is refused. It also accepts "inf" and "nan", hence the finite test. After an exception
  // used is 0, which never equals the length of a non-empty number.
  if (used != number.size() || !std::isfinite(seconds) || seconds < 0)
    throw std::invalid_argument(option + " " + arg + ": \"" + number +
                                "\" is not a number of seconds (0 or more)");
  return {arg.substr(0, at), seconds};
}

ScreenshotSpec ParseScreenshot(const std::string& arg) {
  // "@start+" counts from the scripts' start; the rest reads as any timed argument.
  std::string timed = arg;
  const size_t at = arg.rfind('@');
  const bool afterStart = at != std::string::npos && arg.compare(at + 1, 6, "start+") == 0;
  // Removes the six characters of "start+", so a.png@start+2 is read as a.png@2 and the flag keeps
  // the difference.
  if (afterStart) timed.erase(at + 1, 6);
  auto [file, seconds] = ParseTimedArgument("--screenshot", timed,
                                            "FILE.png@SECONDS or FILE.png@start+SECONDS, e.g. loading.png@2");
  ScreenshotSpec s{file, seconds, afterStart};
  if (s.file.extension() != ".png")
    throw std::invalid_argument("--screenshot " + arg + ": the file must end in .png");
  std::error_code ec;
  fs::path parent = fs::absolute(s.file, ec).parent_path();
  if (!ec && !parent.empty() && !fs::is_directory(parent, ec))
    throw std::invalid_argument("--screenshot " + arg + ": no folder " + parent.string());
  return s;
}

// Throws std::invalid_argument for each bad value, including a default renderer kind that cannot
// be determined, so the caller has one type to catch.
DisplayPlan PlanDisplay(const DisplayOptions& o) {
  DisplayPlan p;
  p.headless = o.headless;
  p.vsync = o.vsync;
  if (o.renderer.empty()) {
    try {
      p.renderer = engine::SdlRenderer::DefaultOffscreenKind();
    } catch (const std::runtime_error& e) {
      throw std::invalid_argument(e.what());
    }
  } else if (auto kind = engine::ParseOffscreenKind(o.renderer)) {
    p.renderer = *kind;
  } else {
    throw std::invalid_argument("--renderer " + o.renderer + ": expected auto, gl or software");
  }
  if (!o.windowSpec.empty()) {
    int w = 0, h = 0;
    char x = 0, extra = 0;
    // The fourth conversion catches trailing text: "720x1280" fills three fields, "720x1280p" four
    // and "720" one. Only three are accepted.
    if (std::sscanf(o.windowSpec.c_str(), "%d%c%d%c", &w, &x, &h, &extra) != 3 || (x != 'x' && x != 'X') ||
        w < 16 || h < 16 || w > 8192 || h > 8192)
      throw std::invalid_argument("--window " + o.windowSpec +
                                  ": expected WIDTHxHEIGHT, each 16 to 8192, e.g. 720x1280");
    p.width = w;
    p.height = h;
    p.sizeGiven = true;
  }
  for (const std::string& s : o.screenshotSpecs) p.screenshots.push_back(ParseScreenshot(s));
  std::stable_sort(p.screenshots.begin(), p.screenshots.end(),
                   [](const ScreenshotSpec& a, const ScreenshotSpec& b) {
                     // Shots with a fixed time come first, by time, then those counted from the
                     // scripts' start, by offset: start+1, 5 and 2 become 2, 5, start+1.
                     return a.afterStart != b.afterStart ? b.afterStart : a.seconds < b.seconds;
                   });
  return p;
}

RunDisplay::RunDisplay(engine::App& app, const DisplayPlan& plan) : m_App(app), m_Plan(plan) {
  if (!plan.headless && engine::SdlWindow::DisplayAvailable()) {
    engine::WindowOptions wo;
    wo.width = plan.width;
    wo.height = plan.height;
    wo.title = "shoal";
    wo.vsync = plan.vsync;
    std::string why;
    m_Window = engine::SdlWindow::Open(app, wo, &why);
    if (m_Window)
      engine::LogInfo(fmt::format("[window] {}x{} ({}x{} asked)", app.Get<engine::Screen>().width(),
                                  app.Get<engine::Screen>().height(), plan.width, plan.height));
    else
      engine::LogError("[window] cannot open a window, running headless: " + why);
  }
  // Reached when headless was asked for, when there is no display, and when the window failed to
  // open.
  if (!m_Window) {
    // No window: no page window over it either.
    app.Get<engine::WebViewSettings>().headless = true;
    Size();
    // Headless, pixels are drawn only when a screenshot is wanted; otherwise the frame is still built.
    if (!plan.screenshots.empty()) m_Rasterising = DrawHeadless("screenshots are asked for");
    // The asked size rules, whatever the start-up sets (a fixed orientation). A camera drawing into a
    // texture needs pixels even with no screenshot (scripts read them): the software renderer takes
    // over from the first frame that has one.
    m_StartHook = app.AddHook(engine::FramePhase::FrameStart, [this] {
      Size();
      DrawTargetsWhenNeeded();
    });
  }
  if (!plan.screenshots.empty()) {
    m_CaptureHook = app.AddHook(engine::FramePhase::FrameStart, [this] {
      if (m_NextShot >= m_Plan.screenshots.size() || m_Plan.screenshots[m_NextShot].afterStart) return;
      // At the start of a frame the clock still shows the previous one, so the step is added to
      // get the time that the end hook will see.
      double frameTime = m_App.time().time + m_App.time().deltaTime;
      if (m_Plan.screenshots[m_NextShot].seconds <= frameTime + 1e-9)
        m_App.Get<engine::Graphics>().renderer().RequestCapture();
    });
    m_EndHook = app.AddHook(engine::FramePhase::FrameEnd, [this] {
      double now = m_App.time().time;
      if (m_NextShot >= m_Plan.screenshots.size() || m_Plan.screenshots[m_NextShot].afterStart ||
          m_Plan.screenshots[m_NextShot].seconds > now + 1e-9)
        return;
      // Read once: a window's frame is handed out a single time.
      ShotJob job;
      job.pixels = m_App.Get<engine::Graphics>().renderer().ReadPixels();
      job.time = now;
      // Every shot that is due shares this frame: after a step from 1.0 to 1.5, shots at 1.1 and
      // 1.4 both get the picture of 1.5.
      while (m_NextShot < m_Plan.screenshots.size() && !m_Plan.screenshots[m_NextShot].afterStart &&
             m_Plan.screenshots[m_NextShot].seconds <= now + 1e-9)
        job.files.push_back(m_Plan.screenshots[m_NextShot++].file);
      Queue(std::move(job));
    });
  }
}

void RunDisplay::Queue(ShotJob job) {
  std::lock_guard<std::mutex> lock(m_ShotLock);
  m_Shots.push_back(std::move(job));
  // The thread starts with the first shot, so a run without any has none.
  if (!m_Writer.joinable()) m_Writer = std::thread([this] { WriteShots(); });
  m_ShotWake.notify_one();
}

void RunDisplay::WriteShots() {
  engine::Log& log = m_App.log();  // thread-safe; the app outlives the display
  std::unique_lock<std::mutex> lock(m_ShotLock);
  for (;;) {
    // A stop request alone does not end the loop while shots are queued; they are written first.
    m_ShotWake.wait(lock, [this] { return m_StopWriter || !m_Shots.empty(); });
    if (m_Shots.empty()) return;  // stopping, and nothing left
    ShotJob job = std::move(m_Shots.front());
    m_Shots.pop_front();
    // Set before the lock is released. The queue may be empty while a file is still being written,
    // and FinishScreenshots needs this flag to tell.
    m_Writing = true;
    lock.unlock();
    std::string why = "the renderer keeps no pixels";
    engine::Bytes png = job.pixels ? job.pixels->EncodeToPNG(&why) : nullptr;
    for (const std::filesystem::path& file : job.files) {
      std::string failure = why;
      if (png && engine::WriteFileAtomic(file, png, &failure)) {
        ++m_Written;
        log.Write(engine::LogLevel::Info,
                  fmt::format("[screenshot] {} at {:.3f} s", file.string(), job.time));
      } else {
        ++m_Failed;
        log.Write(engine::LogLevel::Error, "[screenshot] " + file.string() + " not written: " + failure);
      }
    }
    lock.lock();
    m_Writing = false;
    m_ShotDone.notify_all();
  }
}

void RunDisplay::FinishScreenshots() {
  std::unique_lock<std::mutex> lock(m_ShotLock);
  m_ShotDone.wait(lock, [this] { return m_Shots.empty() && !m_Writing; });
}

// Turns offsets into game times: start+2 with the start at 7.5 becomes 9.5. Only the shots not yet
// taken are sorted again, as m_NextShot points among them. A repeated call finds no offsets left
// and changes nothing.
void RunDisplay::ScriptsStarted(double now) {
  bool any = false;
  for (size_t i = m_NextShot; i < m_Plan.screenshots.size(); ++i) {
    ScreenshotSpec& s = m_Plan.screenshots[i];
    if (!s.afterStart) continue;
    s.afterStart = false;
    s.seconds += now;
    any = true;
  }
  if (any)
    std::stable_sort(m_Plan.screenshots.begin() + static_cast<std::ptrdiff_t>(m_NextShot),
                     m_Plan.screenshots.end(),
                     [](const ScreenshotSpec& a, const ScreenshotSpec& b) { return a.seconds < b.seconds; });
}

// The hooks go first so that no frame can call into a half-destroyed object. Joining the writer
// then waits until the queued shots are on disk.
RunDisplay::~RunDisplay() {
  if (m_StartHook) m_App.RemoveHook(m_StartHook);
  if (m_EndHook) m_App.RemoveHook(m_EndHook);
  if (m_CaptureHook) m_App.RemoveHook(m_CaptureHook);
  {
    std::lock_guard<std::mutex> lock(m_ShotLock);
    m_StopWriter = true;
    m_ShotWake.notify_one();
  }
  if (m_Writer.joinable()) m_Writer.join();
  size_t missed = m_Plan.screenshots.size() - std::min(m_NextShot, m_Plan.screenshots.size());
  if (missed > 0)
    engine::LogError(fmt::format("[screenshot] {} screenshot(s) not taken: the run ended first", missed));
  m_Window.reset();
}

void RunDisplay::DrawTargetsWhenNeeded() {
  if (m_Rasterising) return;
  engine::Graphics& graphics = m_App.Get<engine::Graphics>();
  if (dynamic_cast<engine::SdlRenderer*>(&graphics.renderer())) {
    m_Rasterising = true;
    return;
  }
  bool wanted = false;
  {
    // The camera list is asked for without naming an app, so this one is made current first.
    engine::App::Scope scope(m_App);
    for (engine::Camera* c : engine::Camera::allCameras()) wanted = wanted || c->targetTexture != nullptr;
  }
  if (!wanted) return;
  // Set whatever DrawHeadless returns, so a failure is logged once and not on every frame.
  m_Rasterising = true;
  DrawHeadless("a camera draws into a texture");
}

bool RunDisplay::DrawHeadless(const char* why) {
  std::string fallback;
  try {
    auto renderer =
        engine::SdlRenderer::CreateOffscreen(m_Plan.width, m_Plan.height, m_Plan.renderer, &fallback);
    std::string what = renderer->Describe();
    // The renderer is replaced only after the new one exists, so a failure leaves the present one
    // in use. Its description was read earlier because the pointer is moved away here.
    m_App.Get<engine::Graphics>().SetRenderer(std::move(renderer));
    if (!fallback.empty()) what += " (no OpenGL: " + fallback + ")";
    engine::LogInfo(fmt::format("[display] {}: drawing headless frames with {}", why, what));
    return true;
  } catch (const std::exception& e) {
    engine::LogError(fmt::format("[display] {}, but no headless renderer can be made: {}", why, e.what()));
    return false;
  }
}

void RunDisplay::Size() {
  engine::Screen& screen = m_App.Get<engine::Screen>();
  if (screen.width() != m_Plan.width || screen.height() != m_Plan.height)
    screen.SetResolution(m_Plan.width, m_Plan.height);
}

}  // namespace shoal::app
