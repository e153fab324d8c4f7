#pragma once
// Screen and run-time settings of one app: size, safe area, orientation with the four auto-rotation
// flags, sleep time-out, running in the background, target frame rate (kept in Time). Headless, the
// screen is a virtual 1280 x 720 (landscape) surface. One per App: App::Get<Screen>().
#include "engine/core/App.h"
#include "engine/scene/Node.h"

namespace engine {

enum class ScreenOrientation {
  Portrait = 1,
  PortraitUpsideDown = 2,
  LandscapeLeft = 3,
  LandscapeRight = 4,
  AutoRotation = 5
};

struct SleepTimeout {
  static constexpr int NeverSleep = -1;
  static constexpr int SystemSetting = -2;
};

class Screen {
 public:
  explicit Screen(App& app) : m_App(app) {}

  int width() const { return m_Width; }
  int height() const { return m_Height; }
  // Resizes the surface; the safe area follows unless it was set.
  void SetResolution(int width, int height);
  Rect safeArea() const { return m_SafeAreaSet ? m_SafeArea : Rect{0, 0, float(m_Width), float(m_Height)}; }
  void SetSafeArea(const Rect& area) {
    m_SafeArea = area;
    m_SafeAreaSet = true;
  }
  float dpi = 160;

  ScreenOrientation orientation() const { return m_Orientation; }
  // A fixed portrait orientation makes the surface taller than wide, a landscape one wider.
  void SetOrientation(ScreenOrientation o);
  bool autorotateToPortrait = true;
  bool autorotateToPortraitUpsideDown = true;
  bool autorotateToLandscapeLeft = true;
  bool autorotateToLandscapeRight = true;

  int sleepTimeout = SleepTimeout::SystemSetting;
  bool runInBackground = false;

  int targetFrameRate() const { return m_App.time().targetFrameRate; }
  void SetTargetFrameRate(int fps) { m_App.time().targetFrameRate = fps; }

  static Screen& Current();

 private:
  App& m_App;
  int m_Width = 1280, m_Height = 720;
  Rect m_SafeArea;
  bool m_SafeAreaSet = false;
  ScreenOrientation m_Orientation = ScreenOrientation::LandscapeLeft;
};

}  // namespace engine
