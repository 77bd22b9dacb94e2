// SPDX-License-Identifier: BSL-1.0
// Destruction of a very long chain on a thread with a small call stack: the
// release walk must run at constant call depth, where a recursive one would
// overflow long before the end.
#include <gtest/gtest.h>

#include <cstddef>

#include "linked_stack.hpp"
#include "support/thread_with_stack.hpp"

using linked_stack::Stack;

namespace {

constexpr int kNodes = 3000000;
constexpr std::size_t kThreadStack = 128 * 1024;

TEST(StackDestruction, ReleasesThreeMillionNodesOnA128KiBThreadStack) {
  int size_before_destruction = -1;
  bool destroyed = false;
  ASSERT_TRUE(thread_with_stack::run(kThreadStack, [&] {
    {
      Stack<int> s;
      for (int i = 0; i < kNodes; ++i) {
        s.push(i);
      }
      size_before_destruction = s.size();
    }  // ~Stack releases all kNodes nodes here, on the small stack
    destroyed = true;
  }));

  EXPECT_EQ(size_before_destruction, kNodes);
  EXPECT_TRUE(destroyed);
}

}  // namespace
