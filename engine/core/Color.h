/*
 * Holds colours in two forms: floats for arithmetic and bytes for storage. The Color operators
 * work channel by channel, alpha included, and never clamp, so a sum such as white plus white
 * holds 2 in every channel. Color32::From brings such values back into range when it packs them,
 * and ToColor goes the other way through Color::FromBytes.
 */
#pragma once
// An RGBA colour with float channels in 0..1 (the user-interface widgets' colour type).
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace engine {

struct Color {
  // A default colour is opaque black, because alpha alone starts at 1.
  float r = 0, g = 0, b = 0, a = 1;

  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}

  static constexpr Color white() { return {1, 1, 1, 1}; }
  static constexpr Color black() { return {0, 0, 0, 1}; }
  static constexpr Color red() { return {1, 0, 0, 1}; }
  static constexpr Color green() { return {0, 1, 0, 1}; }
  static constexpr Color blue() { return {0, 0, 1, 1}; }
  // Green and blue are 235/255 and 4/255, so this is not the pure 1, 1, 0 mix.
  static constexpr Color yellow() { return {1, 0.92156863f, 0.015686275f, 1}; }
  static constexpr Color cyan() { return {0, 1, 1, 1}; }
  static constexpr Color magenta() { return {1, 0, 1, 1}; }
  static constexpr Color gray() { return {0.5f, 0.5f, 0.5f, 1}; }
  static constexpr Color clear() { return {0, 0, 0, 0}; }

  // Linear blend, t clamped to 0..1.
  static Color Lerp(const Color& x, const Color& y, float t) {
    // Only t is limited: a t of 1.5 gives y itself, while end colours outside 0..1 blend as they
    // are.
    t = std::clamp(t, 0.0f, 1.0f);
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
  }
  // From 8-bit channels.
  static constexpr Color FromBytes(int r8, int g8, int b8, int a8 = 255) {
    // The bytes are not range-checked; 300 would give about 1.18.
    return {r8 / 255.0f, g8 / 255.0f, b8 / 255.0f, a8 / 255.0f};
  }

  // Exact float comparison: colours reached by different arithmetic may differ in the last bit and
  // compare unequal.
  friend constexpr bool operator==(const Color& x, const Color& y) {
    return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
  }
  friend constexpr Color operator+(const Color& x, const Color& y) {
    return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a};
  }
  friend constexpr Color operator-(const Color& x, const Color& y) {
    return {x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a};
  }
  friend constexpr Color operator*(const Color& x, const Color& y) {
    return {x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a};
  }
  // Alpha scales too, so opaque white times 0.5 is half-transparent grey.
  friend constexpr Color operator*(const Color& x, float s) { return {x.r * s, x.g * s, x.b * s, x.a * s}; }
  friend constexpr Color operator/(const Color& x, float s) { return {x.r / s, x.g / s, x.b / s, x.a / s}; }
};

// An 8-bit RGBA colour, as vertices carry it.
struct Color32 {
  uint8_t r = 255, g = 255, b = 255, a = 255;
  constexpr Color32() = default;
  constexpr Color32(uint8_t r_, uint8_t g_, uint8_t b_, uint8_t a_ = 255) : r(r_), g(g_), b(b_), a(a_) {}
  // Channels of a float colour, clamped to 0..1 and rounded.
  static Color32 From(const Color& c) {
    // Clamping must come before the cast, as a value outside 0..255 would not fit the byte. Halves
    // round up: 0.5 * 255 = 127.5 becomes 128.
    auto q = [](float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return {q(c.r), q(c.g), q(c.b), q(c.a)};
  }
  Color ToColor() const { return Color::FromBytes(r, g, b, a); }
  friend constexpr bool operator==(const Color32&, const Color32&) = default;
};

}  // namespace engine
