#pragma once
// The immediate-mode interface, called from Component::OnGUI: rectangles, boxes, labels and buttons at
// given rectangles (GUI) or laid out top to bottom in areas, horizontal groups and scroll views
// (GUILayout). Coordinates are screen pixels from the top-left corner, y down.
//
// Every frame's calls are recorded as a list of commands with their final rectangles (GUIFrame):
// headless, tests read what was drawn (labels, buttons); a window backend draws the same list. A
// button returns true when the pointer was released over it this frame, or when ClickButton named
// its text during the previous frame. One recorder per App: App::Get<GUIRecorder>().
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/App.h"
#include "engine/scene/Node.h"
#include "engine/ui/Color.h"

namespace engine {

struct GUICommand {
  enum Kind {
    Rectangle,
    Box,
    Label,
    Button,
    BeginArea,
    EndArea,
    BeginHorizontal,
    EndHorizontal,
    BeginScrollView,
    EndScrollView
  };
  Kind kind;
  Rect rect;  // final screen rectangle (top-left origin)
  std::string text;
  Color color = Color::white();         // drawing colour in effect (the fill for Rectangle)
  bool clicked = false;  // buttons: returned true
  int depth = 0;         // nesting of areas, groups and scroll views
};

struct GUILayoutOption {
  enum Kind { Width, Height } kind;
  float value;
};

class GUIRecorder {
 public:
  explicit GUIRecorder(App& app);
  ~GUIRecorder();

  // The commands of the last complete frame, in call order.
  const std::vector<GUICommand>& lastFrame() const { return m_Last; }
  // Texts of the last frame's labels (and boxes with text), in order.
  std::vector<std::string> Labels() const;
  std::vector<std::string> Buttons() const;
  // Makes the first button with this text return true during the next frame.
  void ClickButton(std::string text);

  // Used by GUI / GUILayout.
  std::vector<GUICommand>& current() { return m_Current; }
  bool TakeClick(const std::string& text, const Rect& rect);
  Color color = Color::white();
  int depth = 0;
  struct Layout {
    enum Kind { Area, Vertical, Horizontal, Scroll } kind;
    Rect rect;         // available space
    Vector2 cursor;    // next element's top-left
    float extent = 0;  // horizontal: tallest element so far; vertical/area: widest
    Vector2 scroll{0, 0};
    bool implicit = false;  // the whole-screen layout of calls made outside any area
  };
  std::vector<Layout> layouts;

 private:
  void BeginFrame();
  void EndFrame();
  App& m_App;
  App::HookId m_Begin, m_End;
  std::vector<GUICommand> m_Current, m_Last;
  std::vector<std::string> m_Pending, m_Armed;
};

class GUI {
 public:
  static Color color();
  static void SetColor(Color c);
  // A filled rectangle in `fill` (multiplied by nothing: the colour as given).
  static void DrawRect(Rect rect, Color fill);
  static void Box(Rect rect, std::string_view text = {});
  static void Label(Rect rect, std::string_view text);
  static bool Button(Rect rect, std::string_view text);
};

class GUILayout {
 public:
  static GUILayoutOption Width(float w) { return {GUILayoutOption::Width, w}; }
  static GUILayoutOption Height(float h) { return {GUILayoutOption::Height, h}; }

  static void BeginArea(Rect rect);
  static void EndArea();
  static void Label(std::string_view text, std::initializer_list<GUILayoutOption> options = {});
  static void Box(std::string_view text, std::initializer_list<GUILayoutOption> options = {});
  static bool Button(std::string_view text, std::initializer_list<GUILayoutOption> options = {});
  static void BeginHorizontal();
  static void EndHorizontal();
  // Returns the scroll position (kept by the caller between frames).
  static Vector2 BeginScrollView(Vector2 scrollPosition, std::initializer_list<GUILayoutOption> options = {});
  static void EndScrollView();
  static void Space(float pixels);

  static constexpr float kLineHeight = 20;
  static constexpr float kButtonHeight = 22;
  static constexpr float kSpacing = 2;
};

}  // namespace engine
