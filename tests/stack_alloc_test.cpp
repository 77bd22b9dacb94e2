// Allocation accounting and failure safety, with the global allocation
// functions replaced by counting ones: one node allocation per push and per
// copied element, one release per pop, none left after destruction; and, at
// every point where an allocation or an element copy can fail, the stack is
// left exactly as it was and nothing leaks.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <vector>

#include "support/count_new.hpp"
#include "support/stack_test_util.hpp"

namespace {

using count_new::counter;
using count_new::Snapshot;

// Disarms the allocation fault even when an assertion leaves the test early.
struct FaultGuard {
  ~FaultGuard() { counter.disarm(); }
};

// Contents of s, top first, read from a copy so that s is untouched.
template <typename T>
std::vector<T> contents(const Stack<T>& s) {
  Stack<T> copy(s);
  return drain(copy);
}

template <typename T>
class StackAllocation : public ::testing::Test {};
TYPED_TEST_SUITE(StackAllocation, ElementTypes);

TYPED_TEST(StackAllocation, EachPushAllocatesOneNodeAndEachPopReleasesIt) {
  Stack<TypeParam> s;
  for (int i = 0; i < 3; ++i) {
    const Snapshot before;
    s.push(value<TypeParam>(i));
    EXPECT_EQ(before.new_allocations(), 1);
    EXPECT_EQ(before.new_bytes(), sizeof(Node<TypeParam>));
    EXPECT_EQ(before.new_releases(), 0);
  }
  for (int i = 0; i < 3; ++i) {
    const Snapshot before;
    s.pop();
    EXPECT_EQ(before.new_releases(), 1);
    EXPECT_EQ(before.new_allocations(), 0);
  }
  const Snapshot before;
  s.pop();  // empty: releases nothing
  s.pop();
  EXPECT_EQ(before.new_releases(), 0);
}

TYPED_TEST(StackAllocation, DestructionReleasesEveryNode) {
  constexpr int kElements = 100001;
  const Snapshot before;
  {
    Stack<TypeParam> s = make_stack<TypeParam>(kElements);
    EXPECT_EQ(before.new_allocations(), kElements);
  }
  EXPECT_EQ(before.new_releases(), kElements);
  EXPECT_EQ(before.new_outstanding(), 0);
}

TYPED_TEST(StackAllocation,
           CopyAllocatesPerElementWhileMoveAndSwapAllocateNone) {
  Stack<TypeParam> a = make_stack<TypeParam>(10);
  {
    const Snapshot before;
    Stack<TypeParam> copy(a);
    EXPECT_EQ(before.new_allocations(), 10);
  }
  {
    Stack<TypeParam> target = make_stack<TypeParam>(4);
    const Snapshot before;
    target = a;  // ten new nodes, the old four released
    EXPECT_EQ(before.new_allocations(), 10);
    EXPECT_EQ(before.new_releases(), 4);
  }
  {
    Stack<TypeParam> b = make_stack<TypeParam>(3);
    const Snapshot before;
    Stack<TypeParam> moved(std::move(a));
    a.swap(b);
    swap(a, moved);
    EXPECT_EQ(before.new_allocations(), 0);
    EXPECT_EQ(before.new_releases(), 0);

    b = std::move(a);  // b held nothing after the swaps: releases nothing
    EXPECT_EQ(before.new_releases(), 0);
    moved = std::move(b);  // moved's three nodes are released
    EXPECT_EQ(before.new_releases(), 3);
    EXPECT_EQ(before.new_allocations(), 0);
    EXPECT_EQ(moved.size(), 10);
  }
}

TEST(TextStackAllocation, OnePointerHeldManyTimesTakesOneNodeEachAndNoText) {
  constexpr int kPushes = 100000;
  static const char kText[] = "testtesttesttest";
  const Snapshot before;
  {
    Stack<const char*> s;
    for (int i = 0; i < kPushes; ++i) {
      s.push(kText);
    }
    // Nodes only: the text itself is never copied.
    EXPECT_EQ(before.new_allocations(), kPushes);
    EXPECT_EQ(before.new_bytes(), kPushes * sizeof(Node<const char*>));
  }
  EXPECT_EQ(before.new_outstanding(), 0);
}

// Runs `operation` on a fresh stack from `make` with failure point n armed,
// for n = 1, 2, ... until it succeeds. After each failure (an Exception) the
// stack must compare equal to a fresh one and nothing may be outstanding.
// Returns how many failure points there were.
template <typename Exception, typename T, typename Arm, typename Disarm>
int for_each_failure_point(const std::function<Stack<T>()>& make,
                           const std::function<void(Stack<T>&)>& operation,
                           Arm arm, Disarm disarm) {
  const std::vector<T> untouched = contents(make());
  for (int n = 1;; ++n) {
    Stack<T> s = make();
    const Snapshot before;
    arm(n);
    try {
      operation(s);
      disarm();
      return n - 1;
    } catch (const Exception&) {
      disarm();
    }
    EXPECT_EQ(before.new_outstanding(), 0) << "leak at failure point " << n;
    EXPECT_EQ(s.size(), static_cast<int>(untouched.size()))
        << "count changed at failure point " << n;
    EXPECT_EQ(contents(s), untouched) << "changed at failure point " << n;
    if (n > 1000) {
      ADD_FAILURE() << "the operation never succeeded";
      return n;
    }
  }
}

template <typename T>
int for_each_allocation_failure(
    const std::function<Stack<T>()>& make,
    const std::function<void(Stack<T>&)>& operation) {
  FaultGuard guard;
  return for_each_failure_point<std::bad_alloc, T>(
      make, operation, [](int n) { counter.fail_nth(n); },
      [] { counter.disarm(); });
}

TYPED_TEST(StackAllocation, FailedAllocationInPushLeavesTheStackAsItWas) {
  const std::function<void(Stack<TypeParam>&)> pushes[] = {
      [](Stack<TypeParam>& s) {
        const TypeParam lvalue = value<TypeParam>(99);
        s.push(lvalue);
      },
      [](Stack<TypeParam>& s) { s.push(value<TypeParam>(99)); },
      [](Stack<TypeParam>& s) { s.push(s.top()); },
      [](Stack<TypeParam>& s) { s.emplace(value<TypeParam>(99)); },
      [](Stack<TypeParam>& s) { s.emplace(s.top()); },
  };
  for (int depth : {1, 5}) {
    for (const auto& push : pushes) {
      const int failure_points = for_each_allocation_failure<TypeParam>(
          [depth] { return make_stack<TypeParam>(depth); }, push);
      EXPECT_EQ(failure_points, 1) << "depth " << depth;
    }
  }
  // Onto an empty stack (push(top()) needs an element).
  EXPECT_EQ(for_each_allocation_failure<TypeParam>(
                [] { return Stack<TypeParam>(); }, pushes[1]),
            1);
}

TYPED_TEST(StackAllocation, FailedAllocationInRangeConstructionLeaksNothing) {
  const std::vector<TypeParam> values = expected_top_first<TypeParam>(5);
  const std::function<void(Stack<TypeParam>&)> constructions[] = {
      [&values](Stack<TypeParam>&) {
        const Stack<TypeParam> built(values.begin(), values.end());
      },
      [&values](Stack<TypeParam>&) {
        const Stack<TypeParam> listed{values[0], values[1], values[2],
                                      values[3], values[4]};
      },
  };
  for (const auto& construct : constructions) {
    EXPECT_EQ(for_each_allocation_failure<TypeParam>(
                  [] { return Stack<TypeParam>(); }, construct),
              5);  // one per pushed element
  }
}

TYPED_TEST(StackAllocation, TraversalAndComparisonAllocateNothing) {
  Stack<TypeParam> a = make_stack<TypeParam>(50);
  const Stack<TypeParam> b = make_stack<TypeParam>(50);
  const Snapshot before;
  int visited = 0;
  for (auto it = a.begin(); it != a.end(); ++it) {
    ++visited;
  }
  for (auto it = b.cbegin(); it != b.cend(); it++) {
    ++visited;
  }
  EXPECT_EQ(visited, 100);
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a != b);
  EXPECT_EQ(before.new_allocations(), 0);
  EXPECT_EQ(before.new_releases(), 0);
}

TYPED_TEST(StackAllocation, ClearReleasesEveryNodeAndLeavesAUsableStack) {
  Stack<TypeParam> s = make_stack<TypeParam>(1000);
  const Snapshot before;
  s.clear();
  EXPECT_EQ(before.new_releases(), 1000);
  EXPECT_EQ(s.size(), 0);
  EXPECT_TRUE(s.empty());
  s.clear();  // clearing an empty stack releases nothing
  EXPECT_EQ(before.new_releases(), 1000);
  s.push(value<TypeParam>(1));
  EXPECT_EQ(before.new_allocations(), 1);
  EXPECT_EQ(contents(s), std::vector<TypeParam>{value<TypeParam>(1)});
}

TYPED_TEST(StackAllocation, FailedAllocationInCopyReleasesThePartialCopy) {
  constexpr int kElements = 6;
  const Stack<TypeParam> source = make_stack<TypeParam>(kElements);
  const Snapshot before;
  const int failure_points = for_each_allocation_failure<TypeParam>(
      [] { return Stack<TypeParam>(); },
      [&source](Stack<TypeParam>&) { Stack<TypeParam> copy(source); });
  EXPECT_EQ(failure_points, kElements);  // one per copied node
  EXPECT_EQ(before.new_outstanding(), 0);
  EXPECT_EQ(contents(source), expected_top_first<TypeParam>(kElements));
}

TYPED_TEST(StackAllocation, FailedCopyAssignmentLeavesTheTargetAsItWas) {
  constexpr int kElements = 4;
  const Stack<TypeParam> source = make_stack<TypeParam>(kElements);
  for (int target_depth : {0, 3}) {
    const int failure_points = for_each_allocation_failure<TypeParam>(
        [target_depth] {
          Stack<TypeParam> s;
          for (int i = 0; i < target_depth; ++i) {
            s.push(value<TypeParam>(50 + i));
          }
          return s;
        },
        [&source](Stack<TypeParam>& target) { target = source; });
    EXPECT_EQ(failure_points, kElements) << "target depth " << target_depth;
  }
}

// An element whose copy constructor throws when a shared countdown runs out,
// and which counts its live instances, so that a leaked element shows too.
struct CopyFailure {};

struct Fragile {
  static inline int copies_until_failure = 0;  // 0: copies never fail
  static inline int live = 0;

  int id;
  explicit Fragile(int i) : id(i) { ++live; }
  Fragile(const Fragile& other) : id(other.id) {
    if (copies_until_failure > 0 && --copies_until_failure == 0) {
      throw CopyFailure();
    }
    ++live;
  }
  Fragile& operator=(const Fragile&) = default;
  ~Fragile() { --live; }
  bool operator==(const Fragile& other) const { return id == other.id; }
};

// Runs `operation` at every point where copying a Fragile can fail; T is
// Fragile or holds one.
template <typename T, typename Make, typename Operation>
int for_each_copy_failure(Make make, Operation operation) {
  const int live_before = Fragile::live;
  const int failure_points = for_each_failure_point<CopyFailure, T>(
      make, operation, [](int n) { Fragile::copies_until_failure = n; },
      [] { Fragile::copies_until_failure = 0; });
  EXPECT_EQ(Fragile::live, live_before);  // every element destroyed
  return failure_points;
}

TEST(StackOfFragile, FailedElementCopyInPushLeavesTheStackAsItWas) {
  const Fragile pushed(99);
  const int failure_points = for_each_copy_failure<Fragile>(
      [] { return make_stack<Fragile>(3); },
      [&pushed](Stack<Fragile>& s) { s.push(pushed); });
  EXPECT_EQ(failure_points, 1);
}

TEST(StackOfFragile, FailedElementCopyInEmplaceLeavesTheStackAsItWas) {
  const Fragile pushed(99);
  const int failure_points = for_each_copy_failure<Fragile>(
      [] { return make_stack<Fragile>(3); },
      [&pushed](Stack<Fragile>& s) { s.emplace(pushed); });
  EXPECT_EQ(failure_points, 1);
}

TEST(StackOfFragile, FailedElementCopyInRangeConstructionLeaksNothing) {
  const std::vector<Fragile> values = expected_top_first<Fragile>(4);
  const int failure_points = for_each_copy_failure<Fragile>(
      [] { return Stack<Fragile>(); },
      [&values](Stack<Fragile>&) {
        const Stack<Fragile> built(values.begin(), values.end());
      });
  EXPECT_EQ(failure_points, 4);
}

TEST(StackOfFragile, FailedElementCopyInCopyReleasesThePartialCopy) {
  constexpr int kElements = 5;
  const Stack<Fragile> source = make_stack<Fragile>(kElements);
  const int failure_points = for_each_copy_failure<Fragile>(
      [] { return Stack<Fragile>(); },
      [&source](Stack<Fragile>&) { Stack<Fragile> copy(source); });
  EXPECT_EQ(failure_points, kElements);
  EXPECT_EQ(contents(source), expected_top_first<Fragile>(kElements));
}

TEST(StackOfFragile, FailedElementCopyInAssignmentLeavesTheTargetAsItWas) {
  constexpr int kElements = 4;
  const Stack<Fragile> source = make_stack<Fragile>(kElements);
  const int failure_points = for_each_copy_failure<Fragile>(
      [] { return make_stack<Fragile>(2); },
      [&source](Stack<Fragile>& target) { target = source; });
  EXPECT_EQ(failure_points, kElements);
}

// Over-aligned element types: each node must be aligned for its element on
// every target, though some runtimes' plain operator new aligns less than
// the compiler assumes (8 bytes on 32-bit Windows). The element holds a
// Fragile, so that the failure points of its copy are driven too.
template <std::size_t Alignment>
struct alignas(Alignment) Aligned {
  Fragile element;
  explicit Aligned(int id) : element(id) {}
  bool operator==(const Aligned& other) const {
    return element == other.element;
  }
};

using AlignedTypes = ::testing::Types<Aligned<16>, Aligned<32>, Aligned<64>>;

template <typename T>
bool is_aligned(const T& element) {
  return reinterpret_cast<std::uintptr_t>(&element) % alignof(T) == 0;
}

template <typename T>
class StackOfOverAligned : public ::testing::Test {
 protected:
  // Beyond what every plain operator new provides, nodes take the aligned
  // allocation functions, in pairs with the aligned release.
  static constexpr long kAlignedForm =
      alignof(T) > linked_stack::detail::plain_new_alignment ? 1 : 0;
};
TYPED_TEST_SUITE(StackOfOverAligned, AlignedTypes);

TYPED_TEST(StackOfOverAligned, EveryElementIsAlignedAfterEachPushAndInACopy) {
  constexpr int kElements = 200;
  {
    Stack<TypeParam> s;
    for (int i = 0; i < kElements; ++i) {
      const Snapshot before;
      if (i % 2 == 0) {
        s.push(value<TypeParam>(i));
      } else {
        s.emplace(i);
      }
      ASSERT_TRUE(is_aligned(s.top())) << "after push " << i;
      EXPECT_EQ(before.new_allocations(), 1);
      EXPECT_EQ(before.new_aligned_allocations(), this->kAlignedForm);
    }
    const Snapshot before_copy;
    const Stack<TypeParam> copy(s);
    EXPECT_EQ(before_copy.new_aligned_allocations(),
              kElements * this->kAlignedForm);
    int checked = 0;
    for (const TypeParam& element : copy) {
      EXPECT_TRUE(is_aligned(element)) << "element " << checked;
      ++checked;
    }
    EXPECT_EQ(checked, kElements);
    EXPECT_TRUE(copy == s);

    const Snapshot before_pop;
    s.pop();
    EXPECT_EQ(before_pop.new_releases(), 1);
    EXPECT_EQ(before_pop.new_aligned_releases(), this->kAlignedForm);
  }
  EXPECT_EQ(Fragile::live, 0);
}

TYPED_TEST(StackOfOverAligned, FailuresOnTheAlignedPathLeakNothing) {
  const TypeParam pushed(99);
  EXPECT_EQ(for_each_allocation_failure<TypeParam>(
                [] { return make_stack<TypeParam>(3); },
                [&pushed](Stack<TypeParam>& s) { s.push(pushed); }),
            1);
  EXPECT_EQ(for_each_copy_failure<TypeParam>(
                [] { return make_stack<TypeParam>(3); },
                [&pushed](Stack<TypeParam>& s) { s.emplace(pushed); }),
            1);
  const Stack<TypeParam> source = make_stack<TypeParam>(4);
  EXPECT_EQ(for_each_copy_failure<TypeParam>(
                [] { return make_stack<TypeParam>(2); },
                [&source](Stack<TypeParam>& target) { target = source; }),
            4);
}

}  // namespace
