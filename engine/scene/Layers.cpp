/*
 * Translates between layer numbers and names through one table per app, and packs named layers
 * into a bit mask. An empty entry in the table means the layer has no name.
 */
#include "engine/scene/Layers.h"

#include <stdexcept>

#include "engine/core/App.h"

namespace engine {

LayerNames::LayerNames() {
  m_Names[0] = "Default";
  m_Names[1] = "TransparentFX";
  m_Names[2] = "Ignore Raycast";
  m_Names[4] = "Water";
  m_Names[5] = "UI";
  // The battle field's floor, which pointer presses are cast against.
  m_Names[8] = "Ground";
}

int LayerNames::NameToLayer(std::string_view name) const {
  // Without this check an empty name would match the first unnamed layer, which is 3 after
  // construction.
  if (name.empty()) return -1;
  for (int i = 0; i < kCount; ++i)
    if (m_Names[i] == name) return i;
  return -1;
}

std::string LayerNames::LayerToName(int layer) const {
  return layer >= 0 && layer < kCount ? m_Names[layer] : std::string();
}

void LayerNames::SetName(int layer, std::string name) {
  if (layer < 0 || layer >= kCount)
    throw std::out_of_range("layer " + std::to_string(layer) + " is outside 0..31");
  m_Names[layer] = std::move(name);
}

int32_t LayerNames::GetMask(std::initializer_list<std::string_view> names) const {
  // Built unsigned so that layer 31 can set the top bit; "Default" and "UI" together give 1 + 32 =
  // 33.
  uint32_t mask = 0;
  for (std::string_view n : names)
    if (int layer = NameToLayer(n); layer >= 0) mask |= 1u << layer;
  return static_cast<int32_t>(mask);
}

LayerNames& LayerNames::Current() {
  App* app = App::Current();
  if (!app) throw std::logic_error("LayerNames::Current: no app on this thread");
  return app->Get<LayerNames>();
}

}  // namespace engine
