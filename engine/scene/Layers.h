#pragma once
// Names of the 32 layers of one app. The engine's built-in layers are named from the start; the
// game's own layers ("Ground" for the battle field's floor) are named by the shell or by scripts.
// One per App: App::Get<LayerNames>().
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace engine {

class App;

class LayerNames {
 public:
  static constexpr int kCount = 32;
  LayerNames();
  explicit LayerNames(App&) : LayerNames() {}

  // The layer with this name, or -1 when no layer has it.
  int NameToLayer(std::string_view name) const;
  // The layer's name; "" for an unnamed layer or one outside 0..31.
  std::string LayerToName(int layer) const;
  // Names a layer (an empty name clears it); throws std::out_of_range outside 0..31.
  void SetName(int layer, std::string name);
  // The mask with the bit of every named layer; names that no layer has add nothing.
  int32_t GetMask(std::initializer_list<std::string_view> names) const;

  static LayerNames& Current();

 private:
  std::array<std::string, kCount> m_Names;
};

}  // namespace engine
