#pragma once
// Scales a root canvas to the screen. Beside a root `Canvas`, it sets the canvas's scale factor:
// the canvas's rectangle becomes the screen's size divided by it, and everything below is drawn, and
// hit, that much larger. The canvas follows the screen's size every frame (a resized window, another
// orientation). On a nested canvas it does nothing.
#include "engine/scene/Component.h"
#include "engine/scene/Node.h"

namespace engine {

class CanvasScaler : public Component {
 public:
  enum class ScaleMode {
    ConstantPixelSize = 0,    // one canvas unit is `scaleFactor` pixels
    ScaleWithScreenSize = 1,  // the layout keeps its proportions from `referenceResolution`
  };

  const char* TypeName() const override { return "CanvasScaler"; }
  bool WantsFrameCalls() const override { return false; }
  void OnEnable() override;
  void OnDisable() override;

  ScaleMode uiScaleMode = ScaleMode::ConstantPixelSize;
  void SetScaleMode(ScaleMode mode);

  // ConstantPixelSize: pixels per canvas unit (positive, finite).
  float scaleFactor() const { return m_ScaleFactor; }
  void SetScaleFactor(float factor);
  // ScaleWithScreenSize: the screen size the layout is designed for (both sides positive, finite).
  Vector2 referenceResolution() const { return m_ReferenceResolution; }
  void SetReferenceResolution(Vector2 resolution);
  // ScaleWithScreenSize: 0 scales by the width's ratio, 1 by the height's, between them a blend of
  // both on a logarithmic scale (so 0.5 of twice as wide and half as high is 1). In 0..1.
  float matchWidthOrHeight() const { return m_Match; }
  void SetMatchWidthOrHeight(float match);

  // Pixels per canvas unit on a screen of this size.
  float ScaleFor(Vector2 screenSize) const;

 private:
  void Refit();
  float m_ScaleFactor = 1;
  Vector2 m_ReferenceResolution{800, 600};
  float m_Match = 0;
};

}  // namespace engine
