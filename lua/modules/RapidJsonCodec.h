#pragma once
// The inside of the "rapidjson" module: the encoder (RapidJsonEncoder.cpp), the decoder
// (RapidJsonDecoder.cpp) and what they share. Scripts see only RapidJson.h.
#include <lua.hpp>

#include <string>

namespace shoal::lua::json {

// Registry keys (by address) of the metatables that mark decoded tables as object or array.
extern const char kObjectMeta;
extern const char kArrayMeta;

// Inside the module's functions the two metatables are their upvalues 1 and 2. EncodeTo and
// DecodeTo are called only from those functions.
constexpr int kObjectMetaIndex = lua_upvalueindex(1);
constexpr int kArrayMetaIndex = lua_upvalueindex(2);

// json.null is a light userdata holding NULL.
inline bool IsNull(lua_State* L, int idx) {
  return lua_type(L, idx) == LUA_TLIGHTUSERDATA && !lua_touserdata(L, idx);
}

// 'o', 'a', or 0: the kind a table's metatable gives it by its __jsontype field ("object" or
// "array"). Reads the metatable on top of the stack and pops it.
char PopJsonType(lua_State* L);

struct EncodeOptions {
  bool pretty = false;
  bool sortKeys = false;
  bool emptyTableAsArray = false;
};
// Reads {pretty, sort_keys, empty_table_as_array} from the table at `idx` (defaults otherwise).
EncodeOptions ReadEncodeOptions(lua_State* L, int idx);

// Encodes the value at `idx`. On success pushes the text (or, with `out`, stores it there) and
// returns true; on failure pushes a message "rapidjson.encode: ..." and returns false.
bool EncodeTo(lua_State* L, int idx, const EncodeOptions& options, std::string* out = nullptr);

// Decodes `len` bytes of text: pushes the value (true) or a message (false).
bool DecodeTo(lua_State* L, const char* text, size_t len);

}  // namespace shoal::lua::json
