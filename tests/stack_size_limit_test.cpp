// SPDX-License-Identifier: BSL-1.0
// The size limit of the int count: a stack holding INT_MAX elements, its
// max_size() with std::allocator at 64 bits, refuses another push with
// std::length_error before allocating, instead of overflowing the count.
// Reaching the limit takes 2^31 - 1 pushes; every one of them gets the same
// reused block from the counting allocation functions, so that costs seconds
// and no memory. push_range meets the same limit, where C++20 has it.
#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

#include "support/count_new.hpp"
#include "support/stack_test_util.hpp"

namespace {

using count_new::counter;

// Every node the stack allocates while one of these lives is the one block;
// kept to the stack's own calls, since the test framework allocates too.
struct ReusedNode {
  ReusedNode() { counter.reuse(block, sizeof block); }
  ~ReusedNode() { counter.stop_reusing(); }
  alignas(Node<int>) static inline unsigned char block[sizeof(Node<int>)];
};

// Where the address space cannot hold INT_MAX nodes (every 32-bit target),
// no conforming allocator can fill a stack to INT_MAX, and the header
// compiles that check out; only the reused block above could reach it.
constexpr bool kLimitChecked =
    std::numeric_limits<std::size_t>::max() / sizeof(Node<int>) >=
    static_cast<std::size_t>(INT_MAX);

#if defined(__cpp_lib_ranges) && __cpp_lib_ranges >= 201911L
// The top three elements, counted off: below the real nodes, the reused
// block links to itself, so no iterator pair can bound them.
std::vector<int> top_three(const Stack<int>& s) {
  std::vector<int> out;
  auto it = s.begin();
  for (int i = 0; i < 3; ++i, ++it) {
    out.push_back(*it);
  }
  return out;
}

// push_range onto s, two below max_size(): a range that reaches max_size()
// exactly fits, one element more is refused with std::length_error, leaving
// the stack as it was and every node of the range released. The range's
// nodes are real blocks: pushed as a chain of their own first, the reused
// block would link to itself.
void check_push_range_at_the_limit(Stack<int>& s) {
  SCOPED_TRACE("push_range");
  {
    const ReusedNode reuse;
    s.pop();
    s.pop();
  }
  ASSERT_EQ(s.size(), INT_MAX - 2);
  const std::vector<int> before = top_three(s);
  const std::vector<int> three{7, 8, 9};
  const long long in_use = counter.allocations - counter.releases;
  EXPECT_THROW(s.push_range(three), std::length_error);
  EXPECT_EQ(s.size(), INT_MAX - 2);
  EXPECT_EQ(top_three(s), before);
  EXPECT_EQ(counter.allocations - counter.releases, in_use);

  s.push_range(std::vector<int>{7, 8});
  EXPECT_EQ(s.size(), INT_MAX);
  EXPECT_EQ(top_three(s), (std::vector<int>{8, 7, before[0]}));
  s.push_range(std::vector<int>{});  // nothing more: still fits
  EXPECT_THROW(s.push_range(std::vector<int>{1}), std::length_error);
  EXPECT_EQ(s.size(), INT_MAX);
  EXPECT_EQ(top_three(s), (std::vector<int>{8, 7, before[0]}));
}
#endif

TEST(StackSizeLimit, PushAtMaxSizeThrowsLengthErrorAndChangesNothing) {
  if (!kLimitChecked) {
    GTEST_SKIP() << "no max_size() check in this build: " << sizeof(void*)
                 << "-byte pointers cannot address INT_MAX nodes of "
                 << sizeof(Node<int>) << " bytes";
  }
  // Built in place and never destroyed: its chain is the one block linked
  // to itself, which no walk could end.
  alignas(Stack<int>) static unsigned char storage[sizeof(Stack<int>)];
  Stack<int>& s = *::new (static_cast<void*>(storage)) Stack<int>;
  // There std::allocator's own limit is far above the int count's.
  ASSERT_EQ(s.max_size(), INT_MAX);
  EXPECT_EQ(Stack<const char*>().max_size(), INT_MAX);
  {
    const ReusedNode reuse;
    for (int i = 0; i < s.max_size(); ++i) {
      s.push(i);
    }
  }
  ASSERT_EQ(s.size(), INT_MAX);
  EXPECT_EQ(s.top(), INT_MAX - 1);

  // Refused before allocating: no node is asked for (the exception's own
  // message is a larger allocation, not a node).
  const int lvalue = -1;
  const long long reuses = counter.reuses;
  {
    const ReusedNode reuse;
    EXPECT_THROW(s.push(lvalue), std::length_error);
    EXPECT_THROW(s.push(-2), std::length_error);
    EXPECT_THROW(s.emplace(-3), std::length_error);
  }
  EXPECT_EQ(counter.reuses, reuses);
  EXPECT_EQ(s.size(), INT_MAX);
  EXPECT_EQ(s.top(), INT_MAX - 1);

  // Below the limit again, one more push fits and the next is refused.
  {
    const ReusedNode reuse;
    s.pop();
    s.push(5);
  }
  EXPECT_EQ(s.size(), INT_MAX);
  EXPECT_EQ(s.top(), 5);
  EXPECT_THROW(s.push(6), std::length_error);
  EXPECT_EQ(s.top(), 5);
#if defined(__cpp_lib_ranges) && __cpp_lib_ranges >= 201911L
  check_push_range_at_the_limit(s);
#endif
}

}  // namespace
