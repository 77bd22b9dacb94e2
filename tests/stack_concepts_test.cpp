// SPDX-License-Identifier: BSL-1.0
// Under C++20: both iterators model std::forward_iterator, a stack (const or
// not) is a std::ranges::forward_range, and the ranges algorithms walk it top
// first. Compiles to nothing before C++20.
#include <gtest/gtest.h>

#include <iterator>  // defines __cpp_lib_ranges where the library has them

#if defined(__cpp_lib_ranges) && __cpp_lib_ranges >= 201911L
#include <algorithm>
#include <concepts>
#include <ranges>  // std::ranges::forward_range
#include <vector>

#include "support/stack_test_util.hpp"

namespace {

// Instantiated for each element type below; each check fails on its own line.
template <typename T>
struct ConceptChecks {
  using S = Stack<T>;
  static_assert(std::forward_iterator<typename S::iterator>);
  static_assert(std::forward_iterator<typename S::const_iterator>);
  static_assert(
      std::convertible_to<typename S::iterator, typename S::const_iterator>);
  static_assert(std::ranges::forward_range<S>);
  static_assert(std::ranges::forward_range<const S>);
  static_assert(std::same_as<std::ranges::range_reference_t<S>, T&>);
  static_assert(
      std::same_as<std::ranges::range_reference_t<const S>, const T&>);
};
template struct ConceptChecks<int>;
template struct ConceptChecks<const char*>;
template struct ConceptChecks<fragile::Fragile>;

template <typename T>
class StackRanges : public ElementTest<T> {};
TYPED_TEST_SUITE(StackRanges, ElementTypes, ElementNames);

TYPED_TEST(StackRanges, RangesAlgorithmsWalkAConstStackTopFirst) {
  const Stack<TypeParam> s = make_stack<TypeParam>(5);
  const std::vector<TypeParam> expected = expected_top_first<TypeParam>(5);

  EXPECT_TRUE(std::ranges::equal(s, expected));
  EXPECT_EQ(std::ranges::distance(s), 5);
  EXPECT_EQ(std::ranges::find(s, value<TypeParam>(2)),
            std::ranges::next(s.begin(), 2));
}

}  // namespace

#endif
