/*
 * Loads a scene document as a JSON tree whose nodes remember their byte spans, draws the editable
 * paths out of it, and writes an edited model back with as little change to the text as possible.
 * Parse fills the tree, a flat list of scene objects and the loaded model; the model's source
 * numbers are indexes into that list. Write compares a new model with the loaded one, edits a
 * clone of the tree, then marks what changed and renders it. Nodes nobody touched are copied byte
 * for byte from the kept text, so that text, the spans and the tree must stay together.
 */
#include "editors/PathDocument.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <unordered_map>

namespace shoal {

namespace {

// ---- a JSON tree that remembers where each value stood in the text ----

struct JValue {
  // The kind decides which members below mean something: scalars leave items and keys empty, and
  // arrays leave keys empty.
  enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
  size_t begin = 0, end = 0;  // the value's bytes in the original text
  bool fresh = false;         // its content is the editor's (a span may still say where it stood)
  bool reshaped = false;      // items or members added or removed
  bool dirty = false;         // it or something below it differs from the text
  bool finalRef = false;      // a reference written with the final names (not renamed again)
  std::string scalar;         // Number, Bool, Null: the JSON text; String: the decoded value
  std::vector<std::unique_ptr<JValue>> items;  // array items, or member values
  std::vector<std::string> keys;               // object member keys
  std::vector<size_t> keyBegin;                // where each original member's key starts
  std::string prefix, separator, suffix;       // the text around and between the original children

  // Looks the key up in order, so the first of two equal keys wins. An array or scalar has no keys
  // and gives null, which lets callers ask without testing the kind first.
  JValue* Member(std::string_view key) const {
    for (size_t i = 0; i < keys.size(); ++i)
      if (keys[i] == key) return items[i].get();
    return nullptr;
  }
  // A missing member, one that is not a string and an empty string all come back as "", so callers
  // cannot tell them apart.
  std::string Str(std::string_view key) const {
    JValue* v = Member(key);
    return v && v->kind == String ? v->scalar : std::string();
  }
};

// Copies the whole subtree and records, for each original node, where its copy is; Write needs
// this to get from an object found by Parse to the copy it may edit. The copies are owned through
// unique_ptr, so their addresses hold while the item lists grow. The dirty flag is left out
// because MarkDirty works it out afresh.
std::unique_ptr<JValue> Clone(const JValue& v, std::unordered_map<const JValue*, JValue*>& map) {
  auto c = std::make_unique<JValue>();
  c->kind = v.kind;
  c->begin = v.begin;
  c->end = v.end;
  c->fresh = v.fresh;
  c->reshaped = v.reshaped;
  c->finalRef = v.finalRef;
  c->scalar = v.scalar;
  c->keys = v.keys;
  c->keyBegin = v.keyBegin;
  c->prefix = v.prefix;
  c->separator = v.separator;
  c->suffix = v.suffix;
  for (const auto& item : v.items) c->items.push_back(Clone(*item, map));
  map[&v] = c.get();
  return c;
}

// Recursive-descent reader over a text it does not own. Both the text and the source name must
// outlive it, and the offsets it stores count from the start of exactly this text.
class Parser {
 public:
  Parser(std::string_view text, const std::string& source) : m_Text(text), m_Source(source) {}

  // White space around the root lies outside the root's span; Write copies it back separately.
  std::unique_ptr<JValue> Document() {
    Skip();
    auto v = Value(0);
    Skip();
    if (m_Pos != m_Text.size()) Fail("text after the document");
    return v;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) {
    size_t line = 1, column = 1;
    for (size_t i = 0; i < m_Pos && i < m_Text.size(); ++i) {
      if (m_Text[i] == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    throw PathDocumentError(fmt::format("{}: not a JSON document: {} at line {}, column {}", m_Source, what,
                                        line, column));
  }
  void Skip() {
    while (m_Pos < m_Text.size() &&
           (m_Text[m_Pos] == ' ' || m_Text[m_Pos] == '\t' || m_Text[m_Pos] == '\n' || m_Text[m_Pos] == '\r'))
      ++m_Pos;
  }
  // The zero byte returned at the end matches none of the characters the callers expect, so a text
  // cut short ends in Fail instead of a read past the end.
  char Peek() { return m_Pos < m_Text.size() ? m_Text[m_Pos] : '\0'; }

  // Expects m_Pos on the value's first character and leaves it just past the last one, so the span
  // holds no surrounding white space.
  std::unique_ptr<JValue> Value(int depth) {
    // The limit bounds the recursion here and in Clone, MarkDirty and Render, which descend the
    // same tree. The root is depth 0, so depth 200 still passes and 201 fails.
    if (depth > 200) Fail("nested deeper than 200 levels");
    auto v = std::make_unique<JValue>();
    v->begin = m_Pos;
    char c = Peek();
    if (c == '{' || c == '[') {
      const bool object = c == '{';
      v->kind = object ? JValue::Object : JValue::Array;
      ++m_Pos;
      size_t innerStart = m_Pos;
      Skip();
      std::vector<std::pair<size_t, size_t>> spans;  // each child's start (its key) and end
      if (Peek() != (object ? '}' : ']')) {
        for (;;) {
          size_t start = m_Pos;
          if (object) {
            if (Peek() != '"') Fail("expected a member name");
            v->keyBegin.push_back(m_Pos);
            v->keys.push_back(StringBody());
            Skip();
            if (Peek() != ':') Fail("expected ':'");
            ++m_Pos;
            Skip();
          }
          v->items.push_back(Value(depth + 1));
          spans.push_back({start, m_Pos});
          Skip();
          // After a comma the loop demands another child, so a trailing comma fails: the closing
          // bracket is neither a member name nor the start of a value.
          if (Peek() == ',') {
            ++m_Pos;
            Skip();
            continue;
          }
          if (Peek() == (object ? '}' : ']')) break;
          Fail(object ? "expected ',' or '}'" : "expected ',' or ']'");
        }
      }
      if (spans.empty()) {
        v->prefix = v->suffix = "";
      } else {
        // For { "a": 1, "b": 2 } the prefix is one space, the separator is a comma and a space,
        // and the suffix is one space. Render uses these to lay out a container whose children
        // were added or removed in its own style.
        v->prefix = std::string(m_Text.substr(innerStart, spans.front().first - innerStart));
        v->suffix = std::string(m_Text.substr(spans.back().second, m_Pos - spans.back().second));
        if (spans.size() > 1)
          v->separator = std::string(m_Text.substr(spans[0].second, spans[1].first - spans[0].second));
      }
      // With fewer than two children there was no separator to copy. A lone child on its own line
      // gives one made from the prefix, so a prefix of newline and two spaces yields comma,
      // newline, two spaces; otherwise a comma and a space do.
      if (v->separator.empty())
        v->separator = v->prefix.find('\n') != std::string::npos ? "," + v->prefix : ", ";
      ++m_Pos;
    } else if (c == '"') {
      v->kind = JValue::String;
      v->scalar = StringBody();
    } else if (c == 't' || c == 'f' || c == 'n') {
      std::string_view word = c == 't' ? "true" : c == 'f' ? "false" : "null";
      if (m_Text.substr(m_Pos, word.size()) != word) Fail("unexpected text");
      v->kind = c == 'n' ? JValue::Null : JValue::Bool;
      v->scalar = std::string(word);
      m_Pos += word.size();
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      v->kind = JValue::Number;
      size_t start = m_Pos;
      // Takes every character that could belong to a number and lets from_chars judge the result.
      // It must use all of it, so "1-2" fails, and so does a value beyond double's range such as
      // 1e999. The text itself is kept, not the parsed double.
      while (m_Pos < m_Text.size() && std::string_view("+-0123456789.eE").find(m_Text[m_Pos]) != std::string_view::npos)
        ++m_Pos;
      v->scalar = std::string(m_Text.substr(start, m_Pos - start));
      double d = 0;
      auto [p, ec] = std::from_chars(v->scalar.data(), v->scalar.data() + v->scalar.size(), d);
      if (ec != std::errc() || p != v->scalar.data() + v->scalar.size()) Fail("not a number");
    } else {
      Fail(m_Pos >= m_Text.size() ? "the text ends early" : "unexpected text");
    }
    v->end = m_Pos;
    return v;
  }

  // Appends a code point as one to four bytes, six bits in each byte after the first: U+00E9
  // becomes C3 A9.
  void Utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
      out += char(cp);
    } else if (cp < 0x800) {
      out += char(0xC0 | (cp >> 6));
      out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += char(0xE0 | (cp >> 12));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    } else {
      out += char(0xF0 | (cp >> 18));
      out += char(0x80 | ((cp >> 12) & 0x3F));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    }
  }
  // Reads exactly four hex digits of either case; the length is checked once up front, so the loop
  // needs no check of its own.
  uint32_t Hex4() {
    if (m_Pos + 4 > m_Text.size()) Fail("a short \\u escape");
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      char h = m_Text[m_Pos++];
      v <<= 4;
      if (h >= '0' && h <= '9')
        v |= uint32_t(h - '0');
      else if (h >= 'a' && h <= 'f')
        v |= uint32_t(h - 'a' + 10);
      else if (h >= 'A' && h <= 'F')
        v |= uint32_t(h - 'A' + 10);
      else
        Fail("a bad \\u escape");
    }
    return v;
  }
  // Starts on the opening quote and ends past the closing one, returning the decoded text for both
  // keys and values. The original escapes are not lost: an unedited string is written from its
  // span, not from this result.
  std::string StringBody() {
    ++m_Pos;  // the opening quote
    std::string out;
    for (;;) {
      if (m_Pos >= m_Text.size()) Fail("a string without its closing quote");
      char c = m_Text[m_Pos++];
      if (c == '"') break;
      if (static_cast<unsigned char>(c) < 0x20) Fail("a control character in a string");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (m_Pos >= m_Text.size()) Fail("a string without its closing quote");
      char e = m_Text[m_Pos++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          uint32_t cp = Hex4();
          if (cp >= 0xD800 && cp < 0xDC00 && m_Text.substr(m_Pos, 2) == "\\u") {
            m_Pos += 2;
            uint32_t low = Hex4();
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          Utf8(out, cp);
          break;
        }
        default:
          Fail("a bad escape in a string");
      }
    }
    return out;
  }

  std::string_view m_Text;
  const std::string& m_Source;
  size_t m_Pos = 0;
};

std::string Quote(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20)
          out += fmt::format("\\u{:04x}", static_cast<unsigned char>(c));
        else
          out += c;
    }
  }
  return out + "\"";
}

// Must run after the last edit and before Render, which skips any subtree not marked.
bool MarkDirty(JValue& v) {
  bool d = v.fresh || v.reshaped;
  // The call stands before the "|| d" on purpose: the other way round, one dirty child would stop
  // the siblings after it from being visited and their edits would not be written.
  for (auto& item : v.items) d = MarkDirty(*item) || d;
  v.dirty = d;
  return d;
}

// Works in three ways: a clean node is copied from the text, a node with only replaced values
// below keeps the text between its children, and a new or reshaped container is laid out again
// while its clean children are still copied.
void Render(const JValue& v, std::string_view text, std::string& out) {
  if (!v.dirty) {
    out.append(text.substr(v.begin, v.end - v.begin));
    return;
  }
  const bool object = v.kind == JValue::Object;
  // A scalar has no children, so being dirty means its content was set by the editor and has to be
  // written out.
  if (v.kind != JValue::Object && v.kind != JValue::Array) {
    out += v.kind == JValue::String ? Quote(v.scalar) : v.scalar;
    return;
  }
  if (!v.fresh && !v.reshaped) {
    // The same children in the same places: the text between them stays as it was.
    size_t pos = v.begin;
    // This depends on every replacement carrying the span of the value it replaced, as Set
    // arranges; without it the gaps copied here would begin or end in the wrong place.
    for (const auto& item : v.items) {
      out.append(text.substr(pos, item->begin - pos));
      Render(*item, text, out);
      pos = item->end;
    }
    out.append(text.substr(pos, v.end - pos));
    return;
  }
  out += object ? '{' : '[';
  // A container from the text keeps its own line breaks and indentation; one made by the editor
  // goes on a single line.
  const bool spaced = !v.fresh;
  if (spaced && !v.items.empty()) out += v.prefix;
  for (size_t i = 0; i < v.items.size(); ++i) {
    if (i) out += spaced ? v.separator : ", ";
    if (object) {
      // A member that stood in the text keeps its key as it was spelled, with the spacing up to
      // the value, even when the value was replaced. Members put in by Add have npos here and get
      // a newly quoted key.
      if (i < v.keyBegin.size() && v.keyBegin[i] != std::string::npos && !v.items[i]->fresh)
        out.append(text.substr(v.keyBegin[i], v.items[i]->begin - v.keyBegin[i]));
      else if (i < v.keyBegin.size() && v.keyBegin[i] != std::string::npos && v.items[i]->end > 0)
        out.append(text.substr(v.keyBegin[i], v.items[i]->begin - v.keyBegin[i]));
      else
        out += Quote(v.keys[i]) + ": ";
    }
    Render(*v.items[i], text, out);
  }
  if (spaced && !v.items.empty()) out += v.suffix;
  out += object ? '}' : ']';
}

// ---- building values ----

std::unique_ptr<JValue> Scalar(JValue::Kind kind, std::string text) {
  auto v = std::make_unique<JValue>();
  v->kind = kind;
  // The span stays at 0 until Set, or the code replacing a reference in Write, gives it the place
  // of an older value.
  v->fresh = true;
  v->scalar = std::move(text);
  return v;
}
std::unique_ptr<JValue> Str(std::string s) {
  return Scalar(JValue::String, std::move(s));
}
std::unique_ptr<JValue> Bool(bool b) {
  return Scalar(JValue::Bool, b ? "true" : "false");
}
std::unique_ptr<JValue> Num(std::string text) {
  return Scalar(JValue::Number, std::move(text));
}
std::unique_ptr<JValue> Container(JValue::Kind kind) {
  auto v = std::make_unique<JValue>();
  v->kind = kind;
  v->fresh = true;
  return v;
}
// Appends without looking for an equal key, so callers use Set when the member may exist. The npos
// entry keeps keyBegin in step with keys, and marking a container from the text as reshaped makes
// Render lay it out again.
void Add(JValue& object, std::string key, std::unique_ptr<JValue> value) {
  object.keys.push_back(std::move(key));
  object.keyBegin.push_back(std::string::npos);
  object.items.push_back(std::move(value));
  if (!object.fresh) object.reshaped = true;
}
// Sets a member, keeping its place in the text when it was there.
void Set(JValue& object, const std::string& key, std::unique_ptr<JValue> value) {
  for (size_t i = 0; i < object.keys.size(); ++i) {
    if (object.keys[i] != key) continue;
    // The new value takes over the old one's span so Render can copy the text on either side. The
    // old value is destroyed below, so pointers into it end here.
    value->begin = object.items[i]->begin;
    value->end = object.items[i]->end;
    object.items[i] = std::move(value);
    return;
  }
  Add(object, key, std::move(value));
}
// A member of another kind is replaced, not kept: "fields": null becomes an empty object. The
// reference returned points into the tree and lasts until that member is replaced.
JValue& Ensure(JValue& object, const std::string& key, JValue::Kind kind) {
  if (JValue* v = object.Member(key); v && v->kind == kind) return *v;
  Set(object, key, Container(kind));
  return *object.Member(key);
}
std::unique_ptr<JValue> Vector(const engine::Vector3& p) {
  auto a = Container(JValue::Array);
  a->items.push_back(Num(ShortestFloatText(p.x)));
  a->items.push_back(Num(ShortestFloatText(p.y)));
  a->items.push_back(Num(ShortestFloatText(p.z)));
  return a;
}
// The shortest text that reads back to the same double, so 0.1 is written as 0.1.
std::string NumberText(double d) {
  return fmt::format("{}", d);
}

// Gives the first component of the type, or null when there is no component array or no match. The
// object is const but the result is not, since Write edits components through it.
JValue* ComponentOf(const JValue& object, std::string_view type) {
  JValue* comps = object.Member("components");
  if (!comps || comps->kind != JValue::Array) return nullptr;
  for (auto& c : comps->items)
    if (c->kind == JValue::Object && c->Str("type") == type) return c.get();
  return nullptr;
}

// The text was already checked by the parser or written by the editor, so the conversion result is
// not tested again.
double NumberOf(const JValue* v, double fallback) {
  if (!v || v->kind != JValue::Number) return fallback;
  double d = 0;
  std::from_chars(v->scalar.data(), v->scalar.data() + v->scalar.size(), d);
  return d;
}

// Missing parts stay 0 and extra ones are ignored, so [1, 2] gives (1, 2, 0). An absent member
// gives zero, which suits positions and rotations but not scales; Parse handles those apart.
engine::Vector3 VectorOf(const JValue* v) {
  engine::Vector3 p{0, 0, 0};
  if (!v || v->kind != JValue::Array) return p;
  for (size_t i = 0; i < v->items.size() && i < 3; ++i) p[int(i)] = float(NumberOf(v->items[i].get(), 0));
  return p;
}

}  // namespace

// Formats the float itself and not a widened double: 0.1f gives 0.1, where the double of the same
// value would show its extra digits.
std::string ShortestFloatText(float v) {
  if (v == 0) return "0";  // no "-0" in a document
  return fmt::format("{}", v);
}

// ---- the document ----

struct PathDocument::Tree {
  std::unique_ptr<JValue> root;
  // One scene object, flattened out of the nested children lists so that it can be named by a
  // plain index.
  struct Object {
    // Borrowed from root; Write maps it to the matching node of its clone.
    const JValue* node;
    // Index into objects, or -1 for a top-level object.
    int parent;
    // Names from the top down joined with "/", the form in which references name their target.
    std::string path;
    engine::Vector3 frame;  // where this object's children's positions count from
    bool plainFrame;        // no rotation or scale on the way: positions add up
    engine::Vector3 local;
  };
  // Depth first, each parent before its children. The model's source numbers index this list, so
  // its order must not change after Parse.
  std::vector<Object> objects;
  int exporter = -1;
};

// Defaulted below Tree's definition because m_Tree comes from make_unique, and a unique_ptr can
// only destroy a type that is complete at that point.
PathDocument::PathDocument() = default;
PathDocument::PathDocument(PathDocument&&) noexcept = default;
PathDocument& PathDocument::operator=(PathDocument&&) noexcept = default;
PathDocument::~PathDocument() = default;

// Builds a minimal scene with one exporter and no paths and sends it through Parse, so a new
// document obeys the same rules as a loaded one. The doubled braces are fmt's escape for single
// ones, and the name also serves as the source in error messages.
PathDocument PathDocument::Empty(std::string name) {
  std::string text = fmt::format(
      "{{\n \"version\": 1,\n \"name\": {},\n \"objects\": [\n  {{\"name\": \"Paths\", \"components\": "
      "[{{\"type\": \"PathAllJsonExport\", \"fields\": {{\"showAllLine\": true}}}}], \"children\": []}}\n ]\n}}\n",
      Quote(name));
  return Parse(text, name);
}

// Reads the tree, flattens the scene, finds the single exporter, then turns its children into
// paths. Any rule broken on the way throws PathDocumentError, so no half-read document is
// returned.
PathDocument PathDocument::Parse(std::string_view text, std::string source) {
  PathDocument doc;
  // The copy comes first and the parser reads the copy, because the spans must fit the text that
  // Write later cuts from.
  doc.m_Text = std::string(text);
  doc.m_Source = source;
  doc.m_Tree = std::make_unique<Tree>();
  Tree& t = *doc.m_Tree;
  t.root = Parser(doc.m_Text, source).Document();
  auto fail = [&source](const std::string& what) { throw PathDocumentError(source + ": " + what); };
  if (t.root->kind != JValue::Object) fail("a scene document is a JSON object");
  const JValue* roots = t.root->Member("objects");
  if (!roots || roots->kind != JValue::Array) fail("no \"objects\" array");

  std::map<std::string, int> byPath;  // the first object of each path, as references mean
  std::function<void(const JValue&, int, const std::string&, engine::Vector3, bool)> walk =
      [&](const JValue& list, int parent, const std::string& prefix, engine::Vector3 frame, bool plain) {
        for (size_t i = 0; i < list.items.size(); ++i) {
          const JValue& o = *list.items[i];
          if (o.kind != JValue::Object) fail(fmt::format("{}: object {} is not a JSON object", prefix, i));
          std::string name = o.Str("name");
          // Reference paths are made of names, so an object without one could not be addressed.
          if (name.empty()) fail(fmt::format("an object below \"{}\" has no name", prefix));
          std::string path = prefix.empty() ? name : prefix + "/" + name;
          engine::Vector3 local = VectorOf(o.Member("position"));
          engine::Vector3 rot = VectorOf(o.Member("rotation"));
          const JValue* scaleValue = o.Member("scale");
          // An absent scale means 1; passing it to VectorOf would give 0 and make every such
          // object count as scaled.
          engine::Vector3 scale = scaleValue ? VectorOf(scaleValue) : engine::Vector3(1, 1, 1);
          // One rotated or scaled ancestor is enough to clear the flag for everything below it,
          // since plain is handed down through the walk.
          bool mine = plain && rot == engine::Vector3(0, 0, 0) && scale == engine::Vector3(1, 1, 1);
          int index = static_cast<int>(t.objects.size());
          t.objects.push_back({&o, parent, path, frame + local, mine, local});
          // emplace leaves an existing entry alone, which is what makes the first of two objects
          // with equal paths win.
          byPath.emplace(path, index);
          // Children get the parent's index and not a reference to its entry, since the push_back
          // calls below may move the whole list.
          if (const JValue* kids = o.Member("children"); kids && kids->kind == JValue::Array)
            walk(*kids, index, path, frame + local, mine);
        }
      };
  walk(*roots, -1, "", engine::Vector3(0, 0, 0), true);

  std::vector<int> exporters;
  for (size_t i = 0; i < t.objects.size(); ++i)
    if (ComponentOf(*t.objects[i].node, "PathAllJsonExport")) exporters.push_back(int(i));
  // The exporter decides which objects are paths, so none and several are both refused.
  if (exporters.empty())
    fail("no object carries a PathAllJsonExport component (the exporter whose children are the paths)");
  if (exporters.size() > 1)
    fail(fmt::format("{} objects carry a PathAllJsonExport component ({}, {}, ...); the editor needs one",
                     exporters.size(), t.objects[exporters[0]].path, t.objects[exporters[1]].path));
  t.exporter = exporters[0];

  for (size_t i = 0; i < t.objects.size(); ++i) {
    // Only direct children of the exporter count. One without the path component is noted by name
    // as stray and stays in the tree, so Write keeps it.
    if (t.objects[i].parent != t.exporter) continue;
    const JValue& o = *t.objects[i].node;
    const JValue* info = ComponentOf(o, "PathEdiorInfo");
    if (!info) {
      doc.m_Stray.push_back(o.Str("name"));
      continue;
    }
    EditPath path;
    path.name = o.Str("name");
    // Ties the path to its scene object. Write treats a negative source as a path made in the
    // editor.
    path.source = int(i);
    const JValue* fields = info->Member("fields");
    if (fields) {
      if (const JValue* b = fields->Member("bossAbout"); b && b->kind == JValue::Bool) path.bossAbout = b->scalar == "true";
      if (const JValue* s = fields->Member("showLine"); s && s->kind == JValue::Bool) path.showLine = s->scalar == "true";
    }
    // No list, or one that is not an array, gives a path without points and not an error.
    const JValue* list = fields ? fields->Member("wayPointList") : nullptr;
    if (list && list->kind == JValue::Array) {
      for (size_t k = 0; k < list->items.size(); ++k) {
        const JValue& ref = *list->items[k];
        std::string target = ref.kind == JValue::Object ? ref.Str("ref") : std::string();
        // A waypoint may stand anywhere in the scene, not just below its path, so the lookup
        // covers all objects.
        auto it = byPath.find(target);
        if (target.empty() || it == byPath.end())
          fail(fmt::format("path \"{}\": wayPointList[{}] {}", path.name, k,
                           target.empty() ? "is no reference" : "names no object (\"" + target + "\")"));
        const Tree::Object& w = t.objects[it->second];
        // Only the frame the waypoint is placed in has to be plain; its own rotation or scale does
        // not move it.
        const bool plainParent = w.parent < 0 || t.objects[w.parent].plainFrame;
        if (!plainParent)
          fail(fmt::format("path \"{}\": the waypoint \"{}\" is below a rotated or scaled object; the editor "
                           "places waypoints in plain x-y coordinates",
                           path.name, w.path));
        EditPoint p;
        // With the exporter at (1, 0, 0), the path at (2, 0, 0) below it and the waypoint at (3,
        // 1, 0) below that, the parent's frame is (3, 0, 0) and the world position (6, 1, 0).
        p.world = (w.parent < 0 ? engine::Vector3(0, 0, 0) : t.objects[w.parent].frame) + w.local;
        p.source = it->second;
        // Without a time component the point stays untimed, which differs from a component lacking
        // its Arrivetime: that one is timed with 0.
        if (const JValue* time = ComponentOf(*w.node, "PathEditorPoint")) {
          p.timed = true;
          const JValue* f = time->Member("fields");
          p.arrive = NumberOf(f ? f->Member("Arrivetime") : nullptr, 0);
        }
        path.points.push_back(p);
      }
    }
    // This model is the baseline Write compares against, so it has to hold exactly what the text
    // says.
    doc.m_Loaded.paths.push_back(std::move(path));
  }

  // The first orthographic camera in scene order with no rotation or scale on it or above it sets
  // the view; others are passed over. A missing size counts as 5.
  for (const Tree::Object& o : t.objects) {
    const JValue* cam = ComponentOf(*o.node, "Camera");
    if (!cam || !o.plainFrame) continue;
    const JValue* f = cam->Member("fields");
    const JValue* ortho = f ? f->Member("orthographic") : nullptr;
    if (!ortho || ortho->scalar != "true") continue;
    doc.m_HasCamera = true;
    doc.m_Camera.centre = {o.frame.x, o.frame.y};
    doc.m_Camera.orthographicSize = float(NumberOf(f->Member("orthographicSize"), 5));
    break;
  }
  return doc;
}

// Works on a clone and leaves the document as loaded, so each call compares with the same
// baseline. The order matters: edits first, with references in their old names, then removals,
// then references to deleted paths, and renames last.
std::string PathDocument::Write(const PathModel& model) const {
  // Nothing changed, so the original text goes back byte for byte, without the name check below.
  if (model == m_Loaded) return m_Text;
  const Tree& t = *m_Tree;
  // A path's name is part of every reference to its waypoints, so two equal names would make those
  // references ambiguous.
  std::set<std::string> names;
  for (const EditPath& p : model.paths)
    if (!names.insert(p.name).second)
      throw PathDocumentError("two paths are named " + p.name + "; every path needs its own ID");

  std::unordered_map<const JValue*, JValue*> map;
  std::unique_ptr<JValue> root = Clone(*t.root, map);
  // From an index in the loaded scene to the editable node in the clone.
  auto live = [&](int object) -> JValue& { return *map.at(t.objects[object].node); };
  const std::string exporterPath = t.objects[t.exporter].path;
  JValue& exporter = live(t.exporter);

  std::map<int, const EditPath*> loadedBySource;
  for (const EditPath& p : m_Loaded.paths) loadedBySource[p.source] = &p;
  // Collected over all paths, so a waypoint that one path drops but another still uses is not
  // removed.
  std::set<int> usedPoints;
  for (const EditPath& p : model.paths)
    for (const EditPoint& w : p.points)
      if (w.source >= 0) usedPoints.insert(w.source);

  std::map<std::string, std::string> renames;  // old object path -> new
  // Removal waits until every path has been edited, so a dropped waypoint's name still counts as
  // taken in freeName and no new point inherits the references to it.
  std::vector<std::pair<JValue*, const JValue*>> removals;  // (children array, child) of dropped waypoints

  // The component is sure to be there for a loaded path, because Parse makes a path only from an
  // object that has it.
  auto infoFields = [](JValue& pathObject) -> JValue& {
    JValue* info = ComponentOf(pathObject, "PathEdiorInfo");
    return Ensure(*info, "fields", JValue::Object);
  };
  // Adds the time component when the waypoint has none; otherwise only Arrivetime is set and the
  // component's other text stays.
  auto timeOf = [](JValue& object, double arrive) {
    JValue* time = ComponentOf(object, "PathEditorPoint");
    if (!time) {
      JValue& comps = Ensure(object, "components", JValue::Array);
      auto c = Container(JValue::Object);
      Add(*c, "type", Str("PathEditorPoint"));
      comps.items.push_back(std::move(c));
      if (!comps.fresh) comps.reshaped = true;
      time = comps.items.back().get();
    }
    Set(Ensure(*time, "fields", JValue::Object), "Arrivetime", Num(NumberText(arrive)));
  };
  auto newPoint = [&](const std::string& name, const engine::Vector3& local, double arrive) {
    auto o = Container(JValue::Object);
    Add(*o, "name", Str(name));
    Add(*o, "position", Vector(local));
    auto comps = Container(JValue::Array);
    auto c = Container(JValue::Object);
    Add(*c, "type", Str("PathEditorPoint"));
    auto f = Container(JValue::Object);
    Add(*f, "Arrivetime", Num(NumberText(arrive)));
    Add(*c, "fields", std::move(f));
    comps->items.push_back(std::move(c));
    Add(*o, "components", std::move(comps));
    return o;
  };
  // Gives the lowest free name of the form p0, p1 and so on, and marks it as taken. With children
  // p0 and p2 the next two names are p1 and p3.
  auto freeName = [](const JValue* children, std::set<std::string>& taken) {
    if (children)
      for (const auto& c : children->items)
        if (c->kind == JValue::Object) taken.insert(c->Str("name"));
    for (int n = 0;; ++n) {
      std::string name = "p" + std::to_string(n);
      if (taken.insert(name).second) return name;
    }
  };
  // The final flag shields each reference from the deletion and rename passes at the end of Write.
  auto refList = [](const std::vector<std::string>& refs, bool final) {
    auto list = Container(JValue::Array);
    for (const std::string& r : refs) {
      auto o = Container(JValue::Object);
      Add(*o, "ref", Str(r));
      o->finalRef = final;
      list->items.push_back(std::move(o));
    }
    return list;
  };

  for (const EditPath& p : model.paths) {
    if (p.source < 0) continue;
    const EditPath& was = *loadedBySource.at(p.source);
    JValue& object = live(p.source);
    // The path as loaded, even if the object was just renamed: references are built with it and
    // moved by the rename pass together with all the others.
    const std::string oldPath = t.objects[p.source].path;
    if (p.name != was.name) {
      Set(object, "name", Str(p.name));
      renames[oldPath] = exporterPath + "/" + p.name;
    }
    // Only a value that differs is set, so an untouched field keeps its text and no member is
    // added just to state a default.
    if (p.bossAbout != was.bossAbout) Set(infoFields(object), "bossAbout", Bool(p.bossAbout));
    if (p.showLine != was.showLine) Set(infoFields(object), "showLine", Bool(p.showLine));

    std::map<int, const EditPoint*> wasPoints;
    for (const EditPoint& w : was.points) wasPoints[w.source] = &w;
    std::set<std::string> taken;
    const engine::Vector3 frame = t.objects[p.source].frame;
    std::vector<std::string> refs;  // with the names as they were: renamed below with every other one
    for (const EditPoint& w : p.points) {
      if (w.source >= 0) {
        const Tree::Object& o = t.objects[w.source];
        // Null when the point came from another path, in which case its position and, if timed,
        // its time are written anyway.
        const EditPoint* before = wasPoints.count(w.source) ? wasPoints[w.source] : nullptr;
        JValue& wo = live(w.source);
        if (!before || before->world != w.world) {
          engine::Vector3 parentFrame = o.parent < 0 ? engine::Vector3(0, 0, 0) : t.objects[o.parent].frame;
          // Undoes the sum made in Parse: world (6, 1, 0) under a parent frame of (3, 0, 0) is
          // written as (3, 1, 0).
          Set(wo, "position", Vector(w.world - parentFrame));
        }
        if (w.timed && (!before || !before->timed || before->arrive != w.arrive)) timeOf(wo, w.arrive);
        refs.push_back(o.path);
      } else {
        JValue& children = Ensure(object, "children", JValue::Array);
        std::string name = freeName(&children, taken);
        children.items.push_back(newPoint(name, w.world - frame, w.arrive));
        if (!children.fresh) children.reshaped = true;
        refs.push_back(oldPath + "/" + name);
      }
    }
    for (const EditPoint& w : was.points) {
      // Only a waypoint that stood directly below this path and that no path uses any more is
      // dropped. One placed elsewhere in the scene may serve another purpose and stays.
      if (w.source < 0 || usedPoints.count(w.source) || t.objects[w.source].parent != p.source) continue;
      removals.push_back({object.Member("children"), map.at(t.objects[w.source].node)});
    }
    std::vector<std::string> wasRefs;
    for (const EditPoint& w : was.points) wasRefs.push_back(t.objects[w.source].path);
    // Compared as an ordered list, so adding, dropping or reordering points rewrites it, while
    // moving or retiming a point leaves its text alone.
    if (refs != wasRefs) Set(infoFields(object), "wayPointList", refList(refs, false));
  }

  // New paths at the end of the exporter's children, their references already final.
  const engine::Vector3 exporterFrame = t.objects[t.exporter].frame;
  for (const EditPath& p : model.paths) {
    if (p.source >= 0) continue;
    auto object = Container(JValue::Object);
    Add(*object, "name", Str(p.name));
    auto children = Container(JValue::Array);
    std::vector<std::string> refs;
    std::set<std::string> taken;
    for (const EditPoint& w : p.points) {
      std::string name = freeName(nullptr, taken);
      // The new path object is written without a position, so its waypoints count from the
      // exporter's own frame.
      children->items.push_back(newPoint(name, w.world - exporterFrame, w.arrive));
      refs.push_back(exporterPath + "/" + p.name + "/" + name);
    }
    auto comps = Container(JValue::Array);
    auto info = Container(JValue::Object);
    Add(*info, "type", Str("PathEdiorInfo"));
    auto fields = Container(JValue::Object);
    Add(*fields, "bossAbout", Bool(p.bossAbout));
    Add(*fields, "showLine", Bool(p.showLine));
    // Say path 101 was renamed to 102 and a new path took the name 101: without the final flag,
    // the new path's references would follow the rename to 102.
    Add(*fields, "wayPointList", refList(refs, true));
    Add(*info, "fields", std::move(fields));
    comps->items.push_back(std::move(info));
    Add(*object, "components", std::move(comps));
    Add(*object, "children", std::move(children));
    JValue& list = Ensure(exporter, "children", JValue::Array);
    list.items.push_back(std::move(object));
    if (!list.fresh) list.reshaped = true;
  }

  for (auto& [children, child] : removals) {
    if (!children) continue;
    for (size_t i = 0; i < children->items.size(); ++i) {
      // Children are matched by address, since names need not be unique in the scene.
      if (children->items[i].get() != child) continue;
      children->items.erase(children->items.begin() + static_cast<std::ptrdiff_t>(i));
      children->reshaped = true;
      break;
    }
  }

  // Paths deleted in the editor leave the exporter; references into them become null.
  std::set<int> kept;
  for (const EditPath& p : model.paths)
    if (p.source >= 0) kept.insert(p.source);
  std::vector<std::string> deleted;
  for (const EditPath& p : m_Loaded.paths) {
    if (kept.count(p.source)) continue;
    // The old path, because references in the clone still carry the old names at this point.
    deleted.push_back(t.objects[p.source].path);
    JValue* children = exporter.Member("children");
    const JValue* object = map.at(t.objects[p.source].node);
    for (size_t i = 0; children && i < children->items.size(); ++i) {
      if (children->items[i].get() != object) continue;
      children->items.erase(children->items.begin() + static_cast<std::ptrdiff_t>(i));
      children->reshaped = true;
      break;
    }
  }
  // True for the object itself or anything below it. The test for "/" keeps "Paths/10" from
  // matching "Paths/101" while "Paths/10/p0" does match.
  auto into = [](const std::string& ref, const std::string& from) {
    return ref == from ||
           (ref.size() > from.size() && ref.compare(0, from.size(), from) == 0 && ref[from.size()] == '/');
  };
  // Comes before the renames: if 101 was deleted and 102 renamed to 101, references to the old 101
  // must be gone before those to 102 take that name.
  if (!deleted.empty()) {
    std::function<void(JValue&)> unlink = [&](JValue& v) {
      for (auto& item : v.items) {
        if (item->kind == JValue::Object && !item->finalRef && item->Member("ref") &&
            item->Member("ref")->kind == JValue::String) {
          const std::string ref = item->Member("ref")->scalar;
          bool gone = false;
          for (const std::string& d : deleted) gone = gone || into(ref, d);
          if (gone) {
            // The whole reference object gives way to null instead of being erased, so other
            // entries of an array keep their index. The null takes over the span for Render, as in
            // Set.
            auto null = Scalar(JValue::Null, "null");
            null->begin = item->begin;
            null->end = item->end;
            item = std::move(null);
            continue;
          }
        }
        unlink(*item);
      }
    };
    unlink(*root);
  }

  // Every reference into a renamed path follows it (a viewer's "info", the waypoints' list).
  if (!renames.empty()) {
    // Each reference is changed at most once, so two paths that swap names come out right: the one
    // moved from 101 to 102 is not moved back by the other entry.
    std::function<void(JValue&)> rename = [&](JValue& v) {
      if (v.kind == JValue::Object && !v.finalRef) {
        for (size_t i = 0; i < v.keys.size(); ++i) {
          if (v.keys[i] != "ref" || v.items[i]->kind != JValue::String) continue;
          const std::string& ref = v.items[i]->scalar;
          for (const auto& [from, to] : renames) {
            if (into(ref, from)) {
              // Built before the replacement, because ref points into the string value that is
              // about to be destroyed.
              std::string now = to + ref.substr(from.size());
              auto s = Str(now);
              s->begin = v.items[i]->begin;
              s->end = v.items[i]->end;
              v.items[i] = std::move(s);
              // Leaving the loop is required, not just quicker: ref no longer refers to a live
              // string after the assignment above.
              break;
            }
          }
        }
      }
      for (auto& item : v.items) rename(*item);
    };
    rename(*root);
  }

  MarkDirty(*root);
  std::string out;
  out.reserve(m_Text.size() + 256);
  // The root's span leaves out the white space around it, so that is added from the text here and
  // after rendering, and a final newline survives.
  out.append(m_Text, 0, root->begin);
  Render(*root, m_Text, out);
  out.append(m_Text, root->end, std::string::npos);
  return out;
}

}  // namespace shoal
