/*
 * Turns the start-up component's current script fault into a title, a trimmed traceback and a
 * footer, and shows them on a panel in the app's own scene. Each call of Frame decides anew:
 * without a fault it hides the panel, with one it words the texts and hands them to Show. Show
 * builds the panel's objects when there are none yet, then lays them out and fills in the texts.
 * Hiding only deactivates the panel, so m_Panel and the last texts outlive the fault, and shown()
 * tells whether they are on screen.
 */
#include "app/ScriptErrorScreen.h"

#include <algorithm>
#include <sstream>
#include <vector>

#include "engine/core/Log.h"
#include "engine/input/Screen.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "startup/Main.h"

namespace shoal::app {

namespace {

// The text without the traceback's lines from inside the shell ("[C]: in ?"), at most `maxLines`.
std::string Trimmed(const std::string& text, size_t maxLines) {
  std::istringstream in(text);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    // Dropped lines count neither towards maxLines nor in the number reported at the end: 30 kept
    // lines with a limit of 24 give 24 lines and "6 more lines".
    if (line.find("[C]: in ?") != std::string::npos) continue;
    std::replace(line.begin(), line.end(), '\t', ' ');
    lines.push_back(line);
  }
  std::string out;
  for (size_t i = 0; i < lines.size() && i < maxLines; ++i) out += (i ? "\n" : "") + lines[i];
  if (lines.size() > maxLines)
    out += "\n... (" + std::to_string(lines.size() - maxLines) + " more lines in the log)";
  return out;
}

// Makes the node fill its parent: anchors on the parent's corners and no size difference. A
// negative sizeDelta set afterwards is therefore an inset. Every layout value is reset, so Show
// can run again on nodes it has already placed.
engine::RectNode* Stretch(engine::SceneObject* o) {
  engine::RectNode* r = o->rectNode();
  r->anchorMin = {0, 0};
  r->anchorMax = {1, 1};
  r->pivot = {0.5f, 0.5f};
  r->sizeDelta = {0, 0};
  r->SetAnchoredPosition({0, 0});
  return r;
}

engine::Text* AddText(engine::SceneObject* o, int size, engine::Color color, engine::TextAnchor alignment) {
  auto* t = o->AddComponent<engine::Text>();
  t->fontSize = size;
  t->color = color;
  t->alignment = alignment;
  t->richText = false;  // messages hold "<" and ">" of their own
  t->raycastTarget = false;
  t->horizontalOverflow = engine::HorizontalWrapMode::Wrap;
  return t;
}

}  // namespace

ScriptErrorScreen::ScriptErrorScreen(engine::App& app, bool watching) : m_App(app), m_Watching(watching) {}

ScriptErrorScreen::~ScriptErrorScreen() = default;

void ScriptErrorScreen::Frame(Main* main) {
  // The fault is itself optional, so there are two ways to have none: no component yet, or a
  // component without a fault.
  const auto* fault = main ? &main->scriptFault() : nullptr;
  if (!fault || !*fault) {
    Hide();
    return;
  }
  using Where = Main::ScriptFault::Where;
  const Main::ScriptFault& f = **fault;
  std::string title, footer;
  switch (f.where) {
    case Where::Load:
      title = "Script error: main did not load";
      break;
    case Where::Start:
      title = "Script error in start";
      break;
    case Where::Reload:
      title = "Script error: the changed scripts did not compile";
      break;
    case Where::Update:
      title = "Script error in update (raised every frame)";
      break;
  }
  const std::string next = m_Watching
                               ? "Save a fix: the next change is loaded at once."
                               : "Fix the script and start the run again (--watch reloads on every change).";
  // A refused reload counts as harmless only while older scripts run. Without them it falls
  // through to the last branch, together with Load and Start.
  if (f.where == Where::Reload && f.scriptsRunning)
    footer = "The last good scripts keep running. " + next;
  else if (f.where == Where::Update)
    footer = "The scripts keep running; this shows while update raises it. " + next;
  else
    footer = "No scripts are running. " + next;
  Show(title, Trimmed(f.text, 24), footer);
}

void ScriptErrorScreen::Show(const std::string& title, const std::string& body, const std::string& footer) {
  // Frame comes here every frame while a fault lasts, so unchanged texts must end the call before
  // any logging or layout.
  if (shown() && title == m_Title && body == m_Body && footer == m_Footer) return;
  // Has to run before the panel is activated below: the title is logged once per appearance, not
  // when the texts change on a visible panel.
  if (!shown()) engine::LogError("[error screen] " + title);
  m_Title = title;
  m_Body = body;
  m_Footer = footer;
  engine::App::Scope scope(m_App);
  // A width of 720 gives a margin of 24 and font sizes 27, 16 and 18. At 240 and below the margin
  // is 8 and the minimum sizes 14, 11 and 12 apply.
  const int width = std::max(240, m_App.Get<engine::Screen>().width());
  const float margin = float(width) / 30;
  const int titleSize = std::max(14, width / 26), bodySize = std::max(11, width / 44),
            footerSize = std::max(12, width / 38);
  if (!m_Panel.get()) {
    engine::Scene& scene = m_App.scene();
    engine::SceneObject* panel = scene.CreateObject("ShellErrorScreen", nullptr, true);
    panel->dontDestroyOnLoad = true;
    panel->AddComponent<engine::Canvas>()->sortingOrder = 32000;  // over every canvas of the game
    engine::SceneObject* shade = scene.CreateObject("Shade", panel->node(), true);
    Stretch(shade);
    auto* image = shade->AddComponent<engine::Image>();
    image->color = engine::Color(0.08f, 0.02f, 0.03f, 0.88f);
    image->raycastTarget = false;
    // The layout and the texts below find these objects by name and use the result unchecked, so
    // the names must match there.
    for (const char* name : {"Title", "Body", "Footer"}) scene.CreateObject(name, panel->node(), true);
    AddText(panel->node()->Find("Title")->gameObject(), titleSize, engine::Color(1, 0.45f, 0.4f, 1),
            engine::TextAnchor::UpperLeft);
    AddText(panel->node()->Find("Body")->gameObject(), bodySize, engine::Color(1, 1, 1, 1),
            engine::TextAnchor::UpperLeft);
    AddText(panel->node()->Find("Footer")->gameObject(), footerSize, engine::Color(1, 0.86f, 0.3f, 1),
            engine::TextAnchor::LowerLeft);
    m_Panel = panel;
  }
  engine::SceneObject* panel = m_Panel.get();
  Stretch(panel);
  const float titleHeight = float(titleSize) * 2.6f, footerHeight = float(footerSize) * 3.4f;
  // Insets the box by the margin at the sides and by top and bottom vertically, moving its centre
  // by half their difference. For the body at width 720, top is 94.2 and bottom 85.2, so the
  // height shrinks by 179.4 and the centre moves down 4.5.
  auto place = [&](const char* name, float top, float bottom) {
    engine::RectNode* r = Stretch(panel->node()->Find(name)->gameObject());
    r->sizeDelta = {-2 * margin, -(top + bottom)};
    r->SetAnchoredPosition({0, (bottom - top) / 2});
  };
  place("Title", margin, 0);
  panel->node()->Find("Title")->gameObject()->rectNode()->sizeDelta.y = titleHeight;
  {
    // Both vertical anchors now lie on the parent's top edge, so sizeDelta.y is the height itself
    // and no longer an inset. The side margins from place() stay.
    engine::RectNode* r = panel->node()->Find("Title")->gameObject()->rectNode();
    r->anchorMin = {0, 1};
    r->pivot = {0.5f, 1};
    r->SetAnchoredPosition({0, -margin});
  }
  place("Body", margin + titleHeight, margin + footerHeight);
  place("Footer", 0, margin);
  {
    // The title's layout mirrored: anchored to the bottom edge, with a fixed height and the margin
    // below it.
    engine::RectNode* r = panel->node()->Find("Footer")->gameObject()->rectNode();
    r->anchorMax = {1, 0};
    r->pivot = {0.5f, 0};
    r->sizeDelta.y = footerHeight;
    r->SetAnchoredPosition({0, margin});
  }
  panel->node()->Find("Title")->gameObject()->GetComponent<engine::Text>()->SetText(title);
  panel->node()->Find("Body")->gameObject()->GetComponent<engine::Text>()->SetText(body);
  panel->node()->Find("Footer")->gameObject()->GetComponent<engine::Text>()->SetText(footer);
  panel->SetActive(true);
}

void ScriptErrorScreen::Hide() {
  // Frame calls this on every frame without a fault, so the message is logged only when a visible
  // panel goes.
  if (!shown()) return;
  engine::LogInfo("[error screen] the scripts run clean again: the error screen is gone");
  m_Panel->SetActive(false);
}

}  // namespace shoal::app
