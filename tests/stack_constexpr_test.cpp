// SPDX-License-Identifier: BSL-1.0
// Under C++20 every member runs in constant evaluation, where the compiler
// itself rejects a leak, a double release or a read of a released node. Each
// function below drives a group of members and says whether every result
// was right; the static_asserts evaluate them at compile time and the tests
// run the same code at run time, through the real allocation functions.
// Compiles to nothing before C++20.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

#include "linked_stack.hpp"

#if defined(__cpp_constexpr_dynamic_alloc) && \
    defined(__cpp_lib_constexpr_dynamic_alloc)

namespace {

using linked_stack::Stack;

constexpr bool pushes_pops_and_reads() {
  Stack<int> s;
  s.pop();  // a no-op on the empty stack
  bool ok = s.size() == 0 && s.empty();
  s.push(7);
  const int lvalue = 13;
  s.push(lvalue);
  int& placed = s.emplace(9);
  placed += 1;
  const Stack<int>& view = s;
  ok = ok && view.top() == 10 && s.size() == 3 && !s.empty();
  s.pop();
  s.push(s.top());
  ok = ok && s.top() == 13 && s.size() == 3;
  s.clear();
  ok = ok && s.empty() && s.size() == 0;
  s.push(1);
  return ok && s.top() == 1 && s.max_size() > 0;
}

constexpr bool constructions_and_traversal() {
  const int values[] = {1, 2, 3};
  const Stack<int> listed{1, 2, 3};
  const Stack<int> ranged(values, values + 3);
  const Stack<int> allocated{{1, 2, 3}, std::allocator<int>()};
  Stack<int> copied(listed);
  const Stack<int> copied_with(listed, listed.get_allocator());
  bool ok = listed == ranged && ranged == allocated && copied == listed &&
            copied_with == listed;

  Stack<int>::iterator it = copied.begin();
  *it = 30;
  ++it;
  Stack<int>::const_iterator read = it++;  // converts
  ok = ok && *read == 2 && *it == 1 && ++it == copied.end();
  ok = ok && copied.cbegin() != copied.cend() && *copied.begin() == 30;

  Stack<int> moved(std::move(copied));
  const Stack<int> moved_with(std::move(moved), std::allocator<int>());
  return ok && copied.empty() && moved.empty() && moved_with.top() == 30 &&
         moved_with.size() == 3;
}

constexpr bool assignment_swap_and_comparison() {
  Stack<int> a{1, 2};
  Stack<int> b{3};
  a = b;
  bool ok = a == b && a.size() == 1;
  Stack<int>& alias = a;
  a = alias;
  a = std::move(alias);
  ok = ok && a.top() == 3;
  Stack<int> c{4, 5, 6};
  a = std::move(c);
  ok = ok && c.empty() && a.size() == 3 && a != b;
  a.swap(b);
  swap(a, b);
  return ok && a.top() == 6 && b.top() == 3;
}

// Beyond what plain operator new guarantees: nodes that take the aligned
// allocation functions at run time.
struct alignas(64) Wide {
  int value;
};

constexpr bool over_aligned_elements() {
  Stack<Wide> s;
  s.push(Wide{1});
  s.emplace(Wide{2});
  const Stack<Wide> copy(s);
  s.pop();
  return copy.top().value == 2 && copy.size() == 2 && s.top().value == 1;
}

// A stateful allocator that counts the nodes it hands out, constexpr like
// std::allocator, whose work it forwards.
template <typename T>
struct CountingAllocator {
  using value_type = T;
  int* live;

  constexpr explicit CountingAllocator(int* counter) : live(counter) {}
  template <typename U>
  constexpr CountingAllocator(const CountingAllocator<U>& other)
      : live(other.live) {}
  constexpr T* allocate(std::size_t n) {
    ++*live;
    return std::allocator<T>().allocate(n);
  }
  constexpr void deallocate(T* p, std::size_t n) {
    --*live;
    std::allocator<T>().deallocate(p, n);
  }
  friend constexpr bool operator==(const CountingAllocator& a,
                                   const CountingAllocator& b) {
    return a.live == b.live;
  }
};

constexpr bool through_an_allocator() {
  int live = 0;
  bool ok = true;
  {
    Stack<int, CountingAllocator<int>> s{CountingAllocator<int>(&live)};
    s.push(1);
    s.push(2);
    ok = live == 2;
    Stack<int, CountingAllocator<int>> copy(s);
    ok = ok && live == 4;
    s.pop();
    ok = ok && live == 3 && copy.top() == 2;
  }
  return ok && live == 0;
}

#if defined(__cpp_lib_ranges) && __cpp_lib_ranges >= 201911L
constexpr bool ranges() {
  const int values[] = {1, 2, 3};
  Stack<int> s(std::counted_iterator(values, 2), std::default_sentinel);
  s.push_range(values);
  return s.size() == 5 && s.top() == 3 && *std::next(s.begin(), 3) == 2;
}
#else
constexpr bool ranges() { return true; }
#endif

static_assert(pushes_pops_and_reads());
static_assert(constructions_and_traversal());
static_assert(assignment_swap_and_comparison());
static_assert(over_aligned_elements());
static_assert(through_an_allocator());
static_assert(ranges());

TEST(StackConstexpr, TheConstantEvaluatedChecksHoldAtRunTimeToo) {
  EXPECT_TRUE(pushes_pops_and_reads());
  EXPECT_TRUE(constructions_and_traversal());
  EXPECT_TRUE(assignment_swap_and_comparison());
  EXPECT_TRUE(over_aligned_elements());
  EXPECT_TRUE(through_an_allocator());
  EXPECT_TRUE(ranges());
}

}  // namespace

#endif
