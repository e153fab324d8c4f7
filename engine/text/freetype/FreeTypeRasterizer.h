#pragma once
// The FreeType backend of the font module: the library of one FontLibrary, faces read from bytes as
// rasterizers, and the system font found through fontconfig.
#include <memory>
#include <string>

#include "engine/io/Bytes.h"
#include "engine/text/Rasterizer.h"

namespace engine {

class FreeTypeLibrary {
 public:
  // Throws std::runtime_error when FreeType cannot be initialised.
  FreeTypeLibrary();
  ~FreeTypeLibrary();
  FreeTypeLibrary(const FreeTypeLibrary&) = delete;
  FreeTypeLibrary& operator=(const FreeTypeLibrary&) = delete;

  // The first face of a TrueType, OpenType or collection file, reading from `bytes` while it lives.
  // Null with "font NAME: why" in `error` for data FreeType cannot read or a face without outlines.
  std::unique_ptr<Rasterizer> Open(const std::string& name, Bytes bytes, std::string* error);

 private:
  void* m_Library = nullptr;  // FT_Library
};

// The file of the system's font for Chinese text (fontconfig's match for sans-serif in zh-cn); empty
// when there is none.
std::string FindSystemChineseFont();

}  // namespace engine
