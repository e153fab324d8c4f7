#pragma once
// Easing curves by their integer codes, as scripts pass them. Every curve maps 0 to 0 and 1 to 1;
// elastic and back curves overshoot in between. Code 0 means "unset" and gives the default curve,
// out-quad.
#include <string_view>

namespace engine {

enum class Ease : int {
  Unset = 0,
  Linear = 1,
  InSine,
  OutSine,
  InOutSine,
  InQuad,
  OutQuad,
  InOutQuad,
  InCubic,
  OutCubic,
  InOutCubic,
  InQuart,
  OutQuart,
  InOutQuart,
  InQuint,
  OutQuint,
  InOutQuint,
  InExpo,
  OutExpo,
  InOutExpo,
  InCirc,
  OutCirc,
  InOutCirc,
  InElastic,
  OutElastic,
  InOutElastic,
  InBack,
  OutBack,
  InOutBack,
  InBounce,
  OutBounce,
  InOutBounce,
  Flash,
  InFlash,
  OutFlash,
  InOutFlash,
};

constexpr int kEaseCodeCount = 36;
constexpr Ease kDefaultEase = Ease::OutQuad;

// The curve of a code; codes outside 0..35 give the default curve.
Ease EaseFromCode(int code);
std::string_view EaseName(Ease e);

// The eased fraction at t (t clamped to 0..1).
float EaseValue(Ease e, float t);

}  // namespace engine
