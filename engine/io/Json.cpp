/*
 * Parses JSON text into a rapidjson document under a size and a depth limit. ParseJson checks the
 * size, then hands a Generator to Document::Populate, which lets it feed parse events into the
 * document. Those events pass through DepthGuard, which can stop the parser at an opening bracket.
 * The outcome returns through the Generator's fields, because Populate itself reports no error.
 */
#include "engine/io/Json.h"

#include <rapidjson/encodedstream.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

namespace engine {

namespace {

// Forwards every event to the document and refuses to open a container beyond the depth limit.
struct DepthGuard {
  rapidjson::Document& doc;
  size_t maxDepth;
  size_t depth = 0;
  bool tooDeep = false;

  bool Null() { return doc.Null(); }
  bool Bool(bool b) { return doc.Bool(b); }
  bool Int(int i) { return doc.Int(i); }
  bool Uint(unsigned u) { return doc.Uint(u); }
  bool Int64(int64_t i) { return doc.Int64(i); }
  bool Uint64(uint64_t u) { return doc.Uint64(u); }
  bool Double(double d) { return doc.Double(d); }
  bool RawNumber(const char* s, rapidjson::SizeType n, bool copy) { return doc.RawNumber(s, n, copy); }
  bool String(const char* s, rapidjson::SizeType n, bool copy) { return doc.String(s, n, copy); }
  bool Key(const char* s, rapidjson::SizeType n, bool copy) { return doc.Key(s, n, copy); }
  bool Open() {
    // Counts before the document sees the container. With maxDepth 2, the third bracket of
    // "[[[1]]]" raises depth to 3 and the false return makes the reader stop. That gives only a
    // general termination error, so tooDeep records the real reason.
    if (++depth > maxDepth) {
      tooDeep = true;
      return false;
    }
    return true;
  }
  bool StartObject() { return Open() && doc.StartObject(); }
  bool EndObject(rapidjson::SizeType n) {
    // Siblings do not add up: "[[],[]]" reaches depth 2, not 3.
    --depth;
    return doc.EndObject(n);
  }
  bool StartArray() { return Open() && doc.StartArray(); }
  bool EndArray(rapidjson::SizeType n) {
    --depth;
    return doc.EndArray(n);
  }
};

struct Generator {
  std::string_view text;
  size_t maxDepth;
  rapidjson::ParseResult result;
  bool tooDeep = false;

  bool operator()(rapidjson::Document& doc) {
    rapidjson::MemoryStream ms(text.data(), text.size());
    // This stream type skips a UTF-8 byte order mark at the start, and the length given to the
    // memory stream means text needs no closing zero.
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> is(ms);
    DepthGuard guard{doc, maxDepth};
    rapidjson::Reader reader;
    result = reader.Parse<rapidjson::kParseIterativeFlag>(is, guard);
    tooDeep = guard.tooDeep;
    // Populate takes the finished value only when this is true.
    return !result.IsError();
  }
};

}  // namespace

std::string JsonParseResult::Describe() const {
  if (ok) return {};
  return message + " at offset " + std::to_string(offset);
}

JsonParseResult ParseJson(rapidjson::Document& doc, std::string_view text, const JsonLimits& limits) {
  JsonParseResult out;
  // Clears old content up front, so the size refusal below also leaves null.
  doc.SetNull();
  if (text.size() > limits.maxBytes) {
    out.ok = false;
    out.message = "larger than " + std::to_string(limits.maxBytes) + " bytes (" +
                  std::to_string(text.size()) + " bytes)";
    out.offset = limits.maxBytes;
    return out;
  }
  Generator gen{text, limits.maxDepth, {}};
  doc.Populate(gen);
  if (gen.result.IsError()) {
    doc.SetNull();
    out.ok = false;
    out.offset = gen.result.Offset();
    // tooDeep is asked first, since the reader's own code would only say that parsing was
    // terminated.
    out.message = gen.tooDeep ? "nested deeper than " + std::to_string(limits.maxDepth) + " levels"
                              : rapidjson::GetParseError_En(gen.result.Code());
  }
  return out;
}

}  // namespace engine
