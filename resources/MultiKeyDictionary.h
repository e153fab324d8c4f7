#pragma once
// A table addressed by two keys: K1 -> (K2 -> V). Reading the inner table of a new outer key adds it.
#include <unordered_map>

namespace shoal {

template <class K1, class K2, class V>
class MultiKeyDictionary : public std::unordered_map<K1, std::unordered_map<K2, V>> {
 public:
  using Inner = std::unordered_map<K2, V>;
  using Base = std::unordered_map<K1, Inner>;

  MultiKeyDictionary() = default;

  // The inner table of `key`, created empty when missing.
  Inner& operator[](const K1& key) { return Base::try_emplace(key).first->second; }

  bool ContainsKey(const K1& key1, const K2& key2) const {
    auto it = Base::find(key1);
    return it != Base::end() && it->second.count(key2) != 0;
  }
};

}  // namespace shoal
