#include "engine/text/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/assets/Texture2D.h"
#include "engine/text/Font.h"

namespace engine {

namespace {

struct Char {
  char32_t cp;
  int size;
  Color32 color;
};

bool ParseHexColor(std::string_view v, Color32* out) {
  // Accepts #RRGGBB and #RRGGBBAA; without the last pair alpha stays 255, so #ff8000 becomes 255,
  // 128, 0, 255.
  if (v.empty() || v[0] != '#' || (v.size() != 7 && v.size() != 9)) return false;
  auto hex = [](char c) {
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
  };
  uint8_t ch[4] = {0, 0, 0, 255};
  for (size_t k = 1, n = 0; k < v.size(); k += 2, ++n) {
    int a = hex(v[k]), b = hex(v[k + 1]);
    if (a < 0 || b < 0) return false;
    ch[n] = uint8_t(a * 16 + b);
  }
  *out = Color32(ch[0], ch[1], ch[2], ch[3]);
  return true;
}

bool ParseColorName(std::string_view v, Color32* out) {
  struct Named {
    const char* name;
    Color32 c;
  };
  static const Named kNames[] = {
      {"black", {0, 0, 0}},       {"white", {255, 255, 255}},     {"red", {255, 0, 0}},
      {"green", {0, 128, 0}},     {"lime", {0, 255, 0}},          {"blue", {0, 0, 255}},
      {"yellow", {255, 255, 0}},  {"cyan", {0, 255, 255}},        {"aqua", {0, 255, 255}},
      {"magenta", {255, 0, 255}}, {"fuchsia", {255, 0, 255}},     {"grey", {128, 128, 128}},
      {"gray", {128, 128, 128}},  {"orange", {255, 165, 0}},      {"purple", {128, 0, 128}},
      {"brown", {165, 42, 42}},   {"navy", {0, 0, 128}},          {"silver", {192, 192, 192}},
      {"maroon", {128, 0, 0}},    {"olive", {128, 128, 0}},       {"teal", {0, 128, 128}},
      {"darkblue", {0, 0, 160}},  {"lightblue", {173, 216, 230}},
  };
  std::string lower(v);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  for (const Named& n : kNames)
    if (lower == n.name) {
      *out = n.c;
      return true;
    }
  return false;
}

// The open rich-text tags: the colour and size in force, and the names for matching closers.
struct TagState {
  std::vector<Color32> colors;
  std::vector<int> sizes;
  std::vector<std::string> open;
};

// Applies one tag (the text between '<' and '>'); false for an unknown or malformed one, which is
// then shown as text.
bool ApplyTag(std::string_view tag, TagState& t) {
  if (!tag.empty() && tag[0] == '/') {
    std::string_view name = tag.substr(1);
    if (t.open.empty() || t.open.back() != name) return false;
    if (name == "color" && t.colors.size() > 1) t.colors.pop_back();
    if (name == "size" && t.sizes.size() > 1) t.sizes.pop_back();
    t.open.pop_back();
    return true;
  }
  if (tag == "b" || tag == "i") {
    t.open.emplace_back(tag);
    return true;
  }
  if (tag.starts_with("color=")) {
    std::string_view v = tag.substr(6);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
      v = v.substr(1, v.size() - 2);
    Color32 c;
    if (!ParseHexColor(v, &c) && !ParseColorName(v, &c)) return false;
    t.colors.push_back(c);
    t.open.emplace_back("color");
    return true;
  }
  if (tag.starts_with("size=")) {
    std::string v(tag.substr(5));
    char* end = nullptr;
    long n = std::strtol(v.c_str(), &end, 10);
    if (v.empty() || !end || *end != '\0' || n <= 0 || n > 512) return false;
    t.sizes.push_back(int(n));
    t.open.emplace_back("size");
    return true;
  }
  return false;
}

// Splits the text into characters with their size and colour, reading the rich-text tags.
void Parse(std::string_view text, const TextSettings& s, std::vector<Char>& out) {
  TagState tags{{s.color}, {s.fontSize}, {}};
  size_t i = 0;
  while (i < text.size()) {
    if (s.richText && text[i] == '<') {
      size_t close = text.find('>', i);
      if (close != std::string_view::npos && close - i < 64 &&
          ApplyTag(text.substr(i + 1, close - i - 1), tags)) {
        i = close + 1;
        continue;
      }
    }
    char32_t cp = NextCodepoint(text, i);
    if (cp == '\r') continue;
    out.push_back({cp, std::clamp(tags.sizes.back(), 1, 512), tags.colors.back()});
  }
}

bool IsSpace(char32_t c) {
  return c == ' ' || c == '\t' || c == 0x3000;
}
bool IsWide(char32_t c) {
  return c >= 0x2E80;
}
// Punctuation that may not begin a line.
bool NoBreakBefore(char32_t c) {
  static const char32_t kList[] = {U'，', U'。', U'！', U'？', U'；', U'：', U'、', U'）',
                                   U'》', U'」', U'』', U'】', U'”',  U'’',  U'…',  ',',
                                   '.',   '!',   '?',   ';',   ':',   ')',   ']',   '}'};
  return std::find(std::begin(kList), std::end(kList), c) != std::end(kList);
}

struct Line {
  size_t begin, end;  // characters [begin, end)
  float width;        // without trailing spaces
  int maxSize;
};

// The pen advance of each character; a line break takes no room.
std::vector<float> Advances(Font& font, const std::vector<Char>& chars) {
  std::vector<float> advance(chars.size());
  for (size_t k = 0; k < chars.size(); ++k)
    advance[k] = chars[k].cp == '\n' ? 0 : font.GetGlyph(chars[k].cp, chars[k].size).advance;
  return advance;
}

// The line that starts at character `begin`, and in `next` the first character of the line after it
// (past the end when this is the last). A line ends at a line break or, when wrapping, before the
// first character that does not fit: at the last break opportunity (after a space, beside a wide
// character, never before closing punctuation), else right there.
Line NextLine(const std::vector<Char>& chars, const std::vector<float>& advance, size_t begin, bool wrap,
              float limit, int fontSize, size_t& next) {
  float pen = 0;
  size_t k = begin, breakAt = SIZE_MAX;  // breakAt: first character of the next line
  bool hard = false;
  for (; k < chars.size(); ++k) {
    char32_t c = chars[k].cp;
    if (c == '\n') {
      hard = true;
      break;
    }
    if (k > begin && !IsSpace(c) && (IsSpace(chars[k - 1].cp) || IsWide(c) || IsWide(chars[k - 1].cp)) &&
        !NoBreakBefore(c))
      breakAt = k;
    if (wrap && !IsSpace(c) && pen + advance[k] > limit && k > begin) {
      if (breakAt == SIZE_MAX || breakAt <= begin) breakAt = k;  // no opportunity: cut here
      break;
    }
    pen += advance[k];
  }
  size_t end = k;
  if (k >= chars.size()) {
    next = chars.size() + 1;  // done
  } else if (hard) {
    next = k + 1;
  } else {
    end = breakAt;
    next = breakAt;
  }
  Line line{begin, end, 0, 0};
  size_t last = end;
  while (last > begin && IsSpace(chars[last - 1].cp)) --last;
  for (size_t j = begin; j < end; ++j) {
    if (j < last) line.width += advance[j];
    line.maxSize = std::max(line.maxSize, chars[j].size);
  }
  if (line.maxSize == 0) line.maxSize = fontSize;
  return line;
}

std::vector<Line> BreakLines(const std::vector<Char>& chars, const std::vector<float>& advance,
                             const TextSettings& s) {
  std::vector<Line> lines;
  const bool wrap = s.horizontalOverflow == HorizontalWrapMode::Wrap && s.rect.width > 0;
  const float limit = s.rect.width + 0.01f;
  size_t begin = 0;
  while (begin <= chars.size()) {
    size_t next;
    lines.push_back(NextLine(chars, advance, begin, wrap, limit, s.fontSize, next));
    if (next > chars.size()) break;
    begin = next;
  }
  return lines;
}

// The metrics of the lines that are kept (when truncating, those that fit the rectangle's height;
// the rest are dropped from `lines`), and in `total` their height.
std::vector<LineMetrics> FitLines(Font& font, std::vector<Line>& lines, const TextSettings& s, float& total) {
  std::vector<LineMetrics> metrics;
  total = 0;
  size_t kept = 0;
  for (const Line& l : lines) {
    LineMetrics m = font.Metrics(l.maxSize);
    float h = m.lineHeight * s.lineSpacing;
    if (s.verticalOverflow == VerticalWrapMode::Truncate && total + m.lineHeight > s.rect.height + 0.5f)
      break;
    metrics.push_back(m);
    total += (kept + 1 == lines.size() ? m.lineHeight : h);
    ++kept;
  }
  lines.resize(kept);
  return metrics;
}

// One character's quad, its left edge at `x` and its line's baseline at `baseline`.
void EmitGlyph(Font& font, const Char& c, float x, float baseline, VertexHelper& vh) {
  const Glyph& g = font.GetGlyph(c.cp, c.size);
  float gx = std::round(x) + float(g.bearingX);
  float gt = baseline + float(g.bearingY);
  float w = g.valid ? float(g.width) : 0, h = g.valid ? float(g.height) : 0;
  // Atlas size read per glyph: rendering a glyph above may have grown it.
  const std::shared_ptr<Texture2D>& atlas = font.atlas();
  float aw = float(atlas->width()), ah = float(atlas->height());
  float u0 = float(g.x) / aw, v0 = float(g.y) / ah, u1 = float(g.x + g.width) / aw,
        v1 = float(g.y + g.height) / ah;
  if (!g.valid || w == 0) u0 = u1 = v0 = v1 = 0;
  const UIVertex quad[4] = {
      UIVertex::At({gx, gt, 0}, c.color, {u0, v0}), UIVertex::At({gx + w, gt, 0}, c.color, {u1, v0}),
      UIVertex::At({gx + w, gt - h, 0}, c.color, {u1, v1}), UIVertex::At({gx, gt - h, 0}, c.color, {u0, v1})};
  vh.AddUIVertexQuad(quad);
}

// The kept lines' quads, placed by the alignment in the rectangle.
void EmitLines(Font& font, const std::vector<Char>& chars, const std::vector<float>& advance,
               const std::vector<Line>& lines, const std::vector<LineMetrics>& metrics, float total,
               const TextSettings& s, VertexHelper& vh, TextLayoutResult& result) {
  int column = static_cast<int>(s.alignment) % 3, row = static_cast<int>(s.alignment) / 3;
  float top = row == 0   ? s.rect.y + s.rect.height
              : row == 1 ? s.rect.y + (s.rect.height + total) / 2
                         : s.rect.y + total;
  float y = std::round(top);
  for (size_t li = 0; li < lines.size(); ++li) {
    const Line& l = lines[li];
    const LineMetrics& m = metrics[li];
    float x0 = column == 0   ? s.rect.x
               : column == 1 ? s.rect.x + (s.rect.width - l.width) / 2
                             : s.rect.x + s.rect.width - l.width;
    float baseline = y - std::round(m.ascender);
    float pen = 0;
    for (size_t j = l.begin; j < l.end; ++j) {
      EmitGlyph(font, chars[j], x0 + pen, baseline, vh);
      ++result.characters;
      pen += advance[j];
    }
    result.width = std::max(result.width, l.width);
    y -= li + 1 == lines.size() ? m.lineHeight : std::round(m.lineHeight * s.lineSpacing);
  }
}

}  // namespace

// Characters, their advances, the lines they break into, the lines that fit, then the quads.
TextLayoutResult LayoutText(std::string_view text, const TextSettings& s, VertexHelper& vh) {
  TextLayoutResult result;
  if (!s.font || text.empty()) return result;
  Font& font = *s.font;
  std::vector<Char> chars;
  chars.reserve(text.size());
  Parse(text, s, chars);
  std::vector<float> advance = Advances(font, chars);
  std::vector<Line> lines = BreakLines(chars, advance, s);
  float total = 0;
  std::vector<LineMetrics> metrics = FitLines(font, lines, s, total);
  EmitLines(font, chars, advance, lines, metrics, total, s, vh, result);
  result.lines = static_cast<int>(lines.size());
  result.height = total;
  return result;
}

}  // namespace engine
