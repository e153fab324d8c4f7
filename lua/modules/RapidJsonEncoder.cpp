// rapidjson.encode: Lua values to JSON text through RapidJSON's writer.
//
// An encode of a small value allocates nothing but its result: the output and the writer's level
// stack start in a buffer on the C stack, the tables being written are tracked in a stack array,
// and the two metatables of decoded tables are recognised by address before any field lookup.
#include <rapidjson/allocators.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "lua/modules/RapidJson.h"
#include "lua/modules/RapidJsonCodec.h"

namespace shoal::lua::json {

namespace {

struct EncodeError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

using Pool = rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>;
using Buffer = rapidjson::GenericStringBuffer<rapidjson::UTF8<>, Pool>;

// Shortest text that reads back as the same double, always with a fraction or exponent so it
// decodes as a float again.
size_t FormatDouble(double d, char* buf, size_t size) {
  auto r = std::to_chars(buf, buf + size - 3, d);
  size_t n = static_cast<size_t>(r.ptr - buf);
  if (!std::memchr(buf, '.', n) && !std::memchr(buf, 'e', n)) {
    buf[n++] = '.';
    buf[n++] = '0';
  }
  return n;
}

template <class W>
class Encoder {
 public:
  Encoder(lua_State* L, W& w, const EncodeOptions& o) : L(L), m_W(w), m_Opt(o) {
    m_ObjectMeta = lua_topointer(L, kObjectMetaIndex);
    m_ArrayMeta = lua_topointer(L, kArrayMetaIndex);
  }

  void Value(int idx, int depth) {
    switch (lua_type(L, idx)) {
      case LUA_TNIL:
      case LUA_TNONE:
        m_W.Null();
        return;
      case LUA_TBOOLEAN:
        m_W.Bool(lua_toboolean(L, idx) != 0);
        return;
      case LUA_TNUMBER:
        if (lua_isinteger(L, idx)) {
          m_W.Int64(lua_tointeger(L, idx));
        } else {
          double d = lua_tonumber(L, idx);
          if (!std::isfinite(d))
            throw EncodeError("cannot encode " + std::string(std::isnan(d) ? "NaN" : "an infinite number"));
          char buf[40];
          size_t n = FormatDouble(d, buf, sizeof buf);
          m_W.RawValue(buf, n, rapidjson::kNumberType);
        }
        return;
      case LUA_TSTRING: {
        size_t n;
        const char* s = lua_tolstring(L, idx, &n);
        m_W.String(s, static_cast<rapidjson::SizeType>(n));
        return;
      }
      case LUA_TTABLE:
        Table(idx, depth + 1);
        return;
      case LUA_TLIGHTUSERDATA:
        if (IsNull(L, idx)) {
          m_W.Null();
          return;
        }
        [[fallthrough]];
      default:
        throw EncodeError(std::string("cannot encode a ") + luaL_typename(L, idx) + " value");
    }
  }

 private:
  // 'o', 'a', or 0: the module's own metatables by address, others by their __jsontype field.
  char JsonType(int idx) {
    if (!lua_getmetatable(L, idx)) return 0;
    const void* meta = lua_topointer(L, -1);
    if (meta == m_ArrayMeta || meta == m_ObjectMeta) {
      lua_pop(L, 1);
      return meta == m_ArrayMeta ? 'a' : 'o';
    }
    return PopJsonType(L);
  }

  void Table(int idx, int depth) {
    idx = lua_absindex(L, idx);
    if (depth > kJsonMaxDepth)
      throw EncodeError("nesting deeper than " + std::to_string(kJsonMaxDepth) + " levels");
    const void* self = lua_topointer(L, idx);
    if (Open(self)) throw EncodeError("cannot encode a table that contains itself");
    if (!lua_checkstack(L, 4)) throw EncodeError("out of stack space");
    Push(self);
    lua_Integer n = 0;
    if (IsArray(idx, n))
      Array(idx, n, depth);
    else
      Object(idx, depth);
    Pop();
  }

  // The tables being written, outermost first: a table met again among them contains itself.
  bool Open(const void* t) const {
    size_t inline_n = std::min(m_PathSize, kInlinePath);
    if (std::find(m_Path, m_Path + inline_n, t) != m_Path + inline_n) return true;
    return std::find(m_DeepPath.begin(), m_DeepPath.end(), t) != m_DeepPath.end();
  }
  void Push(const void* t) {
    if (m_PathSize < kInlinePath)
      m_Path[m_PathSize] = t;
    else
      m_DeepPath.push_back(t);
    ++m_PathSize;
  }
  void Pop() {
    if (--m_PathSize >= kInlinePath) m_DeepPath.pop_back();
  }

  // Arrays: __jsontype "array", or keys exactly 1..n (n > 0; an empty table only when asked).
  bool IsArray(int idx, lua_Integer& n) {
    char kind = JsonType(idx);
    if (kind == 'a') {
      n = static_cast<lua_Integer>(lua_rawlen(L, idx));
      return true;
    }
    if (kind == 'o') return false;
    lua_Integer count = 0, max = 0;
    lua_pushnil(L);
    while (lua_next(L, idx)) {
      lua_pop(L, 1);
      if (!lua_isinteger(L, -1) || lua_tointeger(L, -1) < 1) {
        lua_pop(L, 1);
        return false;
      }
      ++count;
      max = std::max(max, lua_tointeger(L, -1));
    }
    n = max;
    return count == max && (count > 0 || m_Opt.emptyTableAsArray);
  }

  void Array(int idx, lua_Integer n, int depth) {
    m_W.StartArray();
    for (lua_Integer i = 1; i <= n; ++i) {
      lua_rawgeti(L, idx, i);
      Value(-1, depth);
      lua_pop(L, 1);
    }
    m_W.EndArray();
  }

  // Keys as text: strings as they are, numbers in their shortest form.
  void Key(int keyIdx) {
    if (lua_type(L, keyIdx) == LUA_TSTRING) {
      size_t n;
      const char* s = lua_tolstring(L, keyIdx, &n);
      m_W.Key(s, static_cast<rapidjson::SizeType>(n));
      return;
    }
    std::string text = KeyText(keyIdx);
    m_W.Key(text.data(), static_cast<rapidjson::SizeType>(text.size()));
  }
  std::string KeyText(int keyIdx) {
    if (lua_type(L, keyIdx) == LUA_TSTRING) {
      size_t n;
      const char* s = lua_tolstring(L, keyIdx, &n);
      return std::string(s, n);
    }
    if (lua_isinteger(L, keyIdx)) return std::to_string(lua_tointeger(L, keyIdx));
    if (lua_type(L, keyIdx) == LUA_TNUMBER) {
      double d = lua_tonumber(L, keyIdx);
      if (!std::isfinite(d)) throw EncodeError("cannot encode a key that is not a finite number");
      char buf[40];
      return std::string(buf, FormatDouble(d, buf, sizeof buf));
    }
    throw EncodeError(std::string("cannot encode a table key of type ") + luaL_typename(L, keyIdx));
  }

  void Object(int idx, int depth) {
    m_W.StartObject();
    if (!m_Opt.sortKeys) {
      lua_pushnil(L);
      while (lua_next(L, idx)) {
        Key(-2);
        Value(-1, depth);
        lua_pop(L, 1);
      }
    } else {
      // Key texts with the keys themselves kept in a scratch table, so values are found again.
      std::vector<std::pair<std::string, lua_Integer>> keys;
      lua_newtable(L);
      int scratch = lua_gettop(L);
      lua_Integer slot = 0;
      lua_pushnil(L);
      while (lua_next(L, idx)) {
        lua_pop(L, 1);
        keys.emplace_back(KeyText(-1), ++slot);
        lua_pushvalue(L, -1);
        lua_rawseti(L, scratch, slot);
      }
      std::sort(keys.begin(), keys.end());
      for (auto& [text, s] : keys) {
        m_W.Key(text.data(), static_cast<rapidjson::SizeType>(text.size()));
        lua_rawgeti(L, scratch, s);
        lua_rawget(L, idx);
        Value(-1, depth);
        lua_pop(L, 1);
      }
      lua_pop(L, 1);
    }
    m_W.EndObject();
  }

  static constexpr size_t kInlinePath = 32;
  lua_State* L;
  W& m_W;
  const EncodeOptions& m_Opt;
  const void* m_ObjectMeta = nullptr;
  const void* m_ArrayMeta = nullptr;
  const void* m_Path[kInlinePath];
  std::vector<const void*> m_DeepPath;
  size_t m_PathSize = 0;
};

}  // namespace

EncodeOptions ReadEncodeOptions(lua_State* L, int idx) {
  EncodeOptions o;
  if (lua_type(L, idx) != LUA_TTABLE) return o;
  lua_getfield(L, idx, "pretty");
  o.pretty = lua_toboolean(L, -1);
  lua_getfield(L, idx, "sort_keys");
  o.sortKeys = lua_toboolean(L, -1);
  lua_getfield(L, idx, "empty_table_as_array");
  o.emptyTableAsArray = lua_toboolean(L, -1);
  lua_pop(L, 3);
  return o;
}

char PopJsonType(lua_State* L) {
  char kind = 0;
  if (lua_getfield(L, -1, "__jsontype") == LUA_TSTRING) {
    const char* s = lua_tostring(L, -1);
    if (std::strcmp(s, "array") == 0) kind = 'a';
    if (std::strcmp(s, "object") == 0) kind = 'o';
  }
  lua_pop(L, 2);
  return kind;
}

bool EncodeTo(lua_State* L, int idx, const EncodeOptions& o, std::string* out) {
  try {
    // The output and the writer's stack of open levels start in this buffer; a large value spills
    // into chunks of the pool's own.
    alignas(16) char scratch[4096];
    Pool pool(scratch, sizeof scratch);
    Buffer buffer(&pool, 1024);
    if (o.pretty) {
      rapidjson::PrettyWriter<Buffer, rapidjson::UTF8<>, rapidjson::UTF8<>, Pool> w(buffer, &pool);
      w.SetIndent(' ', 4);
      Encoder<decltype(w)>(L, w, o).Value(idx, 0);
    } else {
      rapidjson::Writer<Buffer, rapidjson::UTF8<>, rapidjson::UTF8<>, Pool> w(buffer, &pool);
      Encoder<decltype(w)>(L, w, o).Value(idx, 0);
    }
    if (out)
      out->assign(buffer.GetString(), buffer.GetSize());
    else
      lua_pushlstring(L, buffer.GetString(), buffer.GetSize());
    return true;
  } catch (const std::exception& e) {
    std::string msg = std::string("rapidjson.encode: ") + e.what();
    lua_pushlstring(L, msg.data(), msg.size());
    return false;
  }
}

}  // namespace shoal::lua::json
