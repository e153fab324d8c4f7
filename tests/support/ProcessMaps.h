#pragma once
// What this process has mapped: whether a shared library whose file name starts with `prefix`
// (e.g. "libwebkit2gtk-4.1.so") is among the files of /proc/self/maps.
#include <fstream>
#include <string>

namespace shoal::test {

inline bool MapsLibrary(const std::string& prefix) {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    const size_t slash = line.rfind('/');
    if (slash != std::string::npos && line.compare(slash + 1, prefix.size(), prefix) == 0) return true;
  }
  return false;
}

}  // namespace shoal::test
