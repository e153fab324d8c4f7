// The shared bounded JSON parse: every document from outside goes through it.
#include <gtest/gtest.h>

#include <string>

#include "engine/io/Json.h"

namespace {

std::string Nested(size_t depth, char open = '[', char close = ']') {
  return std::string(depth, open) + std::string(depth, close);
}

TEST(ParseJson, RefusesWhatIsTooDeepOrTooLargeAndKeepsWhatIsNot) {
  engine::JsonLimits small;
  small.maxDepth = 4;
  small.maxBytes = 32;
  struct Case {
    std::string text;
    bool ok;
    const char* message;
    size_t offset;
  } cases[] = {
      {"[[[[]]]]", true, "", 0},
      {R"({"a":{"b":[{"c":1}]}})", true, "", 0},
      {"[[[[[]]]]]", false, "nested deeper than 4 levels", 4},
      {R"({"a":{"b":[{"c":[1]}]}})", false, "nested deeper than 4 levels", 16},
      {std::string(40, ' ') + "1", false, "larger than 32 bytes (41 bytes)", 32},
      {"[1,]", false, "Invalid value.", 3},
      {"", false, "The document is empty.", 0},
      {"[1] 2", false, "The document root must not be followed by other values.", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    rapidjson::Document doc;
    doc.Parse("[\"stale\"]");
    engine::JsonParseResult r = engine::ParseJson(doc, c.text, small);
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(r.offset, c.offset);
    if (!c.ok) {
      EXPECT_TRUE(doc.IsNull());  // nothing half-built is left for the caller to read
      EXPECT_EQ(r.Describe(), std::string(c.message) + " at offset " + std::to_string(c.offset));
    }
  }
}

// The hostile case: 400 KB of brackets, with the default limits, on whatever stack the test has.
TEST(ParseJson, DeepDocumentsNeverReachTheStack) {
  for (auto [open, close] : {std::pair{'[', ']'}, std::pair{'{', '}'}}) {
    std::string text = open == '[' ? Nested(200000) : "";
    if (open == '{')
      for (int i = 0; i < 50000; ++i) text += "{\"a\":";
    rapidjson::Document doc;
    engine::JsonParseResult r = engine::ParseJson(doc, text);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "nested deeper than 128 levels");
  }
  rapidjson::Document doc;
  ASSERT_TRUE(engine::ParseJson(doc, Nested(128)));
  EXPECT_TRUE(doc.IsArray());
  // Texts are copied into the document: it outlives the input.
  std::string text = R"({"k":"\u4e2d文"})";
  ASSERT_TRUE(engine::ParseJson(doc, text));
  text.assign(text.size(), 'x');
  EXPECT_STREQ(doc["k"].GetString(), "中文");
}

}  // namespace
