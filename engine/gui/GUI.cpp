/*
 * Turns immediate-mode calls into a list of commands and answers on the spot whether a button was
 * clicked. GUI passes the caller's rectangles straight to Emit, while GUILayout first gets one
 * from Place, which moves the cursor of the innermost layout on the recorder's stack. Begin calls
 * push a layout and End calls remove it through Pop, which charges a finished horizontal group or
 * scroll view to the layout around it. Two hooks frame the drawing: BeginFrame clears the working
 * state and arms requested clicks, and EndFrame publishes the finished list.
 */
#include "engine/gui/GUI.h"

#include <algorithm>
#include <stdexcept>

#include "engine/input/Input.h"
#include "engine/input/Screen.h"

namespace engine {

GUIRecorder::GUIRecorder(App& app) : m_App(app) {
  // Drawing happens between these: AfterTasks comes before LateUpdate and OnGUI, Render right after.
  m_Begin = app.AddHook(FramePhase::AfterTasks, [this] { BeginFrame(); });
  m_End = app.AddHook(FramePhase::Render, [this] { EndFrame(); });
}

// The hooks capture this recorder, so they must be gone before it is; m_App has to outlive it.
GUIRecorder::~GUIRecorder() {
  m_App.RemoveHook(m_Begin);
  m_App.RemoveHook(m_End);
}

void GUIRecorder::BeginFrame() {
  m_Current.clear();
  layouts.clear();
  depth = 0;
  color = Color::white();
  // Requests made up to here become this frame's clicks; one made while drawing goes to m_Pending
  // and waits for the next BeginFrame.
  m_Armed.swap(m_Pending);
  m_Pending.clear();
}

void GUIRecorder::EndFrame() {
  if (std::any_of(layouts.begin(), layouts.end(), [](const Layout& l) { return !l.implicit; }))
    m_App.log().Error("GUI: an area, group or scroll view was begun and not ended this frame");
  // Swapping publishes the frame whole: until this point readers of m_Last see the previous frame,
  // even from inside OnGUI.
  m_Last.swap(m_Current);
  m_Current.clear();
  m_Armed.clear();  // a click nobody drew is not kept for later frames
}

void GUIRecorder::ClickButton(std::string text) {
  m_Pending.push_back(std::move(text));
}

bool GUIRecorder::TakeClick(const std::string& text, const Rect& rect) {
  auto it = std::find(m_Armed.begin(), m_Armed.end(), text);
  if (it != m_Armed.end()) {
    // Each request is used up by the first button with its text, so two buttons named OK need two
    // requests to both fire.
    m_Armed.erase(it);
    return true;
  }
  Input* input = m_App.Find<Input>();
  if (!input || !input->GetMouseButtonUp(0)) return false;
  Vector2 p = input->mousePosition();
  // On a screen 600 high, a pointer at y 590 is at 10 from the top.
  float y = float(m_App.Get<Screen>().height()) - p.y;  // the pointer counts from the bottom
  return rect.Contains({p.x, y});
}

std::vector<std::string> GUIRecorder::Labels() const {
  std::vector<std::string> out;
  for (auto& c : m_Last)
    if (c.kind == GUICommand::Label || (c.kind == GUICommand::Box && !c.text.empty())) out.push_back(c.text);
  return out;
}

std::vector<std::string> GUIRecorder::Buttons() const {
  std::vector<std::string> out;
  for (auto& c : m_Last)
    if (c.kind == GUICommand::Button) out.push_back(c.text);
  return out;
}

namespace {

GUIRecorder& Rec() {
  return CurrentState<GUIRecorder>("GUI");
}

void Emit(GUIRecorder& r, GUICommand::Kind kind, Rect rect, std::string_view text, bool clicked = false,
          Color color = {}) {
  GUICommand c{kind,    rect,   std::string(text), kind == GUICommand::Rectangle ? color : r.color,
               clicked, r.depth};
  r.current().push_back(std::move(c));
}

// Space for the next element in the innermost layout.
Rect Place(GUIRecorder& r, float defaultHeight, std::initializer_list<GUILayoutOption> options) {
  if (r.layouts.empty()) {
    // Outside any area, layout runs over the whole screen.
    Screen& s = CurrentState<Screen>("GUILayout");
    Rect screen{0, 0, float(s.width()), float(s.height())};
    // This layout stays on the stack until the next BeginFrame, so later calls outside an area
    // continue below this one. Pop never matches its Vertical kind, as no End call asks for it,
    // and depth is left alone.
    r.layouts.push_back({GUIRecorder::Layout::Area, screen, {0, 0}});
    r.layouts.back().kind = GUIRecorder::Layout::Vertical;
    r.layouts.back().implicit = true;
  }
  auto& l = r.layouts.back();
  float width = -1, height = defaultHeight;
  for (auto& o : options) (o.kind == GUILayoutOption::Width ? width : height) = o.value;
  Rect out;
  if (l.kind == GUIRecorder::Layout::Horizontal) {
    if (width < 0) width = std::max(0.0f, l.rect.x + l.rect.width - l.cursor.x);
    out = Rect{l.cursor.x, l.cursor.y, width, height};
    l.cursor.x += width + GUILayout::kSpacing;
    l.extent = std::max(l.extent, height);
  } else {
    // Area, Vertical and Scroll all stack downwards: with spacing 2, a label 20 high at y 100 puts
    // the next element at 122.
    if (width < 0) width = std::max(0.0f, l.rect.x + l.rect.width - l.cursor.x);
    out = Rect{l.cursor.x, l.cursor.y, width, height};
    l.cursor.y += height + GUILayout::kSpacing;
    l.extent = std::max(l.extent, width);
  }
  return out;
}

void Pop(GUIRecorder& r, GUIRecorder::Layout::Kind kind, const char* what) {
  // Only the innermost layout may be ended, so crossed Begin and End calls throw here, before the
  // stack or depth changes.
  if (r.layouts.empty() || r.layouts.back().kind != kind)
    throw std::logic_error(std::string("GUILayout: ") + what + " without its Begin");
  GUIRecorder::Layout done = r.layouts.back();
  r.layouts.pop_back();
  --r.depth;
  if (r.layouts.empty()) return;
  // The finished group takes its space in the enclosing layout.
  auto& outer = r.layouts.back();
  // An area sits at a rectangle of its own and takes no space around it. A horizontal group counts
  // as tall as its tallest element, a scroll view as its own height, whatever its content.
  if (kind == GUIRecorder::Layout::Horizontal || kind == GUIRecorder::Layout::Scroll) {
    float used = kind == GUIRecorder::Layout::Horizontal ? done.extent : done.rect.height;
    if (outer.kind == GUIRecorder::Layout::Horizontal) {
      outer.cursor.x += done.rect.width + GUILayout::kSpacing;
      outer.extent = std::max(outer.extent, used);
    } else {
      outer.cursor.y += used + GUILayout::kSpacing;
    }
  }
}

}  // namespace

Color GUI::color() {
  return Rec().color;
}
void GUI::SetColor(Color c) {
  Rec().color = c;
}
void GUI::DrawRect(Rect rect, Color fill) {
  Emit(Rec(), GUICommand::Rectangle, rect, {}, false, fill);
}
void GUI::Box(Rect rect, std::string_view text) {
  Emit(Rec(), GUICommand::Box, rect, text);
}
void GUI::Label(Rect rect, std::string_view text) {
  Emit(Rec(), GUICommand::Label, rect, text);
}
bool GUI::Button(Rect rect, std::string_view text) {
  GUIRecorder& r = Rec();
  bool clicked = r.TakeClick(std::string(text), rect);
  Emit(r, GUICommand::Button, rect, text, clicked);
  return clicked;
}

void GUILayout::BeginArea(Rect rect) {
  GUIRecorder& r = Rec();
  Emit(r, GUICommand::BeginArea, rect, {});
  r.layouts.push_back({GUIRecorder::Layout::Area, rect, {rect.x, rect.y}});
  ++r.depth;
}

void GUILayout::EndArea() {
  GUIRecorder& r = Rec();
  // Pop lowers depth before the command is recorded, so BeginArea and EndArea carry the same
  // depth; the other pairs work alike.
  Pop(r, GUIRecorder::Layout::Area, "EndArea");
  Emit(r, GUICommand::EndArea, {}, {});
}

void GUILayout::Label(std::string_view text, std::initializer_list<GUILayoutOption> options) {
  GUIRecorder& r = Rec();
  Emit(r, GUICommand::Label, Place(r, kLineHeight, options), text);
}

void GUILayout::Box(std::string_view text, std::initializer_list<GUILayoutOption> options) {
  GUIRecorder& r = Rec();
  Emit(r, GUICommand::Box, Place(r, kLineHeight, options), text);
}

bool GUILayout::Button(std::string_view text, std::initializer_list<GUILayoutOption> options) {
  GUIRecorder& r = Rec();
  Rect rect = Place(r, kButtonHeight, options);
  bool clicked = r.TakeClick(std::string(text), rect);
  Emit(r, GUICommand::Button, rect, text, clicked);
  return clicked;
}

void GUILayout::BeginHorizontal() {
  GUIRecorder& r = Rec();
  Rect space = Place(r, 0, {});
  // Placing reserved a zero-height row; the group's height is known at its end.
  auto& outer = r.layouts.back();
  // Place moved the cursor past the space; undoing that keeps Pop from counting it twice. A group
  // at y 10 whose tallest element is 22 leaves the cursor at 10 here and at 34 once Pop runs.
  if (outer.kind == GUIRecorder::Layout::Horizontal)
    outer.cursor.x -= space.width + GUILayout::kSpacing;
  else
    outer.cursor.y -= GUILayout::kSpacing;
  Emit(r, GUICommand::BeginHorizontal, space, {});
  r.layouts.push_back({GUIRecorder::Layout::Horizontal, space, {space.x, space.y}});
  ++r.depth;
}

void GUILayout::EndHorizontal() {
  GUIRecorder& r = Rec();
  Pop(r, GUIRecorder::Layout::Horizontal, "EndHorizontal");
  Emit(r, GUICommand::EndHorizontal, {}, {});
}

Vector2 GUILayout::BeginScrollView(Vector2 scrollPosition, std::initializer_list<GUILayoutOption> options) {
  GUIRecorder& r = Rec();
  // Without a height the view takes the rest of the enclosing space.
  float rest = 0;
  // Place has not yet opened the implicit layout at this point, so an empty stack must be handled
  // here.
  if (!r.layouts.empty()) {
    auto& l = r.layouts.back();
    rest = std::max(0.0f, l.rect.y + l.rect.height - l.cursor.y);
  } else {
    rest = float(CurrentState<Screen>("GUILayout").height());
  }
  bool hasHeight = false;
  for (auto& o : options) hasHeight = hasHeight || o.kind == GUILayoutOption::Height;
  Rect view = hasHeight ? Place(r, 0, options) : Place(r, rest, options);
  // The view's space is given back to the enclosing layout once the view ends.
  auto& outer = r.layouts.back();
  if (outer.kind == GUIRecorder::Layout::Horizontal)
    outer.cursor.x -= view.width + GUILayout::kSpacing;
  else
    outer.cursor.y -= view.height + GUILayout::kSpacing;
  Emit(r, GUICommand::BeginScrollView, view, {});
  // Starting the cursor behind the view's corner shifts the content: a view at y 100 scrolled by
  // 30 places its first element at 70.
  GUIRecorder::Layout l{
      GUIRecorder::Layout::Scroll, view, {view.x - scrollPosition.x, view.y - scrollPosition.y}};
  l.scroll = scrollPosition;
  r.layouts.push_back(l);
  ++r.depth;
  return scrollPosition;
}

void GUILayout::EndScrollView() {
  GUIRecorder& r = Rec();
  Pop(r, GUIRecorder::Layout::Scroll, "EndScrollView");
  Emit(r, GUICommand::EndScrollView, {}, {});
}

void GUILayout::Space(float pixels) {
  GUIRecorder& r = Rec();
  // Called for the implicit layout it opens, since back() needs an entry.
  if (r.layouts.empty()) Place(r, 0, {});
  auto& l = r.layouts.back();
  if (l.kind == GUIRecorder::Layout::Horizontal)
    l.cursor.x += pixels;
  else
    l.cursor.y += pixels;
}

}  // namespace engine
