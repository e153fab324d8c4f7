/*
 * Stateless helpers that edit, search and compare optional vectors. Add, AddRanage and Insert move
 * the elements into a local vector, change it and store it back, which also turns a missing array
 * into a present one. Searches report a position or -1, and Remove, Contains and Find build on
 * that. References and iterators into an array must not be kept across an edit.
 */
#pragma once
// Operations on plain arrays that grow and shrink by reallocation. An array may be missing
// (`std::nullopt`), which counts as empty where that makes sense. Elements compare with the
// null-aware equality of `ArrayUtil::ElementEquals`: two absent elements are equal, an absent and a
// present one differ, otherwise the elements themselves are compared.
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace shoal {

template <class T>
using Array = std::optional<std::vector<T>>;

namespace detail {
// Lets ElementEquals choose its branch at compile time, since has_value() would not compile for
// plain element types.
template <class T>
struct IsOptional : std::false_type {};
template <class U>
struct IsOptional<std::optional<U>> : std::true_type {};
}  // namespace detail

class ArrayUtil {
 public:
  // For optional elements, none equals none, and none differs from a present 0.
  template <class T>
  static bool ElementEquals(const T& a, const T& b) {
    if constexpr (detail::IsOptional<T>::value) {
      if (!a.has_value() || !b.has_value()) return a.has_value() == b.has_value();
      return *a == *b;
    } else {
      // Pointers compare by identity, which also makes two null pointers equal.
      return a == b;
    }
  }

  template <class T>
  static void Add(Array<T>& array, T item) {
    std::vector<T> grown = array ? std::move(*array) : std::vector<T>{};
    grown.push_back(std::move(item));
    array = std::move(grown);
  }

  template <class T>
  static void AddRanage(Array<T>& array, const Array<T>& items) {
    // Nothing to add leaves a missing array missing, rather than making it present and empty.
    if (!items || items->empty()) return;
    std::vector<T> grown = array ? std::move(*array) : std::vector<T>{};
    grown.insert(grown.end(), items->begin(), items->end());
    array = std::move(grown);
  }

  template <class T>
  static void Insert(Array<T>& array, int index, T item) {
    std::vector<T> grown = array ? std::move(*array) : std::vector<T>{};
    int length = static_cast<int>(grown.size());
    // Out-of-range positions are pulled to the nearest end: with 3 elements, index 7 appends and
    // index -2 inserts at the front.
    index = std::clamp(index, 0, length);
    grown.insert(grown.begin() + index, std::move(item));
    array = std::move(grown);
  }

  template <class T>
  static void Clear(Array<T>& array) {
    // A present array stays present with no elements; a missing one stays missing.
    if (array) array->clear();
  }

  template <class T>
  static bool Remove(Array<T>& array, const T& item) {
    // Only the first match goes: removing 7 from {7, 5, 7} leaves {5, 7}. Without a match, IndexOf
    // gives -1, which RemoveAt turns down with false.
    return RemoveAt(array, IndexOf(array, item));
  }

  template <class T>
  static bool RemoveAt(Array<T>& array, int index) {
    if (index < 0 || !array || index >= static_cast<int>(array->size())) return false;
    std::vector<T> shrunk;
    // The checks above guarantee at least one element, so the subtraction cannot wrap. Removing
    // the last one leaves a present, empty array.
    shrunk.reserve(array->size() - 1);
    for (int i = 0; i < static_cast<int>(array->size()); ++i)
      if (i != index) shrunk.push_back(std::move((*array)[i]));
    array = std::move(shrunk);
    return true;
  }

  template <class T>
  static bool Contains(const Array<T>& array, const T& item) {
    return IndexOf(array, item) != -1;
  }

  template <class T>
  static int IndexOf(const Array<T>& array, const T& item) {
    if (!array) return -1;
    for (size_t i = 0; i < array->size(); ++i)
      if (ElementEquals((*array)[i], item)) return static_cast<int>(i);
    return -1;
  }

  template <class T>
  static int LastIndexOf(const Array<T>& array, const T& item) {
    if (!array) return -1;
    // The test runs before the decrement, so 3 elements are visited as 2, 1, 0 and the unsigned
    // index never wraps inside the loop.
    for (size_t i = array->size(); i-- > 0;)
      if (ElementEquals((*array)[i], item)) return static_cast<int>(i);
    return -1;
  }

  // The first element that matches, or none.
  template <class T>
  static std::optional<T> Find(const Array<T>& array, const std::function<bool(const T&)>& match) {
    int i = FindIndex(array, match);
    if (i < 0) return std::nullopt;
    // An index of 0 or more implies that the array is present. The caller gets a copy of the
    // element.
    return (*array)[i];
  }

  template <class T>
  static std::vector<T> FindAll(const Array<T>& array, const std::function<bool(const T&)>& match) {
    std::vector<T> out;
    // The result holds copies in array order, and a missing array gives an empty vector, not a
    // missing one.
    if (!array) return out;
    for (const T& e : *array)
      if (match(e)) out.push_back(e);
    return out;
  }

  template <class T>
  static int FindIndex(const Array<T>& array, const std::function<bool(const T&)>& match) {
    if (!array) return -1;
    for (size_t i = 0; i < array->size(); ++i)
      if (match((*array)[i])) return static_cast<int>(i);
    return -1;
  }

  template <class T>
  static bool ArrayEquals(const Array<T>& lhs, const Array<T>& rhs) {
    // Here missing and empty are different: two missing arrays are equal, but a missing one does
    // not equal an empty one.
    if (!lhs || !rhs) return !lhs && !rhs;
    if (lhs->size() != rhs->size()) return false;
    for (size_t i = 0; i < lhs->size(); ++i)
      if (!ElementEquals((*lhs)[i], (*rhs)[i])) return false;
    return true;
  }
};

}  // namespace shoal
