// SPDX-License-Identifier: BSL-1.0
// Allocation accounting and failure safety, with the global allocation
// functions replaced by counting ones: one node allocation per push and per
// copied element, one release per pop, none left after destruction; and, at
// every point where an allocation or an element copy can fail, the stack is
// left exactly as it was and nothing leaks.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/count_new.hpp"
#include "support/failure_points.hpp"
#include "support/fragile.hpp"
#include "support/plain_new_alignment.hpp"
#include "support/stack_test_util.hpp"

namespace {

using count_new::counter;
using count_new::Snapshot;
using failure_points::CopyFault;
using fragile::AlignedFragile;
using fragile::Fragile;

template <typename T>
class StackAllocation : public ElementTest<T> {};
TYPED_TEST_SUITE(StackAllocation, ElementTypes, ElementNames);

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

// One node each and nothing more: for text, the texts are never copied.
TYPED_TEST(StackAllocation, DestructionReleasesEveryNode) {
  constexpr int kElements = 100001;
  const Snapshot before;
  {
    Stack<TypeParam> s = make_stack<TypeParam>(kElements);
    EXPECT_EQ(before.new_allocations(), kElements);
    EXPECT_EQ(before.new_bytes(), kElements * sizeof(Node<TypeParam>));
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
  for (int n : {0, 1, 1000}) {
    SCOPED_TRACE(n);
    Stack<TypeParam> s = make_stack<TypeParam>(n);
    static_assert(noexcept(s.clear()), "clear() never throws");
    const Snapshot before;
    s.clear();
    EXPECT_EQ(before.new_releases(), n);
    EXPECT_EQ(s.size(), 0);
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(s.begin(), s.end());
    s.clear();  // clearing an empty stack releases nothing
    EXPECT_EQ(before.new_releases(), n);
    EXPECT_EQ(before.new_allocations(), 0);
    // (The exception's message may take an allocation of its own.)
    EXPECT_THROW(static_cast<void>(s.top()), std::out_of_range);
    const Snapshot before_push;
    s.push(value<TypeParam>(3));
    EXPECT_EQ(before_push.new_allocations(), 1);
    EXPECT_EQ(top_first(s), std::vector<TypeParam>{value<TypeParam>(3)});
    EXPECT_EQ(drain(s), std::vector<TypeParam>{value<TypeParam>(3)});
  }
}

// Over-aligned element types: each node must be aligned for its element on
// every target, though some runtimes' plain operator new aligns less than
// the compiler assumes (8 bytes on 32-bit Windows). Aligned8 is the case just
// at or below every target's plain alignment.
using AlignedTypes = ::testing::Types<AlignedFragile<8>, AlignedFragile<16>,
                                      AlignedFragile<32>, AlignedFragile<64>>;

template <typename T>
bool is_aligned(const T& element) {
  return reinterpret_cast<std::uintptr_t>(&element) % alignof(T) == 0;
}

// support/plain_new_alignment.hpp's figure, against what the heap gives.
TEST(PlainNewAlignment, EveryBlockIsAlignedAsTheTableSays) {
  std::vector<void*> blocks;
  for (std::size_t size = 1; size <= 256; ++size) {
    blocks.push_back(::operator new(size));
  }
  int misaligned = 0;
  for (void* block : blocks) {
    misaligned +=
        reinterpret_cast<std::uintptr_t>(block) % kPlainNewAlignment == 0 ? 0
                                                                          : 1;
    ::operator delete(block);
  }
  EXPECT_EQ(misaligned, 0) << "of 256 blocks at " << kPlainNewAlignment;
}

template <typename T>
class StackOfOverAligned : public ::testing::Test {
 protected:
  // Beyond what plain operator new gives, nodes take the aligned allocation
  // functions, in pairs with the aligned release.
  static constexpr long kAlignedForm =
      alignof(Node<T>) > kPlainNewAlignment ? 1 : 0;
};
TYPED_TEST_SUITE(StackOfOverAligned, AlignedTypes, ElementNames);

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
  EXPECT_EQ(fragile::live, 0);
}

// The two faults every node-making operation must survive, each with what it
// throws: a failed allocation, and a failed copy (or move) of the element.
using count_new::AllocationFault;

// A fault and the element type of the stacks it is injected into: the copy
// fault needs a Fragile element; the allocation fault takes any.
template <typename Fault, typename T>
struct FaultOn {
  using fault = Fault;
  using element = T;
};

using FaultCases = ::testing::Types<
    FaultOn<AllocationFault, int>, FaultOn<AllocationFault, const char*>,
    FaultOn<AllocationFault, Fragile>,
    FaultOn<AllocationFault, AlignedFragile<16>>,
    FaultOn<AllocationFault, AlignedFragile<32>>,
    FaultOn<AllocationFault, AlignedFragile<64>>, FaultOn<CopyFault, Fragile>,
    FaultOn<CopyFault, AlignedFragile<16>>,
    FaultOn<CopyFault, AlignedFragile<32>>,
    FaultOn<CopyFault, AlignedFragile<64>>>;

// Names the instantiations after their fault and element: Copy_Aligned16.
struct FaultCaseNames {
  template <typename C>
  static std::string GetName(int) {
    return std::string(C::fault::kName) + "_" +
           element_name<typename C::element>();
  }
};

template <typename C>
class FailureSafety : public ::testing::Test {};
TYPED_TEST_SUITE(FailureSafety, FaultCases, FaultCaseNames);

TYPED_TEST(FailureSafety,
           EveryFailurePointLeavesTheStackAsItWasLeakingNothing) {
  using S = Stack<typename TypeParam::element>;
  typename TypeParam::fault fault;
  const long live_before = fragile::live;
  failure_points::check_every_case<S>(
      fault, [] { return S(); }, failure_points::blocks_and_elements([] {
        return counter.allocations - counter.releases;
      }));
  EXPECT_EQ(fragile::live, live_before);  // every element destroyed
}

}  // namespace
