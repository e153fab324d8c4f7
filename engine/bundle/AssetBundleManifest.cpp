/*
 * Holds the dependency graph of a set of bundles and answers name lookups on it. Parse turns JSON
 * into entries and refuses a list whose dependencies do not resolve or form a cycle, so the
 * queries can follow dependency names without checking again. The constructor indexes normalised
 * names to positions, and lookups go through Find, which normalises its argument the same way. The
 * index stores positions in the bundle list, so the two must change together.
 */
#include "engine/bundle/AssetBundleManifest.h"

#include <fmt/format.h>
#include <rapidjson/document.h>

#include <functional>
#include <unordered_set>
#include "engine/io/Json.h"

namespace engine {

// Only ASCII letters are folded and other bytes pass through unchanged, so the result does not
// depend on the locale: "UI\Icons" becomes "ui/icons".
std::string NormaliseBundleName(std::string_view name) {
  std::string out(name);
  for (auto& c : out) {
    if (c == '\\')
      c = '/';
    else if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Checks nothing itself: on a repeated name emplace keeps the first position. The dependency
// queries need each dependency to be listed and the graph to be free of cycles, which Parse
// establishes before it calls this.
AssetBundleManifest::AssetBundleManifest(std::string name, std::vector<Entry> bundles)
    : Asset(std::move(name)), m_Bundles(std::move(bundles)) {
  for (size_t i = 0; i < m_Bundles.size(); ++i) m_Index.emplace(NormaliseBundleName(m_Bundles[i].name), i);
}

// Both go together, since a leftover index entry would point past the end of the emptied list.
// Afterwards each name reads as unknown.
void AssetBundleManifest::ReleaseContents() {
  m_Bundles.clear();
  m_Index.clear();
}

std::shared_ptr<AssetBundleManifest> AssetBundleManifest::Parse(std::string name, std::string_view json,
                                                                std::string* error) {
  // Reads `name` by reference, so `name` may be moved from only once no check can fail any more.
  auto fail = [&](std::string why) -> std::shared_ptr<AssetBundleManifest> {
    if (error) *error = fmt::format("bundle manifest '{}': {}", name, why);
    return nullptr;
  };
  rapidjson::Document doc;
  if (auto parsed = ParseJson(doc, json); !parsed) return fail("not valid JSON: " + parsed.Describe());
  if (!doc.IsObject()) return fail("not a JSON object");
  auto version = doc.FindMember("version");
  if (version == doc.MemberEnd() || !version->value.IsInt())
    return fail("\"version\" missing or not an integer");
  if (version->value.GetInt() != 1)
    return fail(fmt::format("unsupported version {}", version->value.GetInt()));
  auto list = doc.FindMember("bundles");
  if (list == doc.MemberEnd() || !list->value.IsArray()) return fail("\"bundles\" missing or not an array");

  std::vector<Entry> entries;
  std::unordered_map<std::string, size_t> index;
  for (auto& item : list->value.GetArray()) {
    size_t at = entries.size();
    if (!item.IsObject()) return fail(fmt::format("bundle {} is not an object", at));
    auto n = item.FindMember("name");
    if (n == item.MemberEnd() || !n->value.IsString() || n->value.GetStringLength() == 0)
      return fail(fmt::format("bundle {} has no \"name\" text", at));
    Entry e;
    e.name.assign(n->value.GetString(), n->value.GetStringLength());
    // A missing "dependencies" member means none; one that is present must be an array of strings.
    auto deps = item.FindMember("dependencies");
    if (deps != item.MemberEnd()) {
      if (!deps->value.IsArray())
        return fail(fmt::format("\"dependencies\" of '{}' is not an array", e.name));
      for (auto& d : deps->value.GetArray()) {
        if (!d.IsString()) return fail(fmt::format("a dependency of '{}' is not a text", e.name));
        e.dependencies.emplace_back(d.GetString(), d.GetStringLength());
      }
    }
    // Keyed by the normalised name, so "UI/Main" and "ui\main" count as the same bundle listed
    // twice.
    if (!index.emplace(NormaliseBundleName(e.name), at).second)
      return fail(fmt::format("bundle '{}' is listed twice", e.name));
    entries.push_back(std::move(e));
  }
  // Needs a second pass because a bundle may depend on one listed after it, which the index does
  // not hold until the first loop ends.
  for (auto& e : entries) {
    for (auto& d : e.dependencies) {
      auto it = index.find(NormaliseBundleName(d));
      if (it == index.end()) return fail(fmt::format("'{}' depends on '{}', which is not listed", e.name, d));
      if (&entries[it->second] == &e) return fail(fmt::format("'{}' depends on itself", e.name));
    }
  }
  // A cycle would make dependency loading recurse without end.
  std::vector<int> state(entries.size(), 0);  // 0 new, 1 on the path, 2 done
  std::string cycle;
  // Depth-first search. Reaching an entry in state 1 means the current path has come back to
  // itself. With a -> b -> c -> a, visiting c finds a still on the path, and the message names c
  // and a, the two ends of the link that closes the cycle. Entries in state 2 are skipped, so each
  // is visited once.
  std::function<bool(size_t)> visit = [&](size_t i) {
    state[i] = 1;
    for (auto& d : entries[i].dependencies) {
      size_t j = index[NormaliseBundleName(d)];
      if (state[j] == 1) {
        cycle = fmt::format("'{}' and '{}' depend on each other (a cycle)", entries[i].name, entries[j].name);
        return false;
      }
      if (state[j] == 0 && !visit(j)) return false;
    }
    state[i] = 2;
    return true;
  };
  for (size_t i = 0; i < entries.size(); ++i)
    if (state[i] == 0 && !visit(i)) return fail(cycle);
  return std::make_shared<AssetBundleManifest>(std::move(name), std::move(entries));
}

// The pointer refers into the bundle list and is valid until ReleaseContents clears it.
const AssetBundleManifest::Entry* AssetBundleManifest::Find(std::string_view bundle) const {
  auto it = m_Index.find(NormaliseBundleName(bundle));
  return it == m_Index.end() ? nullptr : &m_Bundles[it->second];
}

std::vector<std::string> AssetBundleManifest::GetAllAssetBundles() const {
  std::vector<std::string> out;
  out.reserve(m_Bundles.size());
  for (auto& e : m_Bundles) out.push_back(e.name);
  return out;
}

bool AssetBundleManifest::Contains(std::string_view bundle) const {
  return Find(bundle) != nullptr;
}

std::vector<std::string> AssetBundleManifest::GetDirectDependencies(std::string_view bundle) const {
  const Entry* e = Find(bundle);
  if (!e) return {};
  std::vector<std::string> out;
  // Goes through Find to answer with the spelling of the bundle's own entry, which may differ in
  // case or slashes from the dependency text.
  for (auto& d : e->dependencies) out.push_back(Find(d)->name);
  return out;
}

std::vector<std::string> AssetBundleManifest::GetAllDependencies(std::string_view bundle) const {
  std::vector<std::string> out;
  const Entry* start = Find(bundle);
  if (!start) return out;
  // The start is marked as seen but never added, so a bundle is not among its own dependencies.
  std::unordered_set<const Entry*> seen{start};
  // Adds a bundle after walking its dependencies, which puts them first. If a needs b and c, and b
  // needs c, the walk adds c, then b, and skips the second c: the result is c, b.
  std::function<void(const Entry*)> walk = [&](const Entry* e) {
    for (auto& d : e->dependencies) {
      const Entry* dep = Find(d);
      if (!seen.insert(dep).second) continue;
      walk(dep);
      out.push_back(dep->name);
    }
  };
  walk(start);
  return out;
}

}  // namespace engine
