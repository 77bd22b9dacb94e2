// SPDX-License-Identifier: BSL-1.0
// Const members of one stack called from several threads at once, as the
// README's thread guarantee allows: every thread reads the same elements,
// and the copies get_allocator() makes (for the pool allocator, each a
// reference to the shared pool) are counted and released without a lost
// update. The tsan preset runs this under ThreadSanitizer, which reports any
// unsynchronised write these members make; elsewhere a lost update to the
// pool's count shows as a pool released early or never. Typed over the
// default, the polymorphic and the pool allocator.
#include <gtest/gtest.h>

#include <functional>
#include <memory_resource>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "linked_stack.hpp"
#include "linked_stack_pmr.hpp"
#include "linked_stack_pool.hpp"
#include "support/thread_with_stack.hpp"

namespace {

template <typename S>
class ConstMembersFromThreads : public ::testing::Test {};

struct StackNames {
  template <typename S>
  static std::string GetName(int) {
    using A = typename S::allocator_type;
    if (std::is_same_v<A, std::pmr::polymorphic_allocator<int>>) {
      return "pmr";
    }
    if (std::is_same_v<A, linked_stack::pool_allocator<int>>) {
      return "pool";
    }
    return "default";
  }
};

using Stacks =
    ::testing::Types<linked_stack::Stack<int>, linked_stack::pmr::Stack<int>,
                     linked_stack::pool::Stack<int>>;
TYPED_TEST_SUITE(ConstMembersFromThreads, Stacks, StackNames);

constexpr int kThreads = 4;
constexpr int kDepth = 64;
constexpr int kRounds = 2000;

// What one thread finds wrong in kRounds reads of s: each round copies the
// allocator, reads the top and the size, and walks every element.
template <typename S>
int read_rounds(const S& s) {
  int wrong = 0;
  for (int round = 0; round < kRounds; ++round) {
    const typename S::allocator_type copy = s.get_allocator();
    wrong += !(copy == s.get_allocator());
    wrong += s.top() != kDepth - 1 || s.size() != kDepth || s.empty();
    int expected = kDepth - 1;
    for (const int& element : s) {
      wrong += element != expected--;
    }
    wrong += expected != -1;
  }
  return wrong;
}

TYPED_TEST(ConstMembersFromThreads, ReadTheSameStackAndCopyItsAllocator) {
  TypeParam s;
  for (int i = 0; i < kDepth; ++i) {
    s.push(i);
  }
  const TypeParam& shared = s;
  std::vector<int> wrong(kThreads, -1);
  std::vector<std::function<void()>> jobs;
  for (int t = 0; t < kThreads; ++t) {
    jobs.push_back([&shared, &wrong, t] { wrong[t] = read_rounds(shared); });
  }
  ASSERT_TRUE(thread_with_stack::run_together(256 * 1024, std::move(jobs)));
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(wrong[t], 0) << "thread " << t;
  }
  // The stack still owns its pool and its nodes: a count that lost an
  // update would have released them early, or will not release them now.
  s.push(kDepth);
  EXPECT_EQ(s.top(), kDepth);
  EXPECT_EQ(s.size(), kDepth + 1);
}

}  // namespace
