/*
 * Rounds a number to a fixed count of decimals through text, then prints the rounded value without
 * trailing zeros.
 */
#include "core/NumberFormat.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace shoal {

std::string FormatShortest(double value, int decimals) {
  if (!std::isfinite(value)) return "0";
  char fixed[64];
  std::snprintf(fixed, sizeof fixed, "%.*f", decimals, value);
  double back = std::strtod(fixed, nullptr);
  if (back == 0) back = 0;  // "-0.00" shows as 0
  char out[400];
  auto res = std::to_chars(out, out + sizeof out, back, std::chars_format::fixed);
  return std::string(out, res.ptr);
}

// 1572864 bytes come out as "1.5" and 1048576 bytes as "1".
std::string FormatMB(double bytes) {
  return FormatShortest(bytes * 0.0009765625 * 0.0009765625, 2);
}

}  // namespace shoal
