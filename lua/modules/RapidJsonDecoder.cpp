// rapidjson.decode: Lua values straight from the parser's events, with no document in between.
//
// A decode of a short message costs little more than its tables and strings: the text is parsed in
// place in a copy on the C stack (a heap copy only for long texts), the key cache and the frame
// records live on the C stack too, each table is made once at its final size, and numbers come to
// the handler as text, so the parser needs no stack of its own for them.
#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <locale.h>

#include "lua/modules/RapidJson.h"
#include "lua/modules/RapidJsonCodec.h"

namespace shoal::lua::json {

namespace {

// Numbers reach the handler as text (see LuaHandler::RawNumber). Strings are unescaped in place.
constexpr unsigned kParseFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseInsituFlag |
                                 rapidjson::kParseValidateEncodingFlag |
                                 rapidjson::kParseNumbersAsStringsFlag;
// A first pass for texts already known to be well-formed UTF-8: no check of each string byte again
// (the parser's costliest step), and the recursive parser, which does less per token. Nesting stays
// capped by the handler, which bounds the recursion. Only its outright successes are kept: the
// result of a document does not depend on the parser, but its messages and offsets do.
constexpr unsigned kParseFlagsFast = rapidjson::kParseInsituFlag | rapidjson::kParseNumbersAsStringsFlag;

// True when [p, end) is well-formed UTF-8 by the parser's own rule, so a text that passes parses the
// same without its check. ASCII goes a word at a time. Needs 3 readable bytes past `end` that are no
// continuation bytes.
bool IsValidUtf8(const char* p, const char* end) {
  struct Discard {
    void Put(char) {}
  } out;
  while (p < end) {
    uint64_t word;
    if (end - p >= 8 && (std::memcpy(&word, p, 8), !(word & 0x8080808080808080ull))) {
      p += 8;
      continue;
    }
    if (!(static_cast<unsigned char>(*p) & 0x80)) {
      ++p;
      continue;
    }
    rapidjson::StringStream in(p);
    if (!rapidjson::UTF8<>::Validate(in, out)) return false;
    p += in.Tell();
  }
  return true;
}

// True when the text may hold an escaped low surrogate ("\uDC00" to "\uDFFF"). The parser turns one
// that follows no high surrogate into the three bytes of the surrogate itself, which are no UTF-8:
// a string holding them could not even be read back from its own encoding.
bool MayHoldLoneSurrogate(const char* p, const char* end) {
  while ((p = static_cast<const char*>(std::memchr(p, '\\', static_cast<size_t>(end - p))))) {
    if (end - p >= 4 && p[1] == 'u' && (p[2] | 0x20) == 'd' && (p[3] | 0x20) >= 'c' && (p[3] | 0x20) <= 'f')
      return true;
    p += 2;  // the escaped character (a backslash too) is no escape of its own
    if (p >= end) break;
  }
  return false;
}

// True when a decoded string holds an encoded surrogate (0xED 0xA0..0xBF), which only an escaped
// lone low surrogate leaves there: raw text has passed the UTF-8 check.
bool HoldsSurrogate(const char* s, size_t n) {
  for (const char* end = s + n; (s = static_cast<const char*>(std::memchr(s, 0xED, static_cast<size_t>(end - s))));) {
    if (++s < end && static_cast<unsigned char>(*s) >= 0xA0) return true;
  }
  return false;
}

// A stack of records that stays on the C stack while the nesting is shallow.
template <class T, size_t N>
class ShallowStack {
 public:
  size_t size() const { return m_Size; }
  bool empty() const { return m_Size == 0; }
  T& back() { return (*this)[m_Size - 1]; }
  T& operator[](size_t i) { return i < N ? m_Inline[i] : m_Deep[i - N]; }
  void push_back(const T& v) {
    if (m_Size < N)
      m_Inline[m_Size] = v;
    else if (m_Size - N < m_Deep.size())
      m_Deep[m_Size - N] = v;
    else
      m_Deep.push_back(v);
    ++m_Size;
  }
  void pop_back() { --m_Size; }

 private:
  T m_Inline[N];
  std::vector<T> m_Deep;
  size_t m_Size = 0;
};

// The C locale, for number texts that std::from_chars cannot represent (see PushNumber).
locale_t CLocale() {
  static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

// Builds Lua values straight from the parser's events. The members of an open table wait on the Lua
// stack above a slot kept for it, and the table is made when it closes, at its exact size, so no
// table grows by rehashing on the way (a short message's tables never do). An object that follows a
// sibling at its depth is made when it opens instead, at the sibling's size. A made table takes its
// values as they come; very long tables are made once kPending values wait, which keeps the stack
// bounded. Object keys repeat from record to record, so recent ones are kept in stack slots and
// pushed from there instead of being interned again.
class LuaHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, LuaHandler> {
 public:
  static constexpr int kKeySlots = 64;  // stack slots the caller reserves, from `keyBase` up
  static constexpr int kRoom = 64;      // free stack slots the caller makes above those
  static constexpr rapidjson::SizeType kKeyMaxLen = 24;

  // `keyBase` 0: no key slots (a text without objects with members).
  LuaHandler(lua_State* L, int objectMeta, int arrayMeta, int keyBase)
      : L(L), m_ObjectMeta(objectMeta), m_ArrayMeta(arrayMeta), m_KeyBase(keyBase) {}

  bool Null() {
    if (!Room()) return false;
    lua_pushlightuserdata(L, nullptr);
    return Add();
  }
  bool Bool(bool b) {
    if (!Room()) return false;
    lua_pushboolean(L, b);
    return Add();
  }
  bool RawNumber(const char* s, rapidjson::SizeType n, bool) {
    if (!Room()) return false;
    if (!PushNumber(s, n)) {
      tooBig = s;
      return false;
    }
    return Add();
  }
  bool String(const char* s, rapidjson::SizeType n, bool) {
    if (!Room() || !Unicode(s, n)) return false;
    lua_pushlstring(L, s, n);
    return Add();
  }
  bool Key(const char* s, rapidjson::SizeType n, bool) {
    if (!Room() || !Unicode(s, n)) return false;
    if (n > kKeyMaxLen || !m_KeyBase) {
      lua_pushlstring(L, s, n);
      return true;
    }
    unsigned h = n;
    if (n) {
      h = (n * 0x9E3779B1u) ^ (static_cast<unsigned char>(s[0]) * 0x85EBCA6Bu) ^
          (static_cast<unsigned char>(s[n - 1]) * 0xC2B2AE35u) ^ (static_cast<unsigned char>(s[n / 2]) << 7);
      h = (h ^ (h >> 15)) % kKeySlots;
    }
    CachedKey& k = m_Keys[h];
    const uint64_t bit = uint64_t{1} << h;
    if ((m_KeysSet & bit) && k.len == n && std::memcmp(k.text, s, n) == 0) {
      lua_pushvalue(L, m_KeyBase + static_cast<int>(h));
      return true;
    }
    lua_pushlstring(L, s, n);
    lua_copy(L, -1, m_KeyBase + static_cast<int>(h));
    m_KeysSet |= bit;
    k.len = n;
    std::memcpy(k.text, s, n);
    return true;
  }
  bool StartObject() { return Open(false); }
  bool EndObject(rapidjson::SizeType n) {
    const size_t depth = m_Frames.size() - 1;
    if (depth < kSizedDepths) {
      m_ObjectSize[depth] = static_cast<int>(std::min<rapidjson::SizeType>(n, 1u << 16));
      m_ObjectSizeSet |= 1u << depth;
    }
    return Close();
  }
  bool StartArray() { return Open(true); }
  bool EndArray(rapidjson::SizeType) { return Close(); }

  bool tooDeep = false;
  bool noStack = false;
  const char* tooBig = nullptr;  // a number beyond a double's range, where it starts
  const char* loneSurrogate = nullptr;  // the string that holds one, where its text starts
  bool checkSurrogates = false;         // set when the text may hold one

 private:
  // Stack values an open table keeps waiting before it is made: with the nesting limit, at most
  // kJsonMaxDepth x kPending slots, well inside what a Lua stack may hold.
  static constexpr int kPending = 512;

  struct Frame {
    bool array;
    bool made;         // the table is in its slot, taking values as they come
    int slot;          // stack slot of the table; its waiting values lie above it
    lua_Integer next;  // arrays: the last index set
  };
  // The frames and the keys are left uninitialised until used (the frames are set when pushed, the
  // keys flagged in m_KeysSet): a decode of a short text pays for none of them.
  struct CachedKey {
    rapidjson::SizeType len;
    char text[kKeyMaxLen];
  };

  // Integers without fraction or exponent that fit 64 bits become Lua integers (above the largest
  // integer, unsigned 64-bit values become floats); everything else a float, correctly rounded.
  bool PushNumber(const char* s, size_t n) {
    const char* end = s + n;
    const char* p = s + (*s == '-');
    bool integral = true;
    for (const char* q = p; q < end; ++q)
      if (*q == '.' || *q == 'e' || *q == 'E') {
        integral = false;
        break;
      }
    if (integral && end - p <= 20) {
      uint64_t u = 0;
      bool overflow = false;
      for (; p < end; ++p) {
        unsigned d = static_cast<unsigned>(*p - '0');
        if (u > (UINT64_MAX - d) / 10) {
          overflow = true;
          break;
        }
        u = u * 10 + d;
      }
      if (!overflow) {
        if (*s != '-' && u <= static_cast<uint64_t>(INT64_MAX)) {
          lua_pushinteger(L, static_cast<lua_Integer>(u));
          return true;
        }
        if (*s == '-' && u <= static_cast<uint64_t>(INT64_MAX) + 1) {
          lua_pushinteger(L, static_cast<lua_Integer>(~u + 1));
          return true;
        }
        if (*s != '-') {
          lua_pushnumber(L, static_cast<lua_Number>(u));
          return true;
        }
      }
    }
    double d = 0;
    auto r = std::from_chars(s, end, d);
    if (r.ec == std::errc() && r.ptr == end) {
      lua_pushnumber(L, d);
      return true;
    }
    // Beyond what a double holds: strtod tells a value too small (0 or the nearest subnormal, as
    // the parser has always given) from one too large (refused).
    std::string text(s, n);
    d = strtod_l(text.c_str(), nullptr, CLocale());
    if (std::isinf(d)) return false;
    lua_pushnumber(L, d);
    return true;
  }

  // In place, a string's text starts where its unescaped bytes are put.
  bool Unicode(const char* s, size_t n) {
    if (!checkSurrogates || !HoldsSurrogate(s, n)) return true;
    loneSurrogate = s;
    return false;
  }

  // Keeps free stack slots ahead of the pushes, checking only now and then.
  bool Room() {
    if (--m_Room > 0) return true;
    if (!lua_checkstack(L, kRoom)) {
      noStack = true;
      return false;
    }
    m_Room = kRoom - 4;
    return true;
  }

  bool Open(bool array) {
    if (static_cast<int>(m_Frames.size()) >= kJsonMaxDepth) {
      tooDeep = true;
      return false;
    }
    if (!Room()) return false;
    const size_t depth = m_Frames.size();
    if (!array && depth < kSizedDepths && (m_ObjectSizeSet & (1u << depth))) {
      // An object after a sibling at its depth: records in a list share their shape, so it is made
      // now at the sibling's size and its members go straight in (a wrong guess only costs a resize).
      lua_createtable(L, 0, m_ObjectSize[depth]);
      lua_pushvalue(L, m_ObjectMeta);
      lua_setmetatable(L, -2);
      m_Frames.push_back(Frame{false, true, lua_gettop(L), 0});
      return true;
    }
    lua_pushnil(L);  // the table's slot
    m_Frames.push_back(Frame{array, false, lua_gettop(L), 0});
    return true;
  }

  bool Close() {
    Frame f = m_Frames.back();
    m_Frames.pop_back();
    Fill(f);
    return Add();  // the table, in its slot, is now the top value
  }

  // Makes the frame's table, if it is not made yet, at the size of the values waiting above its slot,
  // and moves them into it. Leaves the table on top.
  void Fill(Frame& f) {
    if (f.made) return;  // its values went straight in
    const int n = lua_gettop(L) - f.slot;
    lua_createtable(L, f.array ? n : 0, f.array ? 0 : n / 2);
    lua_pushvalue(L, f.array ? m_ArrayMeta : m_ObjectMeta);
    lua_setmetatable(L, -2);
    lua_replace(L, f.slot);
    f.made = true;
    if (f.array) {
      // Into the array part made for them, from the top down: each store pops its value.
      for (int i = n; i > 0; --i) lua_rawseti(L, f.slot, i);
      f.next = n;
      return;
    }
    // In text order, so that of a repeated key the last value stays.
    for (int i = 1; i < n; i += 2) {
      lua_pushvalue(L, f.slot + i);
      lua_pushvalue(L, f.slot + i + 1);
      lua_rawset(L, f.slot);
    }
    lua_settop(L, f.slot);
  }

  // Called with a complete value on top (for objects, its key below it): it goes into a made table
  // at once, or waits for its table, which is made once kPending values wait.
  bool Add() {
    if (m_Frames.empty()) return true;
    Frame& f = m_Frames.back();
    if (f.made) {
      if (f.array)
        lua_rawseti(L, f.slot, ++f.next);
      else
        lua_rawset(L, f.slot);  // in text order
    } else if (lua_gettop(L) - f.slot >= kPending) {
      Fill(f);  // even for objects: a value ends a pair
    }
    return true;
  }

  lua_State* L;
  int m_ObjectMeta;
  int m_ArrayMeta;
  int m_KeyBase;
  int m_Room = kRoom - 4;  // the caller has made room for kRoom values
  ShallowStack<Frame, 32> m_Frames;
  // Per depth, the member count of the last object closed there (for the first kSizedDepths).
  static constexpr size_t kSizedDepths = 32;
  int m_ObjectSize[kSizedDepths];
  uint32_t m_ObjectSizeSet = 0;  // bit d: m_ObjectSize[d] is set
  CachedKey m_Keys[kKeySlots];
  uint64_t m_KeysSet = 0;  // bit h: m_Keys[h] holds a key
  static_assert(kKeySlots <= 64);
};

}  // namespace

bool DecodeTo(lua_State* L, const char* text, size_t len) {
  int base = lua_gettop(L);
  try {
    // A text without a ':' has no object members, so no keys to cache: the slots are left out.
    const int keySlots = std::memchr(text, ':', len) ? LuaHandler::kKeySlots : 0;
    const int keyBase = keySlots ? base + 1 : 0;
    if (!lua_checkstack(L, keySlots + LuaHandler::kRoom)) throw std::runtime_error("out of stack space");
    if (keySlots) lua_settop(L, base + keySlots);  // the key slots, nil, in one step
    // Parsed in place in a copy: strings are unescaped where they stand instead of being copied
    // through the parser's stack. The copy's first NUL ends the text; the padding serves the
    // UTF-8 check. Short texts, the most common by far, are copied onto the C stack.
    constexpr size_t kPad = 4, kLocal = 2048;
    char local[kLocal + kPad];
    std::unique_ptr<char[]> heap;
    char* copy = local;
    if (len > kLocal) {
      heap = std::make_unique_for_overwrite<char[]>(len + kPad);
      copy = heap.get();
    }
    std::memcpy(copy, text, len);
    std::memset(copy + len, 0, kPad);
    const bool checkSurrogates = MayHoldLoneSurrogate(text, text + len);
    if (IsValidUtf8(copy, copy + len)) {
      LuaHandler fast(L, kObjectMetaIndex, kArrayMetaIndex, keyBase);
      fast.checkSurrogates = checkSurrogates;
      rapidjson::InsituStringStream in(copy);
      rapidjson::Reader reader;
      if (reader.Parse<kParseFlagsFast>(in, fast) && !fast.tooDeep && !fast.noStack && !fast.loneSurrogate &&
          in.Tell() == len) {
        if (keySlots) lua_replace(L, base + 1);  // the value, above the key slots
        lua_settop(L, base + 1);
        return true;
      }
      lua_settop(L, base + keySlots);  // room for kRoom values above, as before
      std::memcpy(copy, text, len);  // undoes the unescaping done in place
    }
    LuaHandler handler(L, kObjectMetaIndex, kArrayMetaIndex, keyBase);
    handler.checkSurrogates = checkSurrogates;
    rapidjson::InsituStringStream stream(copy);
    rapidjson::Reader reader;
    rapidjson::ParseResult ok = reader.Parse<kParseFlags>(stream, handler);
    std::string msg;
    if (handler.tooDeep)
      msg = "nesting deeper than " + std::to_string(kJsonMaxDepth) + " levels at offset " +
            std::to_string(reader.GetErrorOffset());
    else if (handler.noStack)
      msg = "out of stack space";
    else if (handler.loneSurrogate)
      msg = std::string(rapidjson::GetParseError_En(rapidjson::kParseErrorStringUnicodeSurrogateInvalid)) +
            " at offset " + std::to_string(handler.loneSurrogate - copy);
    else if (handler.tooBig)
      msg = std::string(rapidjson::GetParseError_En(rapidjson::kParseErrorNumberTooBig)) + " at offset " +
            std::to_string(handler.tooBig - copy);
    else if (!ok)
      msg = std::string(rapidjson::GetParseError_En(ok.Code())) + " at offset " + std::to_string(ok.Offset());
    else if (stream.Tell() != len)  // an embedded NUL stopped the parser
      msg = "unexpected character after the value at offset " + std::to_string(stream.Tell());
    if (!msg.empty()) {
      lua_settop(L, base);
      lua_pushlstring(L, msg.data(), msg.size());
      return false;
    }
    if (keySlots) lua_replace(L, base + 1);  // the value, above the key slots
    lua_settop(L, base + 1);
    return true;
  } catch (const std::exception& e) {
    lua_settop(L, base);
    lua_pushstring(L, e.what());
    return false;
  }
}

}  // namespace shoal::lua::json
