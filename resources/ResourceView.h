#pragma once
// Debug overlay of the loading layers: frame time and rate, the sizes of the download queue and of
// the bundle and asset lists, and optionally every asset with its bundle dependency tree.
#include <string>
#include <vector>

#include "engine/scene/Component.h"

namespace shoal {

class BundleTask;
class LoadTask;

class ResourceView : public engine::Component {
 public:
  const char* TypeName() const override { return "ResourceView"; }
  static constexpr const char* TAB = "\t";

  float m_DeltaTime = 0;
  float m_ScrollX = 0, m_ScrollY = 0;
  bool m_ShowDetail = false;
  bool m_Show = false;
  float time = 0;
  float frameCount = 0;
  float fps = 0;

  void Awake() override;
  void Update() override;
  void OnGUI() override;

  // The summary lines as drawn: frame time and the six counts.
  std::vector<std::string> SummaryLines() const;
  // The detail lines as drawn: each asset task (loading, then cached) with its dependency tree.
  std::vector<std::string> DetailLines() const;

 private:
  static void DependencyLines(const LoadTask* bundleTask, const std::string& tabs,
                              std::vector<std::string>& out);
};

}  // namespace shoal
