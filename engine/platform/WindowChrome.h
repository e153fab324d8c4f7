#pragma once
// What a desktop tool asks of its window beyond the screen: the title (an editor marks unsaved
// changes there) and the clipboard (a measure copied for pasting). Headless, both are only kept here,
// so tests read them; a window (engine/platform/sdl/) installs the setters that reach the desktop.
// One per App: App::Get<WindowChrome>().
#include <functional>
#include <string>
#include <utility>

namespace engine {

class WindowChrome {
 public:
  const std::string& title() const { return m_Title; }
  const std::string& clipboard() const { return m_Clipboard; }
  void SetTitle(std::string title) {
    if (title == m_Title) return;
    m_Title = std::move(title);
    if (setTitle) setTitle(m_Title);
  }
  void CopyText(std::string text) {
    m_Clipboard = std::move(text);
    if (setClipboard) setClipboard(m_Clipboard);
  }
  std::function<void(const std::string&)> setTitle, setClipboard;

 private:
  std::string m_Title, m_Clipboard;
};

}  // namespace engine
