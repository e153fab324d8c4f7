// Layer names and the layer settings' text forms.
#include <cctype>
#include <stdexcept>
#include <string>

#include "engine/physics/Physics.h"

namespace engine {

namespace {

// Indexed by layer number. Null entries, here layer 3 and layers 6..31, are free for the scene to
// name.
constexpr const char* kBuiltIn[32] = {"Default", "TransparentFX", "Ignore Raycast", nullptr, "Water", "UI"};

// The result is a view into the caller's text. The casts matter because isspace is undefined for
// negative char values.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Splits "a:b, c:d" into trimmed pairs; throws on a part without exactly one colon.
std::vector<std::pair<std::string_view, std::string_view>> Pairs(std::string_view text, const char* what) {
  std::vector<std::pair<std::string_view, std::string_view>> out;
  // Blank text yields no pairs, and one trailing comma is accepted: after "6:Enemy," nothing
  // remains. An empty part before other text, as in "6:Enemy,,7:Ally", throws.
  while (!Trim(text).empty()) {
    size_t comma = text.find(',');
    std::string_view part = Trim(text.substr(0, comma));
    // Without the npos case, comma + 1 would wrap to 0 and the same text would be parsed forever.
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    size_t colon = part.find(':');
    if (part.empty() || colon == std::string_view::npos ||
        part.find(':', colon + 1) != std::string_view::npos)
      throw std::invalid_argument(std::string(what) + ": \"" + std::string(part) +
                                  "\" is not of the form A:B");
    // Either half may be empty, as in ":Enemy"; the callers reject that.
    out.emplace_back(Trim(part.substr(0, colon)), Trim(part.substr(colon + 1)));
  }
  return out;
}

// Accepts one or two digits and returns -1 for anything else: "07" gives 7, "32" and "+5" give -1.
// The length limit keeps n at 99 or less, so it cannot overflow.
int LayerNumber(std::string_view s) {
  if (s.empty() || s.size() > 2) return -1;
  int n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n <= 31 ? n : -1;
}

}  // namespace

std::vector<std::pair<int, std::string>> ParseLayerNames(std::string_view text) {
  std::vector<std::pair<int, std::string>> out;
  for (auto [number, name] : Pairs(text, "layer names")) {
    int layer = LayerNumber(number);
    if (layer < 0)
      throw std::invalid_argument("layer names: \"" + std::string(number) + "\" is not a layer number 0..31");
    if (kBuiltIn[layer])
      throw std::invalid_argument("layer names: layer " + std::to_string(layer) + " is the built-in \"" +
                                  kBuiltIn[layer] + "\"");
    if (name.empty())
      throw std::invalid_argument("layer names: layer " + std::to_string(layer) + " has no name");
    // Both numbers and names must be unique. A linear search is enough, since at most 27 layers
    // are free.
    for (auto& [l, n] : out) {
      if (l == layer)
        throw std::invalid_argument("layer names: layer " + std::to_string(layer) + " named twice");
      if (n == name)
        throw std::invalid_argument("layer names: \"" + std::string(name) + "\" names two layers");
    }
    for (const char* b : kBuiltIn)
      if (b && name == b)
        throw std::invalid_argument("layer names: \"" + std::string(name) + "\" is built in");
    out.emplace_back(layer, std::string(name));
  }
  return out;
}

std::vector<std::pair<int, int>> ParseIgnoredLayerCollisions(
    std::string_view text, const std::vector<std::pair<int, std::string>>& names) {
  auto resolve = [&](std::string_view s) {
    // Numbers win over names: if layer 8 is named "12", the text "12" still means layer 12.
    int n = LayerNumber(s);
    if (n >= 0) return n;
    for (int i = 0; i < 32; ++i)
      if (kBuiltIn[i] && s == kBuiltIn[i]) return i;
    for (auto& [l, name] : names)
      if (s == name) return l;
    throw std::invalid_argument("ignored layer collisions: \"" + std::string(s) +
                                "\" is neither a layer number 0..31 nor a layer name");
  };
  std::vector<std::pair<int, int>> out;
  // Both sides may be the same layer: "UI:UI" becomes (5, 5), which stops that layer colliding
  // with itself.
  for (auto [a, b] : Pairs(text, "ignored layer collisions")) out.emplace_back(resolve(a), resolve(b));
  return out;
}

void PhysicsWorld::SetLayerName(int layer, std::string name) {
  if (layer < 0 || layer > 31) throw std::invalid_argument("SetLayerName: layers are 0..31");
  m_LayerNames[layer] = std::move(name);
}

const std::string& PhysicsWorld::LayerName(int layer) const {
  // Static, so the reference returned for an out-of-range layer stays valid.
  static const std::string none;
  return layer >= 0 && layer < 32 ? m_LayerNames[layer] : none;
}

int PhysicsWorld::NameToLayer(std::string_view name) const {
  // Unnamed layers hold an empty string, so an empty name would otherwise match the first of them.
  if (name.empty()) return -1;
  for (int i = 0; i < 32; ++i)
    if (m_LayerNames[i] == name) return i;
  return -1;
}

void PhysicsWorld::ApplyLayerSettings(std::string_view names, std::string_view ignoredPairs) {
  // Both texts are parsed before anything is changed, so a malformed one throws and leaves the
  // world's names and collision matrix as they were.
  auto named = ParseLayerNames(names);
  auto ignored = ParseIgnoredLayerCollisions(ignoredPairs, named);
  for (auto& [layer, name] : named) SetLayerName(layer, name);
  for (auto [a, b] : ignored) IgnoreLayerCollision(a, b, true);
}

namespace LayerMask {

int NameToLayer(std::string_view name) {
  return Physics::world().NameToLayer(name);
}

std::string LayerToName(int layer) {
  return Physics::world().LayerName(layer);
}

int32_t GetMask(std::initializer_list<std::string_view> names) {
  // Unknown names add no bit. With the built-in names, "Water" and "UI" give 16 + 32 = 48.
  // Building the mask unsigned lets layer 31 use the top bit.
  uint32_t mask = 0;
  for (std::string_view n : names)
    if (int l = NameToLayer(n); l >= 0) mask |= 1u << l;
  return static_cast<int32_t>(mask);
}

}  // namespace LayerMask

// Built-in names are set when the world is made.
void InitBuiltInLayerNames(std::string (&names)[32]) {
  // Layers without a built-in name are left untouched.
  for (int i = 0; i < 32; ++i)
    if (kBuiltIn[i]) names[i] = kBuiltIn[i];
}

}  // namespace engine
