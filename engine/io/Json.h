#pragma once
// The one way to parse a JSON document that came from outside (a server, a package, a file, a
// script, the Android side). The parser is iterative, so no input can run the stack out, and a
// document deeper or larger than the limits is refused before anything reads it.
#include <cstddef>
#include <string>
#include <string_view>

#include <rapidjson/document.h>

namespace engine {

struct JsonLimits {
  // Far deeper than any document of ours, far shallower than what a recursive walk over the
  // parsed tree could take on an 8 MB stack (or a fuzzer's thread).
  size_t maxDepth = 128;
  // Larger than any manifest, scene or settings file, smaller than a memory problem.
  size_t maxBytes = 64u << 20;
};

struct JsonParseResult {
  bool ok = true;
  // A readable reason without the offset ("Missing a comma or ']' after an array element.",
  // "nested deeper than 128 levels", "larger than 67108864 bytes"), and where it went wrong.
  std::string message;
  size_t offset = 0;
  explicit operator bool() const { return ok; }
  // "<message> at offset <offset>"; empty when the parse succeeded.
  std::string Describe() const;
};

// Parses `text` into `doc` (replacing what it held) with rapidjson's default rules. On failure
// `doc` holds null and the result says why.
JsonParseResult ParseJson(rapidjson::Document& doc, std::string_view text, const JsonLimits& limits = {});

}  // namespace engine
