#pragma once
// Text layout: a UTF-8 text in a rectangle, with a font size, one of nine alignments, line breaks
// ('\n') and wrapping inside the rectangle's width, line spacing, a colour, and, in rich text, the
// tags <color=#rrggbb[aa]> / <color=name>, <size=N>, <b> and <i> (the last two are accepted and drawn
// plain). Unknown or malformed tags are shown as text. The result is one quad per character (spaces
// included, as zero-size quads) appended to a VertexHelper, in the rectangle's local units, y up.
#include <string_view>

#include "engine/core/Color.h"
#include "engine/core/Utf8.h"  // NextCodepoint
#include "engine/scene/Node.h"
#include "engine/text/VertexHelper.h"

namespace engine {

class Font;

enum class TextAnchor {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight
};

enum class HorizontalWrapMode { Wrap, Overflow };
enum class VerticalWrapMode { Truncate, Overflow };

struct TextSettings {
  Font* font = nullptr;
  int fontSize = 14;
  TextAnchor alignment = TextAnchor::UpperLeft;
  float lineSpacing = 1.0f;
  bool richText = true;
  HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
  VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
  Color32 color;
  Rect rect;  // local units, y up
};

struct TextLayoutResult {
  int characters = 0;  // quads made
  int lines = 0;
  float width = 0;  // widest line
  float height = 0;
};

// Appends the text's quads to `vh`. Without a font nothing is made.
TextLayoutResult LayoutText(std::string_view text, const TextSettings& settings, VertexHelper& vh);

}  // namespace engine
