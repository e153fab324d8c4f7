// The "rapidjson" module as scripts use it.
#include <gtest/gtest.h>

#include <fstream>

#include "lua/LuaEnv.h"
#include "lua/modules/RapidJson.h"
#include "tests/support/LuaFixture.h"

namespace shoal::lua {
namespace {

// Drives the module through Lua chunks: C++ supplies JSON text or a Lua expression, the script
// encodes or decodes it, and asserts in the chunk come back as the error text of Run. JSON is
// handed over in the global `text`, not pasted into the chunk, so Lua's own escape rules never
// touch it. Decoding reports bad text as nil and a message, while encoding raises an error, and
// the tests check each in its own way. Tables of cases cover values and limits; generated
// documents cover size, depth and damage.
class RapidJsonTest : public test::LuaTest {
 protected:
  // `json` is assigned without local, so every later chunk run in the same environment can use it
  // without its own require.
  void Bind(LuaEnv& e) override {
    AddRapidJson(e);
    e.DoString("json = require 'rapidjson'", "setup");
  }
  // The expression is pasted into the argument list, so a case can bring options along: "{},
  // {empty_table_as_array = true}" becomes a call with two arguments. A failure is returned as
  // text starting with "error: ", which makes a failed comparison show the Lua message.
  std::string Encode(const std::string& expr) {
    std::string err = Run("out = json.encode(" + expr + ")");
    if (!err.empty()) return "error: " + err;
    return env->GetGlobal<std::string>("out");
  }
};

// The last assert compares tables by identity: a second require must give the same module table,
// so that chunks which load it separately share one json.null.
TEST_F(RapidJsonTest, ModuleInterface) {
  EXPECT_EQ(Run(R"(
    assert(json._NAME == 'rapidjson' and type(json._VERSION) == 'string')
    for _, f in ipairs{'encode', 'decode', 'load', 'dump', 'object', 'array', 'isobject', 'isarray'} do
      assert(type(json[f]) == 'function', f)
    end
    assert(json.null ~= nil and require('rapidjson') == json)
  )"),
            "");
}

// Output is compared byte for byte, so the cases with several named keys pass sort_keys; Lua's own
// table order is unspecified. An empty table says nothing about its kind and becomes an object
// unless an option, json.array or __jsontype says otherwise. Number subtypes show in the text: 1
// stays "1", while 2^53 is a float in Lua and must keep its ".0".
TEST_F(RapidJsonTest, EncodeCases) {
  struct Case {
    const char* lua;
    const char* json;
  } cases[] = {
      {"{}", "{}"},
      {"{}, {empty_table_as_array = true}", "[]"},
      {"{1, 2, 3}", "[1,2,3]"},
      {"{'a', {true, false}}", "[\"a\",[true,false]]"},
      {"{[1] = 'x', [3] = 'z'}", "{\"1\":\"x\",\"3\":\"z\"}"},  // sparse: an object with text keys
      {"{[0] = 'a', [1] = 'b'}", "{\"0\":\"a\",\"1\":\"b\"}"},
      {"json.array({})", "[]"},
      {"json.object({})", "{}"},
      {"json.object({1, 2})", "{\"1\":1,\"2\":2}"},
      {"setmetatable({}, {__jsontype = 'array'})", "[]"},
      {"{json.null, 1}", "[null,1]"},
      {"json.null", "null"},
      {"nil", "null"},
      {"1", "1"},
      {"1.0", "1.0"},
      {"-0.0", "-0.0"},
      {"0.1", "0.1"},
      {"1/3", "0.3333333333333333"},
      {"1e300", "1e+300"},
      {"math.maxinteger", "9223372036854775807"},
      {"math.mininteger", "-9223372036854775808"},
      {"2^53", "9007199254740992.0"},
      {"'中文 \"q\" \\n'", "\"中文 \\\"q\\\" \\n\""},
      {"'\\1'", "\"\\u0001\""},
      {"{a = 1, b = {c = 'd'}}, {sort_keys = true}", "{\"a\":1,\"b\":{\"c\":\"d\"}}"},
      {"{z = 1, a = 2, m = 3}, {sort_keys = true}", "{\"a\":2,\"m\":3,\"z\":1}"},
      {"{b = {1, 2}, a = {}}, {pretty = true, sort_keys = true}",
       "{\n    \"a\": {},\n    \"b\": [\n        1,\n        2\n    ]\n}"},
  };
  for (const Case& c : cases) EXPECT_EQ(Encode(c.lua), c.json) << c.lua;
}

// Each case is matched by a fragment, so the wording around it may change. Refusal must also work
// for values inside a table and for table keys, not just for the outermost value.
TEST_F(RapidJsonTest, EncodeRefusesWhatJsonCannotHold) {
  struct Case {
    const char* lua;
    const char* fragment;
  } cases[] = {
      {"function() end", "cannot encode a function value"},
      {"{f = print}", "cannot encode a function value"},
      {"coroutine.create(print)", "cannot encode a thread value"},
      {"0/0", "cannot encode NaN"},
      {"{math.huge}", "infinite"},
      {"{[true] = 1}", "table key of type boolean"},
      {"{Vector3(1, 2, 3)}", "cannot encode a userdata value"},
  };
  for (const Case& c : cases) {
    std::string got = Encode(c.lua);
    EXPECT_NE(got.find(c.fragment), std::string::npos) << c.lua << " -> " << got;
  }
  // Each cycle is built in a function called on the spot, because Encode needs a single
  // expression. The first closes through a named key, the second through array elements with one
  // table in between, so both the object and the array path must notice it.
  std::string cyc = Encode("(function() local t = {} t.self = t return t end)()");
  EXPECT_NE(cyc.find("contains itself"), std::string::npos) << cyc;
  std::string cycArr = Encode("(function() local t = {} t[1] = {t} return t end)()");
  EXPECT_NE(cycArr.find("contains itself"), std::string::npos) << cycArr;
  // A table seen twice without a cycle is fine.
  EXPECT_EQ(Encode("(function() local s = {1} return {s, s} end)()"), "[[1],[1]]");
}

// A number without fraction or exponent becomes a Lua integer if it fits 64 signed bits, otherwise
// a float: 18446744073709551615 is 2^64 - 1 and no longer fits. JSON null becomes json.null and
// not nil, so "[null, null]" keeps its length of 2 and a null member stays in its table.
TEST_F(RapidJsonTest, DecodeCases) {
  struct Case {
    const char* json;
    const char* check;  // Lua expression over `v`
  } cases[] = {
      {"{}", "json.isobject(v) and next(v) == nil"},
      {"[]", "json.isarray(v) and #v == 0"},
      {"[1, 2.5, \"x\"]",
       "v[1] == 1 and math.type(v[1]) == 'integer' and math.type(v[2]) == 'float' and v[3] == 'x'"},
      {"[1.0]", "math.type(v[1]) == 'float'"},
      {"{\"a\": null}", "v.a == json.null"},
      {"null", "v == json.null"},
      {"[null, null]", "#v == 2 and v[2] == json.null"},
      {"9223372036854775807", "v == math.maxinteger"},
      {"-9223372036854775808", "v == math.mininteger"},
      {"18446744073709551615", "math.type(v) == 'float'"},
      {"1099511627776", "v == 1 << 40"},
      {"0.1", "v == 0.1"},
      {"\"\\u4e2d\\u6587\"", "v == '中文'"},
      {"\"\\ud83d\\ude00\"", "v == '\\u{1F600}'"},
      {"{\"1\": \"x\"}", "v['1'] == 'x' and v[1] == nil"},
      {"{\"k\": {\"n\": [true]}}", "json.isobject(v.k) and json.isarray(v.k.n) and v.k.n[1] == true"},
      {" \n[1]\t ", "v[1] == 1"},
  };
  for (const Case& c : cases) {
    env->SetGlobal("text", std::string(c.json));
    // The check is pasted into an assert in the same chunk, where `v` is the decoded value. A
    // check that is false raises an error, so Run returns text instead of the expected empty
    // string.
    EXPECT_EQ(Run(std::string("v = json.decode(text) assert(") + c.check + ")"), "") << c.json;
  }
}

// Numbers are read as a correctly rounded double or an exact integer, whatever their spelling: a zero
// with a large exponent once decoded as 5e294.
TEST_F(RapidJsonTest, NumbersAreReadExactly) {
  // The cases sit on the edges of both number types. 4.9e-324 must stay above zero as the smallest
  // subnormal double, while 1e-400 lies below it and rounds to 0. -9223372036854775809 is one less
  // than the smallest integer and becomes the float -2^63. "-0" is read as an integer and so has
  // no sign left, unlike "-0.0".
  struct Case {
    const char* json;
    const char* check;
  } cases[] = {
      {"0E97", "v == 0 and math.type(v) == 'float'"},
      {"[-0.0e200, 0.000e37]", "v[1] == 0 and v[2] == 0"},
      {"1e-400", "v == 0"},
      {"4.9e-324", "v > 0 and v < 1e-323"},
      {"1.7976931348623157e308", "v == 1.7976931348623157e308"},
      {"0.30000000000000004", "v == 0.1 + 0.2"},
      {"-9223372036854775809", "math.type(v) == 'float' and v == -2^63"},
      {"123456789012345678901234567890", "math.type(v) == 'float' and v == 1.2345678901234568e29"},
      {"-0", "v == 0 and math.type(v) == 'integer'"},
      {"[10, -10, 1e2]", "v[1] == 10 and v[2] == -10 and v[3] == 100.0 and math.type(v[3]) == 'float'"},
  };
  for (const Case& c : cases) {
    env->SetGlobal("text", std::string(c.json));
    EXPECT_EQ(Run(std::string("v = json.decode(text) assert(") + c.check + ", tostring(v))"), "") << c.json;
  }
  // Too large is treated differently from too small: 1e400 fails the whole document, even inside
  // an array, instead of giving infinity, which the encoder would refuse.
  env->SetGlobal("text", std::string("[1, 1e400]"));
  EXPECT_EQ(Run("local v, msg = json.decode(text) assert(v == nil and msg:find('Number too big'), msg)"), "");
}

TEST_F(RapidJsonTest, InvalidJsonGivesNilAndAMessage) {
  const char* bad[] = {"",      "{",       "[1,]",     "{\"a\" 1}", "nul",
                       "[1] x", "\"\\x\"", "{'a': 1}", "\"\xff\"",  "[1]\0[2]"};
  for (const char* text : bad) {
    // As a C string the last entry ends at its NUL and reads "[1]", which is valid JSON. The
    // comparison cuts its literal at the same place, so it matches, and the full 7 bytes are then
    // put in: 3 for "[1]", 1 for the NUL and 3 for "[2]".
    std::string t = text == std::string("[1]\0[2]") ? std::string("[1]\0[2]", 7) : std::string(text);
    env->SetGlobal("text", t);
    EXPECT_EQ(Run("local v, msg = json.decode(text) assert(v == nil and type(msg) == 'string' and #msg > 0)"),
              "")
        << text;
  }
  // Offsets count from 0: the bracket, the 1, the comma and the space take 0 to 3, so the stray
  // brace stands at 4.
  env->SetGlobal("text", std::string("[1, }"));
  EXPECT_EQ(Run("local v, msg = json.decode(text) assert(msg:find('offset 4'), msg)"), "");
  // An argument of the wrong type is a mistake in the script, not in the text, so it raises an
  // error rather than returning nil and a message.
  EXPECT_NE(Run("json.decode({})").find("bad argument #1"), std::string::npos);
}

// 2.0 can come back as a float only because it is written with its fraction. The empty array is
// the delicate case: a plain empty table encodes as {}, so the decoder has to mark the table it
// makes for [] or the second encoding would change its kind.
TEST_F(RapidJsonTest, RoundTripKeepsTypesAndShape) {
  EXPECT_EQ(Run(R"(
    local src = {name = '鱼', list = {1, 2.0, -3.25, 1e-7}, nested = {{}, json.array({}), {x = json.null}},
                 big = math.maxinteger, flag = false}
    local back = json.decode(json.encode(src))
    assert(back.name == '鱼' and back.big == math.maxinteger and back.flag == false)
    assert(math.type(back.list[1]) == 'integer' and math.type(back.list[2]) == 'float')
    assert(back.list[3] == -3.25 and back.list[4] == 1e-7)
    assert(json.isobject(back.nested[1]) and json.isarray(back.nested[2]) and back.nested[3].x == json.null)
    -- decoded tables keep their kind when encoded again, empty ones included
    assert(json.encode(back.nested) == '[{},[],{"x":null}]', json.encode(back.nested))
    for _, d in ipairs{0.1, 1/3, 123456.789, 5e-324, 1.7976931348623157e308} do
      assert(json.decode(json.encode(d)) == d, d)
    end
  )"),
            "");
}

// 100,000 open brackets must be stopped by the depth limit, before the missing closing brackets
// matter, and 999 levels must still pass. The encoder has the same limit but raises an error, so
// its message is taken from Run; the 5,000 tables are nested by a loop, without any JSON text.
TEST_F(RapidJsonTest, DeepNestingIsRefusedBothWays) {
  std::string deep(100000, '[');
  env->SetGlobal("text", deep);
  EXPECT_EQ(
      Run("local v, msg = json.decode(text) assert(v == nil and msg:find('nesting deeper than 1000'), msg)"),
      "");
  std::string ok = std::string(999, '[') + std::string(999, ']');
  env->SetGlobal("text", ok);
  EXPECT_EQ(Run("assert(json.decode(text))"), "");
  std::string err = Run("local t = {} for i = 1, 5000 do t = {t} end json.encode(t)");
  EXPECT_NE(err.find("nesting deeper than 1000"), std::string::npos) << err;
}

// Two kinds of failure are told apart here. A value that cannot be encoded raises an error, as in
// encode; a file that cannot be read or written gives nil and a message.
TEST_F(RapidJsonTest, LoadAndDumpFiles) {
  auto path = (tmp.path() / "save.json").string();
  env->SetGlobal("path", path);
  EXPECT_EQ(Run("assert(json.dump({a = {1, 2}}, path, {sort_keys = true}) == true)"), "");
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "{\"a\":[1,2]}");
  EXPECT_EQ(Run("local v = json.load(path) assert(v.a[2] == 2)"), "");
  // An encoding error leaves the old file whole.
  EXPECT_NE(Run("json.dump({f = print}, path)").find("cannot encode"), std::string::npos);
  // A new stream is opened because the first one has already been read to its end.
  std::ifstream again(path);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), {}), "{\"a\":[1,2]}");
  env->SetGlobal("missing", (tmp.path() / "none.json").string());
  EXPECT_EQ(Run("local v, msg = json.load(missing) assert(v == nil and msg:find('no such file'), msg)"), "");
  // The folder "no" is never created, so the file cannot be opened for writing whatever its name.
  env->SetGlobal("baddir", (tmp.path() / "no" / "dir" / "x.json").string());
  EXPECT_EQ(Run("local ok, msg = json.dump({}, baddir) assert(ok == nil and msg:find('cannot write'), msg)"),
            "");
}

}  // namespace
}  // namespace shoal::lua

namespace shoal::lua {
namespace {

// Mutations of a valid document (bytes flipped, cut, repeated) never crash: each decodes to a value
// that encodes again, or gives nil and a message.
TEST_F(RapidJsonTest, MutatedDocumentsDecodeOrFailCleanly) {
  const std::string seed =
      R"({"a":[1,2.5,"x\u00e9",{"b":null,"c":[true,false]}],"d":{"e":"\ud83d\ude00"},"f":-12e3})";
  // A shift and xor generator with a fixed start, so each run tries the same 2000 documents and a
  // failure can be repeated. The start must not be 0, as 0 would yield nothing but 0.
  uint64_t state = 0x9e3779b97f4a7c15ull;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  for (int round = 0; round < 2000; ++round) {
    std::string text = seed;
    int edits = 1 + static_cast<int>(next() % 4);
    // An edit can leave the text empty, for example a cut at position 0. The size check ends the
    // loop then, since the next edit would take a remainder by zero.
    for (int e = 0; e < edits && !text.empty(); ++e) {
      size_t at = next() % text.size();
      switch (next() % 4) {
        case 0:
          text[at] = static_cast<char>(next() & 0xff);
          break;
        case 1:
          // Near the end fewer bytes may be left than asked for; erase and substr both stop at the
          // end of the string, so no range check is needed as long as `at` is below the size.
          text.erase(at, 1 + next() % 5);
          break;
        case 2:
          text.insert(at, text.substr(at, 1 + next() % 8));
          break;
        case 3:
          text.resize(at);
          break;
      }
    }
    env->SetGlobal("text", text);
    // nil alone means failure: a document changed into null decodes to json.null, and false is
    // told from nil by the comparison. An error raised by the encode call also fails the round, so
    // whatever is decoded must be encodable.
    EXPECT_EQ(Run(R"(
      local v, msg = json.decode(text)
      if v == nil then assert(type(msg) == 'string') else json.encode(v) end
    )"),
              "")
        << text;
  }
}

}  // namespace
}  // namespace shoal::lua

namespace shoal::lua {
namespace {

// Records whose keys come and go in shifting orders, many more than are ever remembered at once,
// short and long, similar and empty: every value lands under its own key.
TEST_F(RapidJsonTest, ManyRepeatedKeysKeepTheirValues) {
  std::string text = "[";
  for (int i = 0; i < 300; ++i) {
    text += i ? ",{" : "{";
    for (int j = 0; j < 12; ++j) {
      // 13 shares no factor with 150, so the 12 steps of one record give 12 different k; record 0
      // has 0, 13, 26, 39 and so on. The next record starts 7 further on, which shifts the keys
      // and their order.
      int k = (i * 7 + j * 13) % 150;  // of 150 keys, 12 per record
      std::string key = k % 50 == 0   ? std::string(k / 50, 'x') + "_a_key_longer_than_twenty_four_bytes"
                        : k % 25 == 0 ? std::string(k == 25 ? "" : "e")
                                      : "k" + std::to_string(k) + (k % 3 ? "" : "\\u00e9");
      text += (j ? ",\"" : "\"") + key + "\":" + std::to_string(i * 1000 + k);
    }
    text += "}";
  }
  text += "]";
  env->SetGlobal("text", text);
  // The script works out each key again with the same formula, the accent now as plain UTF-8, so a
  // change to the formula above must be made here too. The final count of 12 catches extra members
  // that the lookups would miss.
  EXPECT_EQ(Run(R"(
    local v = assert(json.decode(text))
    assert(#v == 300)
    for i = 0, 299 do
      local n = 0
      for j = 0, 11 do
        local k = (i * 7 + j * 13) % 150
        local key = k % 50 == 0 and string.rep('x', k // 50) .. '_a_key_longer_than_twenty_four_bytes'
                 or k % 25 == 0 and (k == 25 and '' or 'e')
                 or 'k' .. k .. (k % 3 ~= 0 and '' or 'é')
        assert(v[i + 1][key] == i * 1000 + k, key)
      end
      for _ in pairs(v[i + 1]) do n = n + 1 end
      assert(n == 12, n)
    end
  )"),
            "");
}

// Long tables are filled a stretch at a time: their order, every member and the last value of a
// repeated key survive, and a document both wide and deep needs no more stack than a Lua state has.
TEST_F(RapidJsonTest, LongTablesKeepOrderMembersAndTheLastRepeatedKey) {
  std::string text = "{\"dup\": 1, \"list\": [";
  for (int i = 1; i <= 5000; ++i) text += (i > 1 ? "," : "") + std::to_string(i);
  text += "]";
  for (int i = 0; i < 1500; ++i) text += ",\"m" + std::to_string(i) + "\":" + std::to_string(i);
  // The second "dup" comes 1501 members after the first. It replaces the value without adding a
  // member, so the script counts dup, list and 1500 m keys: 1502.
  text += ", \"dup\": 2}";
  env->SetGlobal("text", text);
  EXPECT_EQ(Run(R"(
    local v = assert(json.decode(text))
    assert(json.isarray(v.list) and #v.list == 5000)
    for i = 1, 5000 do assert(v.list[i] == i, i) end
    local n = 0
    for k, x in pairs(v) do n = n + 1 end
    assert(n == 1502, n)
    for i = 0, 1499 do assert(v['m' .. i] == i, i) end
    assert(v.dup == 2, v.dup)
  )"),
            "");
  // 999 levels of 1 100 numbers each: waiting all at once they would take 1.1 million stack slots.
  std::string row;
  // Each row ends in a comma, so the array opened by the next level becomes element 1101 of the
  // current one. The innermost level gets a 0 in that place.
  for (int i = 0; i < 1100; ++i) row += std::to_string(i) + ",";
  std::string deep;
  for (int d = 0; d < 999; ++d) deep += "[" + row;
  deep += "0" + std::string(999, ']');
  env->SetGlobal("text", deep);
  // 998 steps down lead from the outermost array to the 999th, whose last element is the 0 and not
  // another array.
  EXPECT_EQ(Run(R"(
    local v, msg = json.decode(text)
    assert(v, msg)
    for d = 1, 998 do
      assert(#v == 1101 and v[1100] == 1099, d)
      v = v[1101]
    end
    assert(#v == 1101 and v[1101] == 0)
  )"),
            "");
}

// An escaped low surrogate must follow a high one: alone it would decode to bytes that are no UTF-8,
// and the encoding of that string would not decode again.
TEST_F(RapidJsonTest, LoneLowSurrogateEscapesAreRefused) {
  // The offset in the message is that of the first character inside the quotes, not of the escape:
  // in the second case the text begins with "a" at 7, while the backslash stands at 9. The
  // patterns end in $ so that 7 cannot match the start of a longer number.
  struct Case {
    const char* json;
    const char* check;  // Lua expression over `v` and `msg`
  } cases[] = {
      {R"("\udc00")", "v == nil and msg:find('surrogate') and msg:find('offset 1$')"},
      {R"(["x", "ab\uDFFF"])", "v == nil and msg:find('surrogate') and msg:find('offset 7$')"},
      {R"({"\ud76d\ude00": 1})", "v == nil and msg:find('surrogate')"},  // U+D76D is no high surrogate
      {R"(["\\udc00"])", "v[1] == '\\\\udc00'"},  // an escaped backslash, then plain text
      {R"(["\ud83d\ude00", "\ud76d"])", "v[1] == '\\u{1F600}' and v[2] == '\\u{D76D}'"},
  };
  for (const Case& c : cases) {
    env->SetGlobal("text", std::string(c.json));
    EXPECT_EQ(Run(std::string("local v, msg = json.decode(text) assert(") + c.check + ", msg)"), "") << c.json;
  }
}

// An error after escaped texts is reported where it stands in the text as given.
TEST_F(RapidJsonTest, ErrorOffsetsCountTheTextAsGiven) {
  env->SetGlobal("text", std::string(R"(["\u00e9\n\"", {"k\t": 1}, })"));
  EXPECT_EQ(Run("local v, msg = json.decode(text) assert(v == nil and msg:find('at offset 27$'), msg)"), "");
}

// Raw UTF-8 in keys and texts, at any position and at the very end of the text.
TEST_F(RapidJsonTest, RawUtf8IsCheckedEverywhere) {
  // The last literal is split in two because a C++ hex escape takes in every hex digit after it,
  // and the letters b to f would become part of \x80.
  struct Case {
    std::string json;
    bool valid;
  } cases[] = {
      {"{\"\xe9\xb1\xbc\":\"\xf0\x9f\x98\x80 and some ascii to cross words \xc3\xa9\"}", true},
      {"\"\xe9\xb1", false},             // cut inside a sequence, at the end
      {"\"ab\xe9\xb1\xbc", false},       // whole sequence, no closing quote
      {"\"\xc0\xaf\"", false},           // overlong
      {"\"\xed\xa0\x80\"", false},       // surrogate
      {"\"\xf4\x90\x80\x80\"", false},   // past U+10FFFF
      {"[\"ok\"] \xe9\xb1\xbc", false},  // valid UTF-8, but outside any string
      {"[\"ok\",\"a\x80"
       "bcdefghijk\"]",
       false},  // lone continuation byte, mid-text
  };
  for (const Case& c : cases) {
    env->SetGlobal("text", c.json);
    // The check for valid input is written for the first case alone, with its key and its text.
    // Another valid case needs a check of its own.
    EXPECT_EQ(
        Run(c.valid ? "local v = assert(json.decode(text)) assert(v['鱼'] == '\\u{1F600} and some ascii "
                      "to cross words é')"
                    : "local v, msg = json.decode(text) assert(v == nil and #msg > 0)"),
        "")
        << c.json;
  }
}

}  // namespace
}  // namespace shoal::lua
