#pragma once
// Files packed inside the application ("datas/...", "Serverdatas/..."), read through the current
// activity's asset manager. Every call opens the file anew; every failure to open (no activity, no
// such file, a path that climbs out) reads as false, 0 or nothing, without a message.
#include <cstdint>
#include <string_view>

#include "engine/io/Bytes.h"

namespace shoal {

class AndroidAssets {
 public:
  static bool FileExists(std::string_view path);
  static int64_t GetFileSize(std::string_view path);
  // The whole file; null when it cannot be opened (an empty file gives an empty buffer).
  static engine::Bytes ReadAllBytes(std::string_view path);
};

}  // namespace shoal
