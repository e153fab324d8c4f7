#include "lua/ScriptApiDoc.h"

#include <algorithm>
#include <regex>
#include <sstream>
#include <vector>

#include "lua/LuaEnv.h"

namespace shoal::lua {

namespace {

const char kPreamble[] = R"(# Script API reference

This page is generated from the bindings that an environment registers; do not edit it by hand.
Refresh it with `cmake --build build --target script-api-doc` (the tests fail while it is out of
date). Every global table that scripts see is one section below.

## Conventions

- **Types.** `string` (Lua string, bytes as they are), `boolean`, `integer` (64-bit, exact over the
  whole range), `int32`/`int16`/`uint8`... (integers that must fit that C type; a float with an
  integral value is accepted), `number` (float), `function` (a script function, or nil where the
  signature allows), `any` (any value), `T?` (T or nil), `T[]` (a sequence table), `A|B` (either),
  and the class names below (userdata).
- **Calls.** Static functions are called with a dot (`LCC.Send(key, text)`), instance methods with a
  colon (`obj:SetActive(false)`); `Name(...)` is `Name.New(...)`. Properties read and write like
  fields (`node.position = Vector3(1, 2, 3)`); writing a read-only one raises an error.
- **Overloads.** A name with several signatures picks the first whose argument count and Lua types
  match; when none does, the error lists the candidates.
- **In-and-out parameters** (marked `inout`) are passed like the others (nil gives a default; trailing
  ones may be left out) and come back as extra results after the return value:
  `local ok, hit = LCC.RayFunction(ray, nil, 100, mask)`.
- **Errors.** A wrong argument, a failing operation or a destroyed object raises a script error in
  the calling script, with its position: `main.lua:12: T.Send: bad argument #1 (integer expected,
  got string)`. It can be caught with `pcall`.
- **Engine objects** (scene objects, components, nodes) are weak handles: the same object always
  gives the same userdata, and using one whose object was destroyed raises
  `the SceneObject (id 12) has been destroyed but is still used`. Test with `Object.IsNull(obj)`.
- **Value types** (vectors, quaternions, colours, rectangles) are copies: `node.position.x = 1`
  changes a copy, not the node.
- `print(...)` writes its arguments, as `tostring` shows them and joined by tabs, to the engine log
  at info level.
- `require(name)` loads the script stored under `name .. ".lua"` in the script table (exact and
  case-sensitive; dots are part of the name, not folders), or a built-in module.

## Module `rapidjson`

`local json = require 'rapidjson'`

| Function | Result | Notes |
|---|---|---|
| `json.encode(value [, option])` | string | `option`: `{pretty = true, sort_keys = true, empty_table_as_array = true}`. Raises an error for a cycle, a function, thread or userdata, NaN or infinity, a key that is not a string or number, or nesting deeper than 1000 levels. |
| `json.decode(text)` | value, or nil and a message | Invalid JSON (including invalid UTF-8, an escaped low surrogate that follows no high one, trailing text, nesting deeper than 1000 levels) gives nil and a message with the byte offset. |
| `json.load(path)` | value, or nil and a message | Reads and decodes a file. |
| `json.dump(value, path [, option])` | true, or nil and a message | Encodes (errors as `encode`) and writes the file; the old file is replaced only once the new one is complete. |
| `json.null` | | The value JSON `null` decodes to; encodes as `null`. |
| `json.object([t])`, `json.array([t])` | t | Marks `t` (or a new table) to encode as an object or an array. |
| `json.isobject(v)`, `json.isarray(v)` | boolean | Whether `v` is a table marked as an object or an array. |
| `json._NAME`, `json._VERSION` | string | `"rapidjson"` and the RapidJSON version. |

- A table is an array when its metatable's `__jsontype` is `"array"`, or when its keys are exactly
  1..n; it is an object when `__jsontype` is `"object"` or otherwise (numeric keys become texts:
  `{[1] = 'a', [3] = 'c'}` encodes as `{"1":"a","3":"c"}`). An empty table encodes as `{}` unless
  `empty_table_as_array` is set.
- Integers encode as integers, floats in their shortest round-trip form, always with a fraction or
  an exponent (`1.0`, `0.1`, `1e+300`), so they decode as floats again. JSON numbers without a
  fraction decode as integers when they fit in 64 bits.
- Decoded objects and arrays carry the `__jsontype` metatables, so they encode back as they were,
  empty ones included.
- Strings are bytes: they are encoded as they are (control characters escaped).
)";

std::string Join(const std::vector<std::string>& parts, const char* sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? sep : "") + parts[i];
  return out;
}

std::string Params(const Registry& r, const SignatureRecord& s) {
  std::vector<std::string> out;
  for (size_t i = 0; i < s.params.size(); ++i) {
    std::string p;
    if (i < s.inOut.size() && s.inOut[i]) p += "inout ";
    if (i < s.paramNames.size() && !s.paramNames[i].empty()) p += s.paramNames[i] + ": ";
    p += s.params[i](r);
    out.push_back(p);
  }
  return "(" + Join(out, ", ") + ")";
}

std::string Results(const Registry& r, const SignatureRecord& s) {
  std::vector<std::string> out;
  for (auto* n : s.results) out.push_back(n(r));
  for (size_t i = 0; i < s.params.size() && i < s.inOut.size(); ++i)
    if (s.inOut[i]) out.push_back(s.params[i](r));
  return out.empty() ? "" : " -> " + Join(out, ", ");
}

// Lua's operators as scripts write them.
std::string Operator(const std::string& meta, const Registry& r, const SignatureRecord& s) {
  auto type = [&](size_t i) { return i < s.params.size() ? s.params[i](r) : std::string("?"); };
  std::string res = s.results.empty() ? "" : " -> " + s.results[0](r);
  static const std::pair<const char*, const char*> binary[] = {
      {"__add", "+"}, {"__sub", "-"}, {"__mul", "*"}, {"__div", "/"}, {"__mod", "%"},
      {"__pow", "^"}, {"__eq", "=="}, {"__lt", "<"},  {"__le", "<="}, {"__concat", ".."},
  };
  for (auto& [name, op] : binary)
    if (meta == name) return "`" + type(0) + " " + op + " " + type(1) + "`" + res;
  if (meta == "__unm") return "`-" + type(0) + "`" + res;
  if (meta == "__tostring") return "`tostring(" + type(0) + ")`" + res;
  if (meta == "__len") return "`#" + type(0) + "`" + res;
  return "`" + meta + Params(r, s) + "`" + res;
}

std::string Cell(std::string text) {
  for (size_t at = 0; (at = text.find('|', at)) != std::string::npos; at += 2) text.replace(at, 1, "\\|");
  return text;
}

std::string Section(const Registry& r, const ClassInfo& c) {
  std::ostringstream out;
  const char* kind = c.kind == TableKind::Class  ? "class"
                     : c.kind == TableKind::Enum ? "enumeration"
                                                 : "static table";
  out << "## `" << c.name << "` (" << kind;
  if (c.base) out << ", based on `" << c.base->name << "`";
  out << ")\n\n";
  if (!c.doc.empty()) out << c.doc << "\n\n";
  if (c.members.empty()) {
    out << "No members.\n";
    return out.str();
  }
  if (c.kind == TableKind::Enum) {
    out << "| Name | Value |\n|---|---|\n";
    for (const MemberRecord& m : c.members)
      out << "| `" << c.name << "." << m.name << "` | " << m.constant << " |\n";
    return out.str();
  }
  out << "| Member | Signature | Notes |\n|---|---|---|\n";
  // Constructors, static members, properties, methods, operators; registration order within each.
  const MemberKind order[] = {MemberKind::Constructor,    MemberKind::Constant, MemberKind::StaticProperty,
                              MemberKind::StaticFunction, MemberKind::Property, MemberKind::Method,
                              MemberKind::Metamethod};
  for (MemberKind k : order) {
    for (const MemberRecord& m : c.members) {
      if (m.kind != k) continue;
      std::vector<std::string> sigs;
      std::string label;
      switch (k) {
        case MemberKind::Constructor:
          label = c.name + ".New";
          for (auto& s : m.signatures) sigs.push_back("`" + c.name + Params(r, s) + Results(r, s) + "`");
          break;
        case MemberKind::Constant:
          label = c.name + "." + m.name;
          sigs.push_back("`= " + std::to_string(m.constant) + "`");
          break;
        case MemberKind::StaticProperty:
        case MemberKind::Property: {
          label = (k == MemberKind::Property ? "obj." : c.name + ".") + m.name;
          std::string type = m.valueType ? m.valueType(r) : "any";
          sigs.push_back("`" + type + "`" + (m.readOnly ? " (read-only)" : ""));
          break;
        }
        case MemberKind::StaticFunction:
          label = c.name + "." + m.name;
          if (!m.rawSignature.empty()) sigs.push_back("`" + m.rawSignature + "`");
          for (auto& s : m.signatures) sigs.push_back("`" + m.name + Params(r, s) + Results(r, s) + "`");
          break;
        case MemberKind::Method:
          label = "obj:" + m.name;
          for (auto& s : m.signatures) sigs.push_back("`" + m.name + Params(r, s) + Results(r, s) + "`");
          break;
        case MemberKind::Metamethod:
          label = m.name;
          for (auto& s : m.signatures) sigs.push_back(Operator(m.name, r, s));
          break;
      }
      std::vector<std::string> notes;
      if (!m.doc.empty()) notes.push_back(m.doc);
      for (auto& s : m.signatures)
        if (!s.doc.empty())
          notes.push_back(m.signatures.size() > 1 ? "`" + m.name + Params(r, s) + "`: " + s.doc : s.doc);
      out << "| `" << label << "` | " << Cell(Join(sigs, "<br>")) << " | " << Cell(Join(notes, "<br>"))
          << " |\n";
    }
  }
  return out.str();
}

// ---------------------------------------------------------------------------------------------
// Editor stubs

const char kStubPreamble[] = R"(---@meta
-- Type stubs of the script API for the Lua language server (and editors built on it), generated
-- from the bindings like docs/script-api.md; do not edit by hand. Refresh with
-- `cmake --build build --target script-api-doc`. Add this folder to the workspace library
-- ("Lua.workspace.library") to get completion and checks for the shell's tables.

---@class rapidjson
---@field null lightuserdata
---@field _NAME string
---@field _VERSION string
---@field encode fun(value: any, option?: {pretty?: boolean, sort_keys?: boolean, empty_table_as_array?: boolean}): string
---@field decode fun(text: string): any, string?
---@field load fun(path: string): any, string?
---@field dump fun(value: any, path: string, option?: table): boolean?, string?
---@field object fun(t?: table): table
---@field array fun(t?: table): table
---@field isobject fun(v: any): boolean
---@field isarray fun(v: any): boolean
)";

// Our type texts as the language server spells them: sized integers are plain integers.
std::string LuaType(std::string type) {
  static const std::regex sized("\\bu?int(8|16|32|64)\\b");
  type = std::regex_replace(type, sized, "integer");
  return type.empty() ? "any" : type;
}

std::string StubName(const SignatureRecord& s, size_t i) {
  std::string n = i < s.paramNames.size() ? s.paramNames[i] : "";
  if (n.empty()) n = "arg" + std::to_string(i + 1);
  // Names that are Lua keywords would not parse.
  static const char* const reserved[] = {
      "end", "function", "local", "nil", "not",  "or",     "and",   "repeat", "then",   "until", "while",
      "for", "if",       "in",    "do",  "else", "elseif", "break", "goto",   "return", "true",  "false"};
  for (const char* r : reserved)
    if (n == r) return n + "_";
  return n;
}

std::string StubArgs(const SignatureRecord& s) {
  std::vector<std::string> names;
  for (size_t i = 0; i < s.params.size(); ++i) names.push_back(StubName(s, i));
  return Join(names, ", ");
}

// "fun(a: T, b: U): R, S" for overload annotations.
std::string StubFun(const Registry& r, const SignatureRecord& s, const std::string& self) {
  std::vector<std::string> ps;
  if (!self.empty()) ps.push_back("self: " + self);
  for (size_t i = 0; i < s.params.size(); ++i) ps.push_back(StubName(s, i) + ": " + LuaType(s.params[i](r)));
  std::vector<std::string> rs;
  for (auto* n : s.results) rs.push_back(LuaType(n(r)));
  for (size_t i = 0; i < s.params.size() && i < s.inOut.size(); ++i)
    if (s.inOut[i]) rs.push_back(LuaType(s.params[i](r)));
  return "fun(" + Join(ps, ", ") + ")" + (rs.empty() ? "" : ": " + Join(rs, ", "));
}

// One function: the first overload as its declaration, the others as @overload lines.
void StubFunction(std::ostringstream& out, const Registry& r, const std::string& owner, const char* sep,
                  const std::string& name, const MemberRecord& m, const std::string& self) {
  if (!m.doc.empty()) out << "--- " << m.doc << "\n";
  if (m.signatures.empty()) {
    out << "---@type fun(...): any\n" << owner << "." << name << " = nil\n";
    return;
  }
  const SignatureRecord& first = m.signatures[0];
  if (!first.doc.empty()) out << "--- " << first.doc << "\n";
  for (size_t i = 0; i < first.params.size(); ++i)
    out << "---@param " << StubName(first, i) << " " << LuaType(first.params[i](r)) << "\n";
  std::vector<std::string> rs;
  for (auto* n : first.results) rs.push_back(LuaType(n(r)));
  for (size_t i = 0; i < first.params.size() && i < first.inOut.size(); ++i)
    if (first.inOut[i]) rs.push_back(LuaType(first.params[i](r)));
  for (const auto& t : rs) out << "---@return " << t << "\n";
  for (size_t k = 1; k < m.signatures.size(); ++k)
    out << "---@overload " << StubFun(r, m.signatures[k], self) << "\n";
  out << "function " << owner << sep << name << "(" << StubArgs(first) << ") end\n";
}

std::string StubSection(const Registry& r, const ClassInfo& c) {
  std::ostringstream out;
  if (c.kind == TableKind::Enum) {
    if (!c.doc.empty()) out << "--- " << c.doc << "\n";
    out << "---@enum " << c.name << "\n" << c.name << " = {\n";
    for (const MemberRecord& m : c.members) out << "  " << m.name << " = " << m.constant << ",\n";
    out << "}\n";
    return out.str();
  }
  if (!c.doc.empty()) out << "--- " << c.doc << "\n";
  out << "---@class " << c.name;
  if (c.base) out << " : " << c.base->name;
  out << "\n";
  for (const MemberRecord& m : c.members) {
    if (m.kind == MemberKind::Property || m.kind == MemberKind::StaticProperty)
      out << "---@field " << m.name << " " << LuaType(m.valueType ? m.valueType(r) : "any")
          << (m.readOnly ? " (read-only)" : "") << "\n";
    else if (m.kind == MemberKind::Constant)
      out << "---@field " << m.name << " integer\n";
  }
  for (const MemberRecord& m : c.members) {
    if (m.kind != MemberKind::Metamethod) continue;
    static const std::pair<const char*, const char*> ops[] = {
        {"__add", "add"}, {"__sub", "sub"}, {"__mul", "mul"},       {"__div", "div"}, {"__mod", "mod"},
        {"__pow", "pow"}, {"__unm", "unm"}, {"__concat", "concat"}, {"__len", "len"}};
    for (auto& [meta, op] : ops) {
      if (m.name != meta) continue;
      for (const SignatureRecord& s : m.signatures) {
        std::string res = s.results.empty() ? "any" : LuaType(s.results[0](r));
        std::string arg = s.params.size() > 1 ? "(" + LuaType(s.params[1](r)) + ")" : "";
        out << "---@operator " << op << arg << ": " << res << "\n";
      }
    }
  }
  // A class with constructors can be called like one: `Vector3(1, 2, 3)`.
  for (const MemberRecord& m : c.members)
    if (m.kind == MemberKind::Constructor)
      for (const SignatureRecord& s : m.signatures) {
        std::vector<std::string> ps;
        for (size_t i = 0; i < s.params.size(); ++i)
          ps.push_back(StubName(s, i) + ": " + LuaType(s.params[i](r)));
        out << "---@overload fun(" << Join(ps, ", ") << "): " << c.name << "\n";
      }
  out << c.name << " = {}\n";
  for (const MemberRecord& m : c.members) {
    switch (m.kind) {
      case MemberKind::Constructor:
        out << "\n";
        StubFunction(out, r, c.name, ".", "New", m, "");
        break;
      case MemberKind::StaticFunction:
        out << "\n";
        StubFunction(out, r, c.name, ".", m.name, m, "");
        break;
      case MemberKind::Method:
        out << "\n";
        StubFunction(out, r, c.name, ":", m.name, m, c.name);
        break;
      default:
        break;
    }
  }
  return out.str();
}

const char kStubBegin[] = "-- begin: ";
const char kStubEnd[] = "-- end: ";

const char kBegin[] = "<!-- begin: ";
const char kEnd[] = "<!-- end: ";

// A generated file: a preamble, then one block per table, sorted by name, each between the lines
// begin + name + suffix and end + name + suffix.
struct BlockFormat {
  const char* preamble;
  const char* begin;
  const char* end;
  const char* suffix;
};

// `existing` with the given blocks replaced or added, the others kept.
std::string MergeBlocks(const std::string& existing, const std::map<std::string, std::string>& sections,
                        const BlockFormat& f) {
  const std::string begin = f.begin, end = f.end, suffix = f.suffix;
  std::map<std::string, std::string> blocks;
  std::istringstream in(existing);
  std::string line, name, body;
  bool inside = false;
  while (std::getline(in, line)) {
    if (!inside && line.rfind(begin, 0) == 0 && line.size() > begin.size() + suffix.size()) {
      name = line.substr(begin.size(), line.size() - begin.size() - suffix.size());
      body.clear();
      inside = true;
    } else if (inside && line.rfind(end, 0) == 0) {
      blocks[name] = body;
      inside = false;
    } else if (inside) {
      body += line + "\n";
    }
  }
  for (const auto& [n, text] : sections) blocks[n] = text;
  std::string out = f.preamble;
  for (const auto& [n, text] : blocks) out += "\n" + begin + n + suffix + "\n" + text + end + n + suffix + "\n";
  return out;
}

}  // namespace

std::map<std::string, std::string> ScriptApiSections(const LuaEnv& env) {
  std::lock_guard<EnvLock> guard(env.core()->lock);
  std::map<std::string, std::string> out;
  const Registry& r = env.registry();
  for (const auto& c : r.tables()) out[c->name] = Section(r, *c);
  return out;
}

std::string ScriptApiPreamble() {
  return kPreamble;
}

std::string MergeScriptApiDoc(const std::string& existing,
                              const std::map<std::string, std::string>& sections) {
  return MergeBlocks(existing, sections, {kPreamble, kBegin, kEnd, " -->"});
}

std::map<std::string, std::string> ScriptApiStubSections(const LuaEnv& env) {
  std::lock_guard<EnvLock> guard(env.core()->lock);
  std::map<std::string, std::string> out;
  const Registry& r = env.registry();
  for (const auto& c : r.tables()) out[c->name] = StubSection(r, *c);
  return out;
}

std::string MergeScriptApiStubs(const std::string& existing,
                                const std::map<std::string, std::string>& sections) {
  return MergeBlocks(existing, sections, {kStubPreamble, kStubBegin, kStubEnd, ""});
}

}  // namespace shoal::lua
