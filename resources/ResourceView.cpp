/*
 * Draws a small on-screen panel with frame timing and the sizes of the loading queues and caches.
 * Update gathers the timing every frame, while the counts are read from the static managers at the
 * moment OnGUI draws them. DetailLines walks the loading and cached assets and lets
 * DependencyLines add the bundles below each one. The code only reads the tasks and takes no
 * references, so watching does not alter the counts it shows.
 */
#include "resources/ResourceView.h"

#include <fmt/format.h>

#include "engine/core/App.h"
#include "engine/gui/GUI.h"
#include "resources/AssetManager.h"
#include "resources/BundleManager.h"
#include "resources/BundleTask.h"
#include "resources/LoadManager.h"

namespace shoal {

void ResourceView::Awake() {}

void ResourceView::Update() {
  m_DeltaTime = static_cast<float>(app().time().smoothDeltaTime);
  time += m_DeltaTime;
  frameCount += 1;
  // The rate is renewed about once a second as frames over elapsed time: four frames of 0.3 s
  // reach 1.2 s and give 4 / 1.2, about 3.3 fps. Until the first second has passed it reads 0.
  if (time >= 1) {
    fps = frameCount / time;
    time = 0;
    frameCount = 0;
  }
}

std::vector<std::string> ResourceView::SummaryLines() const {
  return {
      fmt::format("{0:.1f} ms ({1:.0f} fps)", m_DeltaTime * 1000, fps),
      fmt::format("等待加载文件\t{0}", LoadManager::loadTaskCount()),
      fmt::format("正在加载文件\t{0}", LoadManager::loadingTaskCount()),
      fmt::format("加载Bundle\t{0}", BundleManager::taskCount()),
      fmt::format("缓存Bundle\t{0}", BundleManager::cacheCount()),
      fmt::format("加载Asset\t\t{0}", AssetManager::taskCount()),
      fmt::format("缓存Asset\t\t{0}", AssetManager::cacheCount()),
  };
}

// Lists what lies below the given bundle, one tab deeper per level, but not the bundle itself. A
// null task or one that is not a BundleTask adds nothing. A bundle needed by two parents appears
// under both.
void ResourceView::DependencyLines(const LoadTask* task, const std::string& tabs,
                                   std::vector<std::string>& out) {
  auto* bundle = dynamic_cast<const BundleTask*>(task);
  if (!bundle || !bundle->dependencies || bundle->dependencies->empty()) return;
  std::string deeper = tabs + TAB;
  for (const LoadTaskRPtr& h : *bundle->dependencies) {
    auto* dep = h ? dynamic_cast<const BundleTask*>(h->task.get()) : nullptr;
    if (!dep) continue;
    // The cast cuts off the fraction, so 0.999 shows as 99% and 100% appears only at full
    // progress.
    out.push_back(fmt::format("{0}{1}({2}%)(ref:{3})", deeper, dep->path(),
                              static_cast<int>(dep->progress() * 100), dep->refCount));
    DependencyLines(dep, deeper, out);
  }
}

std::vector<std::string> ResourceView::DetailLines() const {
  std::vector<std::string> out;
  auto add = [&](AssetTask* t) {
    out.push_back(
        fmt::format("{0}({1}%)(ref:{2})", t->path(), static_cast<int>(t->progress() * 100), t->refCount));
    DependencyLines(t->bundleTask ? t->bundleTask->task.get() : nullptr, "", out);
  };
  // ForEach walks the live list, so the callback must not add or remove tasks.
  AssetManager::taskes().ForEach(add);
  AssetManager::cache().ForEach(add);
  return out;
}

void ResourceView::OnGUI() {
  if (!m_Show) return;
  const engine::Rect area{0, 0, 200, 240};
  engine::GUI::SetColor(engine::Color(0, 0, 0, 0.5f));
  engine::GUI::DrawRect(area, engine::Color(0, 0, 0, 0.5f));
  engine::GUI::SetColor(engine::Color(1, 1, 1, 1));
  engine::GUILayout::BeginArea(area);
  for (const std::string& line : SummaryLines()) engine::GUILayout::Label(line);
  engine::GUILayout::BeginHorizontal();
  // Hiding takes effect on the next pass; this one runs on, so each Begin call still meets its
  // End.
  if (engine::GUILayout::Button("隐藏/显示", {engine::GUILayout::Width(100), engine::GUILayout::Height(50)}))
    m_Show = !m_Show;
  // The detail list has a switch of its own.
  if (engine::GUILayout::Button("详细", {engine::GUILayout::Width(100), engine::GUILayout::Height(50)}))
    m_ShowDetail = !m_ShowDetail;
  engine::GUILayout::EndHorizontal();
  if (m_ShowDetail) {
    // The returned position is stored and passed in again next time; without that the list would
    // not stay scrolled.
    engine::Vector2 pos = engine::GUILayout::BeginScrollView(engine::Vector2(m_ScrollX, m_ScrollY));
    m_ScrollX = pos.x;
    m_ScrollY = pos.y;
    for (const std::string& line : DetailLines()) engine::GUILayout::Label(line);
    engine::GUILayout::EndScrollView();
  }
  engine::GUILayout::EndArea();
}

}  // namespace shoal
