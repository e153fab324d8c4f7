#pragma once
// Shared immutable byte buffers: a file's contents travel from download (or disk) to the file tables
// and into a bundle without being copied. A buffer owns its memory (a vector or a string) or maps a
// file read-only.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class ByteBuffer {
 public:
  virtual ~ByteBuffer() = default;
  virtual const uint8_t* data() const = 0;
  virtual size_t size() const = 0;
  bool empty() const { return size() == 0; }
  std::string_view view() const { return {reinterpret_cast<const char*>(data()), size()}; }
  std::string str() const { return std::string(view()); }
};

using Bytes = std::shared_ptr<const ByteBuffer>;

Bytes MakeBytes(std::vector<uint8_t> bytes);
Bytes MakeBytes(std::string bytes);
Bytes CopyBytes(const void* data, size_t size);
// Maps a regular file read-only (empty files give an empty buffer). Null when it cannot be opened.
Bytes MapFile(const std::filesystem::path& path);
// The most a whole-file read takes into memory unless the caller says otherwise.
constexpr size_t kMaxReadBytes = size_t{256} << 20;
// Reads a whole file into memory. Null when it cannot be opened or read, or is larger than
// `maxBytes` (refused before reading); the reason (without the file's name) goes to `error`.
Bytes ReadFileBytes(const std::filesystem::path& path, std::string* error = nullptr,
                    size_t maxBytes = kMaxReadBytes);

}  // namespace engine
