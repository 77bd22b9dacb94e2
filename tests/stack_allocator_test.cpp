// SPDX-License-Identifier: BSL-1.0
// The stack over a stateful allocator: every node comes from, and goes back
// to, the stack's own allocator; copies, moves, assignments and swaps follow
// the allocator's propagation traits; and an allocation failing through the
// allocator leaves the stack as it was, leaking nothing. Typed over allocator
// kinds that propagate on none, some or all of copy assignment, move
// assignment and swap, and one whose instances always compare equal.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "support/failure_points.hpp"
#include "support/fragile.hpp"
#include "support/stack_test_util.hpp"
#include "support/test_allocator.hpp"

namespace {

using fragile::Fragile;
using test_allocator::ledger;
using test_allocator::Propagation;
using test_allocator::selected_id;
using test_allocator::TestAllocator;

// Ids of two allocators that compare unequal, unless their kind says all do.
constexpr int kFirst = 1;
constexpr int kSecond = 2;

template <typename P>
class StackAllocator : public ::testing::Test {
 protected:
  using A = TestAllocator<Fragile, P>;
  using S = Stack<Fragile, A>;
  static constexpr bool kCopyPropagates = P::copy_assignment;
  static constexpr bool kMovePropagates = P::move_assignment;
  static constexpr bool kSwapPropagates = P::swap;
  static constexpr bool kAlwaysEqual = P::always_equal;

  void SetUp() override { test_allocator::reset(); }
  // Every stack is gone by now: each block went back, through an allocator
  // equal to the one it came from, and every element was destroyed.
  void TearDown() override {
    EXPECT_EQ(test_allocator::state.foreign_releases, 0);
    EXPECT_EQ(test_allocator::live_blocks(), 0);
    EXPECT_EQ(fragile::live, 0);
  }

  // value<Fragile>(0) at the bottom up to value<Fragile>(n - 1), through an
  // allocator of id.
  static S filled(int id, int n) {
    return failure_points::filled<S>([id] { return S(A{id}); }, n);
  }
};

// Always equal or not; propagating on everything, nothing, or one or two.
using Kinds = ::testing::Types<
    test_allocator::Propagating, test_allocator::NonPropagating,
    test_allocator::AlwaysEqual, Propagation<true, false, true, false>,
    Propagation<false, true, false, false>>;

// Names a kind by the traits it propagates on: CopySwap, say, or None.
struct KindNames {
  template <typename P>
  static std::string GetName(int) {
    std::string name = std::string(P::copy_assignment ? "Copy" : "") +
                       (P::move_assignment ? "Move" : "") +
                       (P::swap ? "Swap" : "");
    if (P::always_equal) {
      return name + "AlwaysEqual";
    }
    return name.empty() ? "None" : name;
  }
};
TYPED_TEST_SUITE(StackAllocator, Kinds, KindNames);

// Where each element lives, top first: unchanged when nodes change hands.
template <typename S>
std::vector<const Fragile*> addresses(const S& s) {
  std::vector<const Fragile*> out;
  for (const Fragile& element : s) {
    out.push_back(&element);
  }
  return out;
}

TYPED_TEST(StackAllocator, EveryNodeComesFromAndGoesBackToTheStacksAllocator) {
  using S = typename TestFixture::S;
  using A = typename TestFixture::A;
  static_assert(std::is_same_v<typename S::allocator_type, A>);
  {
    S s(A{kFirst});
    EXPECT_EQ(s.get_allocator().id(), kFirst);
    const Fragile lvalue(7);
    s.push(lvalue);
    s.push(Fragile(8));
    s.emplace(9);
    const test_allocator::Ledger& first = ledger(kFirst);
    EXPECT_EQ(first.allocations, 3);
    EXPECT_EQ(first.live, 3);
    EXPECT_EQ(first.constructions, 3);
    s.pop();
    EXPECT_EQ(first.live, 2);
    EXPECT_EQ(first.destructions, 1);
    s.clear();
    EXPECT_EQ(first.live, 0);
    EXPECT_EQ(first.destructions, 3);
    s.push(lvalue);
    s.push(lvalue);
  }  // destruction releases the last two
  EXPECT_EQ(ledger(kFirst).releases, 5);
  EXPECT_EQ(ledger(kFirst).destructions, 5);
  EXPECT_EQ(ledger(0).allocations, 0);  // no default-made allocator used

  S by_default;
  by_default.emplace(1);
  EXPECT_EQ(by_default.get_allocator().id(), 0);
  EXPECT_EQ(ledger(0).live, 1);
}

TYPED_TEST(StackAllocator, RangeAndListConstructionUseTheGivenAllocator) {
  using S = typename TestFixture::S;
  using A = typename TestFixture::A;
  const std::vector<Fragile> values = expected_top_first<Fragile>(5);
  const S ranged(values.begin(), values.end(), A{kFirst});
  const S listed({Fragile(1), Fragile(2)}, A{kSecond});
  EXPECT_EQ(ranged.get_allocator().id(), kFirst);
  EXPECT_EQ(listed.get_allocator().id(), kSecond);
  EXPECT_EQ(ledger(kFirst).live, 5);
  EXPECT_EQ(ledger(kSecond).live, 2);
  EXPECT_EQ(ledger(0).allocations, 0);
}

TYPED_TEST(StackAllocator, CopyConstructionTakesTheSelectedAllocator) {
  const auto source = TestFixture::filled(kFirst, 4);
  const auto copy(source);
  EXPECT_EQ(copy.get_allocator().id(), selected_id(kFirst));
  EXPECT_EQ(ledger(selected_id(kFirst)).live, 4);
  EXPECT_EQ(ledger(kFirst).allocations, 4);  // the source's own only
  EXPECT_EQ(top_first(copy), top_first(source));
}

TYPED_TEST(StackAllocator, AllocatorExtendedCopyUsesTheGivenAllocator) {
  using S = typename TestFixture::S;
  using A = typename TestFixture::A;
  const S source = TestFixture::filled(kFirst, 4);
  const S copy(source, A{kSecond});
  EXPECT_EQ(copy.get_allocator().id(), kSecond);
  EXPECT_EQ(ledger(kSecond).live, 4);
  EXPECT_EQ(ledger(kFirst).allocations, 4);
  EXPECT_EQ(top_first(copy), top_first(source));
}

// With an equal allocator the nodes change hands; with an unequal one each
// element is moved into a node of the new allocator.
TYPED_TEST(StackAllocator, AllocatorExtendedMoveStealsOnlyFromAnEqualOne) {
  using S = typename TestFixture::S;
  using A = typename TestFixture::A;
  for (const int id : {kFirst, kSecond}) {
    SCOPED_TRACE("into an allocator of id " + std::to_string(id));
    test_allocator::reset();
    S source = TestFixture::filled(kFirst, 4);
    const auto elements = top_first(source);
    const auto places = addresses(source);
    const S moved(std::move(source), A{id});
    EXPECT_EQ(moved.get_allocator().id(), id);
    EXPECT_EQ(top_first(moved), elements);
    const bool steals = id == kFirst || TestFixture::kAlwaysEqual;
    if (steals) {
      EXPECT_EQ(addresses(moved), places);
      EXPECT_EQ(ledger(kFirst).allocations, 4);
      EXPECT_EQ(ledger(kSecond).allocations, 0);
    } else {
      EXPECT_EQ(ledger(kSecond).live, 4);
      EXPECT_NE(addresses(moved), places);
    }
    EXPECT_TRUE(source.empty());
    EXPECT_EQ(ledger(kFirst).live, steals ? 4 : 0);
  }
}

TYPED_TEST(StackAllocator,
           CopyAssignmentTakesTheSourcesAllocatorIfItPropagates) {
  auto target = TestFixture::filled(kSecond, 3);
  const auto source = TestFixture::filled(kFirst, 4);
  target = source;
  EXPECT_EQ(top_first(target), top_first(source));
  if (TestFixture::kCopyPropagates) {
    EXPECT_EQ(target.get_allocator().id(), kFirst);
    EXPECT_EQ(ledger(kSecond).live, 0);  // the old nodes went back to it
    EXPECT_EQ(ledger(kFirst).live, 8);
  } else {
    EXPECT_EQ(target.get_allocator().id(), kSecond);
    EXPECT_EQ(ledger(kSecond).live, 4);
    EXPECT_EQ(ledger(kFirst).live, 4);
  }
}

// Propagating or equal: the nodes change hands. Otherwise each element is
// moved into a node of the target's allocator.
TYPED_TEST(StackAllocator, MoveAssignmentStealsUnlessTheAllocatorsDiffer) {
  for (const int target_id : {kFirst, kSecond}) {
    SCOPED_TRACE("onto a stack with an allocator of id " +
                 std::to_string(target_id));
    test_allocator::reset();
    auto target = TestFixture::filled(target_id, 3);
    auto source = TestFixture::filled(kFirst, 4);
    const auto elements = top_first(source);
    const auto places = addresses(source);
    const long long allocations = test_allocator::total_allocations();
    target = std::move(source);
    EXPECT_EQ(top_first(target), elements);
    const int kept_id = TestFixture::kMovePropagates ? kFirst : target_id;
    EXPECT_EQ(target.get_allocator().id(), kept_id);
    const bool steals = TestFixture::kMovePropagates ||
                        TestFixture::kAlwaysEqual || target_id == kFirst;
    if (steals) {
      EXPECT_EQ(addresses(target), places);
      EXPECT_EQ(test_allocator::total_allocations(), allocations);
    } else {
      EXPECT_EQ(ledger(kSecond).allocations, 3 + 4);
    }
    EXPECT_TRUE(source.empty());
    // The old target's nodes, and the source's if they were not taken over,
    // went back to their allocators.
    EXPECT_EQ(test_allocator::live_blocks(), 4);
  }
}

TYPED_TEST(StackAllocator, SwapExchangesTheAllocatorsIfTheyPropagate) {
  for (const int second_id : {kFirst, kSecond}) {
    if (second_id != kFirst && !TestFixture::kSwapPropagates &&
        !TestFixture::kAlwaysEqual) {
      continue;  // terminates: StackAllocatorDeathTest
    }
    SCOPED_TRACE("with allocators of ids 1 and " + std::to_string(second_id));
    auto a = TestFixture::filled(kFirst, 2);
    auto b = TestFixture::filled(second_id, 3);
    const auto a_places = addresses(a);
    const auto b_places = addresses(b);
    const long long allocations = ledger(kFirst).allocations;
    a.swap(b);
    EXPECT_EQ(addresses(a), b_places);
    EXPECT_EQ(addresses(b), a_places);
    const bool exchanged = TestFixture::kSwapPropagates;
    EXPECT_EQ(a.get_allocator().id(), exchanged ? second_id : kFirst);
    EXPECT_EQ(b.get_allocator().id(), exchanged ? kFirst : second_id);
    swap(a, b);  // the free swap, found by argument-dependent lookup
    EXPECT_EQ(addresses(a), a_places);
    EXPECT_EQ(a.get_allocator().id(), kFirst);
    EXPECT_EQ(b.get_allocator().id(), second_id);
    EXPECT_EQ(ledger(kFirst).allocations, allocations);
  }
}

// The two faults here: a failed allocation through the test
// allocator, and a failed copy or move of the element.
struct AllocatorFault {
  using exception = std::bad_alloc;
  void arm(int n) { test_allocator::fail_nth(n); }
  void disarm() { test_allocator::disarm(); }
};

using failure_points::CopyFault;

// What a failure must leave as it was: the blocks every test allocator holds,
// and the live elements.
const auto blocks_and_elements =
    failure_points::blocks_and_elements(test_allocator::live_blocks);

template <typename Check>
void under_both_faults(Check check) {
  {
    SCOPED_TRACE("a failed allocation");
    AllocatorFault fault;
    check(fault);
  }
  {
    SCOPED_TRACE("a failed element copy");
    CopyFault fault;
    check(fault);
  }
}

TYPED_TEST(StackAllocator, EveryNodeMakingOperationSurvivesEachFailure) {
  using S = typename TestFixture::S;
  using A = typename TestFixture::A;
  const auto check = [](auto& fault) {
    failure_points::check_every_case<S>(
        fault, [] { return S(A{kFirst}); }, blocks_and_elements);
  };
  under_both_faults(check);
}

// The allocator-extended copy and move, and a move assignment between
// unequal allocators that do not propagate: when they move elements one by
// one, each node is a failure point, and a failure leaves the stack operated
// on (the target; the source, for a construction) as it was.
TYPED_TEST(StackAllocator, ElementWiseCopiesAndMovesSurviveEachFailure) {
  using S = typename TestFixture::S;
  using A = typename TestFixture::A;
  const bool move_steals =
      TestFixture::kMovePropagates || TestFixture::kAlwaysEqual;
  const auto check = [move_steals](auto& fault) {
    const auto six = [] { return TestFixture::filled(kFirst, 6); };
    EXPECT_EQ(failure_points::for_each_failure_point(
                  fault, six, [](S& s) { const S copy(s, A{kSecond}); },
                  blocks_and_elements),
              6);
    EXPECT_EQ(
        failure_points::for_each_failure_point(
            fault, six, [](S& s) { const S moved(std::move(s), A{kSecond}); },
            blocks_and_elements),
        TestFixture::kAlwaysEqual ? 0 : 6);
    // The source is made again before each attempt: a move empties it.
    S source(A{kFirst});
    const auto target_and_source = [&source] {
      source = TestFixture::filled(kFirst, 4);
      return TestFixture::filled(kSecond, 3);
    };
    EXPECT_EQ(failure_points::for_each_failure_point(
                  fault, target_and_source,
                  [&source](S& target) { target = std::move(source); },
                  blocks_and_elements),
              move_steals ? 0 : 4);
  };
  under_both_faults(check);
}

// Swapping stacks whose allocators neither propagate nor compare equal
// cannot be done: it terminates. The handler's marker tells std::terminate
// from any other way of dying (std::abort, a crash).
[[noreturn]] void marked_terminate() {
  std::fputs("terminate handler ran\n", stderr);
  std::abort();
}
#define EXPECT_TERMINATES(statement)          \
  EXPECT_DEATH(                               \
      {                                       \
        std::set_terminate(marked_terminate); \
        statement;                            \
      },                                      \
      "terminate handler ran")

template <typename P>
class StackAllocatorDeathTest : public StackAllocator<P> {};
using UnswappableKinds =
    ::testing::Types<test_allocator::NonPropagating,
                     Propagation<false, true, false, false>>;
TYPED_TEST_SUITE(StackAllocatorDeathTest, UnswappableKinds, KindNames);

TYPED_TEST(StackAllocatorDeathTest, SwapOfUnequalAllocatorsTerminates) {
  auto a = TestFixture::filled(kFirst, 2);
  auto b = TestFixture::filled(kSecond, 3);
  EXPECT_TERMINATES(a.swap(b));
  EXPECT_TERMINATES(swap(a, b));
  // Untouched here: only the child process swapped.
  EXPECT_EQ(a.get_allocator().id(), kFirst);
  EXPECT_EQ(a.size(), 2);
}

// The stack keeps the allocator it is given by moving it, never by copying
// it again, and swaps propagating allocators with their own swap, found by
// argument-dependent lookup: an allocator may make copies or std::swap
// costly or impossible. Counted tallies what happens to every copy.
struct AllocatorEvents {
  int copies = 0;  // copy and converting constructions
  int swaps = 0;   // calls of the allocator's own swap
};
AllocatorEvents allocator_events;

struct NoState {};
struct SomeState {
  int state = 0;
};

// Empty: held as the slot's base; Stateful: held as its member.
template <typename T, bool Stateful>
class Counted : std::conditional_t<Stateful, SomeState, NoState> {
 public:
  using value_type = T;
  template <typename U>
  struct rebind {
    using other = Counted<U, Stateful>;
  };
  using propagate_on_container_swap = std::true_type;

  Counted() noexcept = default;
  Counted(const Counted& /*other*/) noexcept { ++allocator_events.copies; }
  template <typename U>
  Counted(const Counted<U, Stateful>& /*other*/) noexcept {
    ++allocator_events.copies;
  }
  Counted(Counted&&) noexcept = default;
  Counted& operator=(const Counted&) noexcept = default;
  Counted& operator=(Counted&&) noexcept = default;
  ~Counted() = default;

  T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
  void deallocate(T* p, std::size_t n) noexcept {
    std::allocator<T>().deallocate(p, n);
  }
  friend void swap(Counted& /*a*/, Counted& /*b*/) noexcept {
    ++allocator_events.swaps;
  }
  template <typename U>
  bool operator==(const Counted<U, Stateful>& /*other*/) const noexcept {
    return true;
  }
  template <typename U>
  bool operator!=(const Counted<U, Stateful>& other) const noexcept {
    return !(*this == other);
  }
};

template <typename A>
class StackAllocatorEvents : public ::testing::Test {
 protected:
  void SetUp() override { allocator_events = {}; }
};
using CountedKinds = ::testing::Types<Counted<int, false>, Counted<int, true>>;
TYPED_TEST_SUITE(StackAllocatorEvents, CountedKinds);

TYPED_TEST(StackAllocatorEvents, TheGivenAllocatorIsCopiedOnce) {
  static_assert(std::is_empty_v<Counted<int, false>> &&
                !std::is_empty_v<Counted<int, true>>);
  const TypeParam alloc;
  linked_stack::Stack<int, TypeParam> s(alloc);
  s.push(1);
  // Once, into the node allocator; from there it is moved into place.
  EXPECT_EQ(allocator_events.copies, 1);
}

TYPED_TEST(StackAllocatorEvents, SwapCallsTheAllocatorsOwnSwap) {
  linked_stack::Stack<int, TypeParam> a;
  linked_stack::Stack<int, TypeParam> b;
  a.push(1);
  a.swap(b);
  EXPECT_EQ(allocator_events.swaps, 1);
  swap(a, b);
  EXPECT_EQ(allocator_events.swaps, 2);
  EXPECT_EQ(a.top(), 1);
}

}  // namespace
