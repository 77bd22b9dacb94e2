// SPDX-License-Identifier: BSL-1.0
// The size limit: the count is an int, so a stack holding max_size()
// elements refuses another push with std::length_error before allocating,
// instead of overflowing the count. Reaching the limit takes 2^31 - 1 pushes;
// every one of them gets the same reused block from the counting allocation
// functions, so that costs seconds and no memory.
#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <limits>
#include <new>
#include <stdexcept>

#include "support/count_new.hpp"
#include "support/stack_test_util.hpp"

namespace {

using count_new::counter;

static_assert(Stack<int>::max_size() == INT_MAX);
static_assert(Stack<const char*>::max_size() == INT_MAX);

// Every node the stack allocates while one of these lives is the one block;
// kept to the stack's own calls, since the test framework allocates too.
struct ReusedNode {
  ReusedNode() { counter.reuse(block, sizeof block); }
  ~ReusedNode() { counter.stop_reusing(); }
  alignas(Node<int>) static inline unsigned char block[sizeof(Node<int>)];
};

// Where the address space cannot hold max_size() nodes (every 32-bit
// target), no conforming allocator can fill a stack, and the header compiles
// the check out; only the reused block above could reach it.
constexpr bool kLimitChecked =
    std::numeric_limits<std::size_t>::max() / sizeof(Node<int>) >=
    static_cast<std::size_t>(INT_MAX);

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
  {
    const ReusedNode reuse;
    for (int i = 0; i < Stack<int>::max_size(); ++i) {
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
}

}  // namespace
