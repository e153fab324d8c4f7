#pragma once
// Small text helpers shared by the engine and the shell.
#include <string>
#include <string_view>

namespace engine {

// Letters A to Z made lower case; every other byte (UTF-8 included) is kept. Paths and manifest names
// compare this way, whatever the locale.
inline std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace engine
