/*
 * These tests fix the edge cases of two small helpers: array functions that work on an optional
 * vector, and a dictionary with two levels of keys. The main distinction for arrays is between one
 * that is missing and one that is empty, which some functions treat alike and others do not. For
 * the dictionary it is between asking for a key and reading it, since reading adds an entry.
 */
#include <gtest/gtest.h>

#include <string>

#include "resources/ArrayUtil.h"
#include "resources/MultiKeyDictionary.h"

namespace shoal {
namespace {

using Ints = Array<int>;

// The value inserted is 9 in each row, so a 9 in the expected list shows where the index ended up
// after clamping.
struct InsertCase {
  Ints start;
  int index;
  std::vector<int> expected;
};

TEST(ArrayUtilTest, InsertClampsTheIndex) {
  const InsertCase cases[] = {
      {std::vector<int>{1, 2, 3}, 99, {1, 2, 3, 9}},  // beyond the end appends
      {std::vector<int>{1, 2, 3}, -5, {9, 1, 2, 3}},  // negative prepends
      {std::vector<int>{1, 2, 3}, 1, {1, 9, 2, 3}},
      {std::nullopt, 0, {9}},  // a missing array counts as empty
  };
  for (const auto& c : cases) {
    Ints a = c.start;
    ArrayUtil::Insert(a, c.index, 9);
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(*a, c.expected) << "index " << c.index;
  }
}

// Unlike Insert, RemoveAt does not clamp. An index outside 0 to length - 1 changes nothing and
// returns false, and a missing array stays missing instead of becoming empty.
TEST(ArrayUtilTest, RemoveAtBounds) {
  struct Case {
    Ints start;
    int index;
    bool removed;
    Ints expected;
  };
  const Case cases[] = {
      {std::vector<int>{1, 2, 3}, 2, true, std::vector<int>{1, 2}},      // the last index
      {std::vector<int>{1, 2, 3}, 3, false, std::vector<int>{1, 2, 3}},  // index == length
      {std::vector<int>{1, 2, 3}, -1, false, std::vector<int>{1, 2, 3}},
      {std::vector<int>{1, 2, 3}, 0, true, std::vector<int>{2, 3}},
      {std::nullopt, 0, false, std::nullopt},
  };
  for (const auto& c : cases) {
    Ints a = c.start;
    EXPECT_EQ(ArrayUtil::RemoveAt(a, c.index), c.removed) << c.index;
    EXPECT_EQ(a, c.expected) << c.index;
  }
}

// The array grows to 4, 5, 4, with the value 4 twice, so that searching from the front (0) and
// from the back (2) give different answers. Later checks depend on the removals made before them.
TEST(ArrayUtilTest, AddRemoveSearchAndCompare) {
  Ints a;
  ArrayUtil::Add(a, 4);
  ArrayUtil::AddRanage(a, Ints{std::vector<int>{5, 4}});
  ArrayUtil::AddRanage(a, Ints{});                    // none: nothing
  ArrayUtil::AddRanage(a, Ints{std::vector<int>{}});  // empty: nothing
  EXPECT_EQ(*a, (std::vector<int>{4, 5, 4}));
  EXPECT_EQ(ArrayUtil::IndexOf(a, 4), 0);
  EXPECT_EQ(ArrayUtil::LastIndexOf(a, 4), 2);
  EXPECT_EQ(ArrayUtil::IndexOf(a, 7), -1);
  EXPECT_EQ(ArrayUtil::IndexOf(Ints{}, 4), -1);
  EXPECT_TRUE(ArrayUtil::Contains(a, 5));
  EXPECT_TRUE(ArrayUtil::Remove(a, 4));  // the first one
  EXPECT_EQ(*a, (std::vector<int>{5, 4}));
  EXPECT_FALSE(ArrayUtil::Remove(a, 7));

  std::function<bool(const int&)> even = [](const int& x) { return x % 2 == 0; };
  EXPECT_EQ(ArrayUtil::Find(a, even), 4);
  // After the removal the array is 5, 4, so the first even number is 4 at index 1.
  EXPECT_EQ(ArrayUtil::FindIndex(a, even), 1);
  EXPECT_EQ(ArrayUtil::FindAll(Ints{std::vector<int>{1, 2, 4, 5}}, even), (std::vector<int>{2, 4}));
  // Finding nothing gives an absent value here, whereas the index searches report -1.
  EXPECT_EQ(ArrayUtil::Find(Ints{}, even), std::nullopt);
  EXPECT_TRUE(ArrayUtil::FindAll(Ints{}, even).empty());

  EXPECT_TRUE(ArrayUtil::ArrayEquals(Ints{}, Ints{}));
  // Comparison keeps missing and empty apart, although Insert and AddRanage take them for the same
  // thing.
  EXPECT_FALSE(ArrayUtil::ArrayEquals(Ints{}, Ints{std::vector<int>{}}));
  EXPECT_FALSE(ArrayUtil::ArrayEquals(Ints{std::vector<int>{1}}, Ints{std::vector<int>{1, 2}}));
  EXPECT_TRUE(ArrayUtil::ArrayEquals(Ints{std::vector<int>{1, 2}}, Ints{std::vector<int>{1, 2}}));

  // Clearing leaves an empty array behind, not a missing one.
  ArrayUtil::Clear(a);
  EXPECT_TRUE(a.has_value());
  EXPECT_TRUE(a->empty());
}

TEST(ArrayUtilTest, AbsentElementsCompareAsEqual) {
  using Opt = std::optional<std::string>;
  Array<Opt> a = std::vector<Opt>{Opt{"x"}, std::nullopt, Opt{"y"}};
  // An absent element can be searched for like any other value: it equals the absent one at index
  // 1 and not the "x" before it.
  EXPECT_EQ(ArrayUtil::IndexOf(a, Opt{}), 1);
  EXPECT_EQ(ArrayUtil::IndexOf(a, Opt{"y"}), 2);
  Array<Opt> b = std::vector<Opt>{Opt{"x"}, Opt{"z"}, Opt{"y"}};
  EXPECT_FALSE(ArrayUtil::ArrayEquals(a, b));
}

TEST(MultiKeyDictionaryTest, ReadingAKeyAddsAnEmptyInnerTable) {
  MultiKeyDictionary<std::string, int, std::string> d;
  EXPECT_FALSE(d.ContainsKey("a", 1));
  EXPECT_EQ(d.count("a"), 0u);  // ContainsKey adds nothing
  // This read is itself what creates the entry: the count for "a" is 0 before it and 1 after.
  EXPECT_TRUE(d["a"].empty());
  EXPECT_EQ(d.count("a"), 1u);
  // The outer key now exists, but its inner table is empty, so both keys have to be checked before
  // the answer can be true.
  EXPECT_FALSE(d.ContainsKey("a", 1));
  d["a"][1] = "one";
  EXPECT_TRUE(d.ContainsKey("a", 1));
  EXPECT_FALSE(d.ContainsKey("b", 1));
}

}  // namespace
}  // namespace shoal
