// SPDX-License-Identifier: BSL-1.0
// The stack kinds under test, one per allocator kind, and what the fuzzer
// must know of each allocator kind: the allocators its three stacks start
// with, when a stack has the allocator its model says, whether its copies
// and default-made allocators are fresh ones (unequal to every other), whether
// each node is a global block of its own, and whether its nodes and elements
// are what a test allocator counts.
#ifndef LINKED_STACK_FUZZ_ALLOCATORS_HPP
#define LINKED_STACK_FUZZ_ALLOCATORS_HPP

#include <array>
#include <memory>
#include <memory_resource>

#include "linked_stack.hpp"
#include "linked_stack_pmr.hpp"
#include "linked_stack_pool.hpp"
#include "support/test_allocator.hpp"

namespace stack_fuzz {

using test_allocator::TestAllocator;

// The counting resources the polymorphic allocators draw on.
struct Resources {
  test_allocator::CountingResource first;
  test_allocator::CountingResource second;
};

// Of the three starting allocators, the first two are equal and the third
// unequal to them, wherever an allocator kind has unequal ones. same() is
// whether a stack has the allocator its model says.
template <typename A>
struct AllocatorKind;

template <typename T>
struct AllocatorKind<std::allocator<T>> {
  static std::array<std::allocator<T>, 3> starting(Resources&) { return {}; }
  static bool same(const std::allocator<T>&, const std::allocator<T>&) {
    return true;
  }
  static constexpr bool kFresh = false;
  static constexpr bool kNodeBlocks = true;
  static constexpr bool kTestAllocatorNodes = false;
};

template <typename T, typename P>
struct AllocatorKind<TestAllocator<T, P>> {
  using A = TestAllocator<T, P>;
  static std::array<A, 3> starting(Resources&) { return {A(1), A(1), A(2)}; }
  // The same id: the always-equal kind compares equal whatever the ids.
  static bool same(const A& a, const A& b) { return a.id() == b.id(); }
  static constexpr bool kFresh = false;
  static constexpr bool kNodeBlocks = true;
  // Every node of a stack over a test allocator is one of its blocks, and
  // every element one of the objects it constructed.
  static constexpr bool kTestAllocatorNodes = true;
};

template <typename T>
struct AllocatorKind<std::pmr::polymorphic_allocator<T>> {
  using A = std::pmr::polymorphic_allocator<T>;
  static std::array<A, 3> starting(Resources& r) {
    return {A(&r.first), A(&r.first), A(&r.second)};
  }
  static bool same(const A& a, const A& b) { return a == b; }
  static constexpr bool kFresh = false;
  static constexpr bool kNodeBlocks = true;  // a counting resource's
  static constexpr bool kTestAllocatorNodes = false;
};

// Allocators are equal exactly when they share a registry (are of one
// family); a copy of a stack and a default-made allocator get a new family.
// The nodes are slots in the families' blocks, which the fuzzer measures (see
// PoolLedger).
template <typename T>
struct AllocatorKind<linked_stack::pool_allocator<T>> {
  using A = linked_stack::pool_allocator<T>;
  static std::array<A, 3> starting(Resources&) {
    const A shared;
    return {shared, shared, A()};
  }
  static bool same(const A& a, const A& b) { return a == b; }
  static constexpr bool kFresh = true;
  static constexpr bool kNodeBlocks = false;
  static constexpr bool kTestAllocatorNodes = false;
};

// Elements constructed through a test allocator and not yet destroyed
// through one, over every id: a stack builds and destroys every element
// through its allocator.
inline long long test_allocator_elements() {
  long long n = 0;
  for (const test_allocator::Ledger& l : test_allocator::state.ledgers) {
    n += l.constructions - l.destructions;
  }
  return n;
}

// A list of stack templates, each taking the element type.
template <template <typename> class... StackOf>
struct StackKindList {
  static constexpr int kCount = sizeof...(StackOf);
};

template <typename T>
using DefaultStack = linked_stack::Stack<T>;
template <typename T>
using PropagatingStack =
    linked_stack::Stack<T, TestAllocator<T, test_allocator::Propagating>>;
template <typename T>
using NonPropagatingStack =
    linked_stack::Stack<T, TestAllocator<T, test_allocator::NonPropagating>>;
template <typename T>
using AlwaysEqualStack =
    linked_stack::Stack<T, TestAllocator<T, test_allocator::AlwaysEqual>>;
// Full at four elements: its allocator's max_size() is 4.
template <typename T>
using SmallStack = linked_stack::Stack<
    T,
    TestAllocator<T, test_allocator::Limited<test_allocator::Propagating, 4>>>;
template <typename T>
using PmrStack = linked_stack::pmr::Stack<T>;
template <typename T>
using PoolStack = linked_stack::pool::Stack<T>;

// The stack kinds, in the order an input's records number them.
using StackKinds =
    StackKindList<DefaultStack, PropagatingStack, NonPropagatingStack,
                  AlwaysEqualStack, PmrStack, PoolStack, SmallStack>;

}  // namespace stack_fuzz

#endif  // LINKED_STACK_FUZZ_ALLOCATORS_HPP
