#include "engine/ui/CanvasScaler.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/ui/Canvas.h"

namespace engine {

namespace {
std::string Number(float v) {
  std::string s = std::to_string(v);
  while (s.size() > 1 && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}
}  // namespace

void CanvasScaler::SetScaleMode(ScaleMode mode) {
  uiScaleMode = mode;
  Refit();
}

void CanvasScaler::SetScaleFactor(float factor) {
  if (!(std::isfinite(factor) && factor > 0))
    throw std::invalid_argument("scaleFactor must be a positive number, not " + Number(factor));
  m_ScaleFactor = factor;
  Refit();
}

void CanvasScaler::SetReferenceResolution(Vector2 resolution) {
  auto ok = [](float v) { return std::isfinite(v) && v > 0; };
  if (!ok(resolution.x) || !ok(resolution.y))
    throw std::invalid_argument("referenceResolution must have a positive width and height, not [" +
                                Number(resolution.x) + ", " + Number(resolution.y) + "]");
  m_ReferenceResolution = resolution;
  Refit();
}

void CanvasScaler::SetMatchWidthOrHeight(float match) {
  if (!(match >= 0 && match <= 1))
    throw std::invalid_argument("matchWidthOrHeight must be in 0..1, not " + Number(match));
  m_Match = match;
  Refit();
}

float CanvasScaler::ScaleFor(Vector2 screen) const {
  if (uiScaleMode != ScaleMode::ScaleWithScreenSize) return m_ScaleFactor;
  // A screen with no area yet (a minimised window) keeps the layout at its reference size.
  if (!(screen.x > 0 && screen.y > 0)) return 1;
  // Blending the logarithms makes a screen twice as wide and half as high come out at 1 for 0.5,
  // where a plain average of the ratios would give 1.25.
  float logWidth = std::log2(screen.x / m_ReferenceResolution.x);
  float logHeight = std::log2(screen.y / m_ReferenceResolution.y);
  return std::exp2(logWidth + (logHeight - logWidth) * m_Match);
}

void CanvasScaler::OnEnable() {
  Refit();
}

void CanvasScaler::OnDisable() {
  Refit();
}

void CanvasScaler::Refit() {
  if (!gameObject() || IsDestroyed()) return;
  if (auto* canvas = gameObject()->GetComponent<Canvas>()) canvas->FitToScreen();
}

}  // namespace engine
