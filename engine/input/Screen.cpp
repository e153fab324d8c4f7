/*
 * Validates and stores the surface size, and swaps its sides when a fixed orientation needs it.
 */
#include "engine/input/Screen.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace engine {

void Screen::SetResolution(int width, int height) {
  if (width <= 0 || height <= 0)
    throw std::invalid_argument("Screen::SetResolution: " + std::to_string(width) + "x" +
                                std::to_string(height));
  m_Width = width;
  m_Height = height;
}

void Screen::SetOrientation(ScreenOrientation o) {
  m_Orientation = o;
  bool portrait = o == ScreenOrientation::Portrait || o == ScreenOrientation::PortraitUpsideDown;
  bool landscape = o == ScreenOrientation::LandscapeLeft || o == ScreenOrientation::LandscapeRight;
  // Portrait turns 1280 x 720 into 720 x 1280; a square surface, one that already fits and
  // AutoRotation leave the sides alone.
  if ((portrait && m_Width > m_Height) || (landscape && m_Height > m_Width)) std::swap(m_Width, m_Height);
}

Screen& Screen::Current() {
  return CurrentState<Screen>("Screen::Current");
}

}  // namespace engine
