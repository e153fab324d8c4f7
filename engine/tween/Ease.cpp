/*
 * Computes eased fractions from a linear fraction of time, without keeping any state. EaseValue
 * clamps its input and picks a formula by curve; the bounce and flash curves go through shared
 * helpers that expect a value already in 0..1. Most in-out curves are two half-size pieces that
 * meet at t = 0.5. The code and name lookups rely on the enum values running without gaps from 0
 * to kEaseCodeCount - 1.
 */
#include "engine/tween/Ease.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kBack = 1.70158f;             // overshoot of the back curves (about 10%)
constexpr float kBackInOut = kBack * 1.525f;  // the same overshoot for each half
constexpr int kFlashes = 3;                   // half-cycles of the flash curves (odd: ends at 1)

float OutBounce(float t) {
  constexpr float n = 7.5625f, d = 2.75f;
  if (t < 1 / d) return n * t * t;
  if (t < 2 / d) {
    t -= 1.5f / d;
    return n * t * t + 0.75f;
  }
  if (t < 2.5f / d) {
    t -= 2.25f / d;
    return n * t * t + 0.9375f;
  }
  t -= 2.625f / d;
  return n * t * t + 0.984375f;
}

// A triangle wave that goes 0 -> 1 -> 0 -> 1 over kFlashes half-cycles of the phase.
float Triangle(float phase) {
  // Phase 0.4 gives p = 1.2, the second half-cycle, which falls: 1 - 0.2 = 0.8. The cap below
  // keeps a product that rounds up to 3 in the last half-cycle.
  if (phase >= 1) return 1;
  float p = phase * kFlashes;
  int i = std::min(static_cast<int>(p), kFlashes - 1);
  float f = p - static_cast<float>(i);
  return i % 2 == 0 ? f : 1 - f;
}

// Two half parabolas: 0.25 gives 0.125 and 0.75 gives 0.875. InOutFlash uses it as well, to shape
// its phase.
float InOutQuad(float t) {
  return t < 0.5f ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2.0f) / 2;
}

}  // namespace

Ease EaseFromCode(int code) {
  // Checked before the cast, so a stray code from a script does not become an Ease without a
  // curve.
  if (code < 0 || code >= kEaseCodeCount) return kDefaultEase;
  return static_cast<Ease>(code);
}

std::string_view EaseName(Ease e) {
  // Indexed by the enum's value, so a new curve needs its name at the same position here and a
  // larger kEaseCodeCount.
  static constexpr std::string_view names[kEaseCodeCount] = {
      "Unset",      "Linear",       "InSine",  "OutSine",  "InOutSine",  "InQuad",
      "OutQuad",    "InOutQuad",    "InCubic", "OutCubic", "InOutCubic", "InQuart",
      "OutQuart",   "InOutQuart",   "InQuint", "OutQuint", "InOutQuint", "InExpo",
      "OutExpo",    "InOutExpo",    "InCirc",  "OutCirc",  "InOutCirc",  "InElastic",
      "OutElastic", "InOutElastic", "InBack",  "OutBack",  "InOutBack",  "InBounce",
      "OutBounce",  "InOutBounce",  "Flash",   "InFlash",  "OutFlash",   "InOutFlash"};
  int i = static_cast<int>(e);
  return i >= 0 && i < kEaseCodeCount ? names[i] : "?";
}

float EaseValue(Ease e, float t) {
  // The circular curves depend on this: beyond 1, the square root in InCirc would get a negative
  // number.
  t = std::clamp(t, 0.0f, 1.0f);
  switch (e) {
    case Ease::Unset:
      // kDefaultEase must not be Unset, or this call would never end.
      return EaseValue(kDefaultEase, t);
    case Ease::Linear:
      return t;
    case Ease::InSine:
      return 1 - std::cos(t * kPi / 2);
    case Ease::OutSine:
      return std::sin(t * kPi / 2);
    case Ease::InOutSine:
      return -(std::cos(kPi * t) - 1) / 2;
    case Ease::InQuad:
      return t * t;
    case Ease::OutQuad:
      return 1 - (1 - t) * (1 - t);
    case Ease::InOutQuad:
      return InOutQuad(t);
    case Ease::InCubic:
      return t * t * t;
    case Ease::OutCubic:
      return 1 - std::pow(1 - t, 3.0f);
    case Ease::InOutCubic:
      return t < 0.5f ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3.0f) / 2;
    case Ease::InQuart:
      return t * t * t * t;
    case Ease::OutQuart:
      return 1 - std::pow(1 - t, 4.0f);
    case Ease::InOutQuart:
      return t < 0.5f ? 8 * t * t * t * t : 1 - std::pow(-2 * t + 2, 4.0f) / 2;
    case Ease::InQuint:
      return t * t * t * t * t;
    case Ease::OutQuint:
      return 1 - std::pow(1 - t, 5.0f);
    case Ease::InOutQuint:
      return t < 0.5f ? 16 * t * t * t * t * t : 1 - std::pow(-2 * t + 2, 5.0f) / 2;
    case Ease::InExpo:
      // The power alone would give 2^-10, about 0.001, at t = 0, so the start is set to exactly 0.
      // OutExpo does the same for its end.
      return t == 0 ? 0 : std::pow(2.0f, 10 * t - 10);
    case Ease::OutExpo:
      return t == 1 ? 1 : 1 - std::pow(2.0f, -10 * t);
    case Ease::InOutExpo:
      if (t == 0 || t == 1) return t;
      return t < 0.5f ? std::pow(2.0f, 20 * t - 10) / 2 : (2 - std::pow(2.0f, -20 * t + 10)) / 2;
    case Ease::InCirc:
      return 1 - std::sqrt(1 - t * t);
    case Ease::OutCirc:
      return std::sqrt(1 - (t - 1) * (t - 1));
    case Ease::InOutCirc:
      return t < 0.5f ? (1 - std::sqrt(1 - 4 * t * t)) / 2
                      : (std::sqrt(1 - std::pow(-2 * t + 2, 2.0f)) + 1) / 2;
    case Ease::InElastic: {
      // The formula leaves a small remainder at t = 0, so both ends are returned exactly.
      if (t == 0 || t == 1) return t;
      // One swing takes 3 units of t * 10, that is 0.3 of the duration.
      constexpr float c = 2 * kPi / 3;
      return -std::pow(2.0f, 10 * t - 10) * std::sin((t * 10 - 10.75f) * c);
    }
    case Ease::OutElastic: {
      if (t == 0 || t == 1) return t;
      constexpr float c = 2 * kPi / 3;
      return std::pow(2.0f, -10 * t) * std::sin((t * 10 - 0.75f) * c) + 1;
    }
    case Ease::InOutElastic: {
      if (t == 0 || t == 1) return t;
      // One swing takes 4.5 units of 20 * t, 0.225 of the duration. At t = 0.5 the sine is -1 and
      // both halves give 0.5.
      constexpr float c = 2 * kPi / 4.5f;
      return t < 0.5f ? -(std::pow(2.0f, 20 * t - 10) * std::sin((20 * t - 11.125f) * c)) / 2
                      : std::pow(2.0f, -20 * t + 10) * std::sin((20 * t - 11.125f) * c) / 2 + 1;
    }
    case Ease::InBack:
      // Dips to about -0.1 near t = 0.42 before rising to 1.
      return (kBack + 1) * t * t * t - kBack * t * t;
    case Ease::OutBack: {
      float u = t - 1;
      return 1 + (kBack + 1) * u * u * u + kBack * u * u;
    }
    case Ease::InOutBack:
      return t < 0.5f ? (std::pow(2 * t, 2.0f) * ((kBackInOut + 1) * 2 * t - kBackInOut)) / 2
                      : (std::pow(2 * t - 2, 2.0f) * ((kBackInOut + 1) * (t * 2 - 2) + kBackInOut) + 2) / 2;
    case Ease::InBounce:
      // The out curve turned round in both time and value.
      return 1 - OutBounce(1 - t);
    case Ease::OutBounce:
      return OutBounce(t);
    case Ease::InOutBounce:
      return t < 0.5f ? (1 - OutBounce(1 - 2 * t)) / 2 : (1 + OutBounce(2 * t - 1)) / 2;
    case Ease::Flash:
      return Triangle(t);
    case Ease::InFlash:
      // The flash variants ease the phase, not the result: at t = 0.5 the phase is 0.25, p is 0.75
      // and the value 0.75.
      return Triangle(t * t);
    case Ease::OutFlash:
      return Triangle(1 - (1 - t) * (1 - t));
    case Ease::InOutFlash:
      return Triangle(InOutQuad(t));
  }
  // Reached only by a value that is not in the enum, which then plays as linear.
  return t;
}

}  // namespace engine
