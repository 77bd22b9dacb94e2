// SPDX-License-Identifier: BSL-1.0
// What the type traits say of Stack and its iterators: noexcept exactly where
// the members' documentation promises it, no implicit conversion from an
// allocator, the iterators' traits, default construction that can be asked
// about whatever the allocator, and a final empty allocator.
#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <memory>
#include <type_traits>
#include <utility>

#include "linked_stack.hpp"
#include "support/id_allocator.hpp"
#include "support/test_allocator.hpp"

using linked_stack::Stack;

namespace {

using test_allocator::Propagation;
using test_allocator::TestAllocator;

// The two traits that make move assignment nothrow, one at a time: were the
// condition POCMA && always_equal, neither would.
using PropagatesOnMoveOnly = Propagation<false, true, false, false>;
using AlwaysEqualOnly = Propagation<false, false, false, true>;
using Neither = Propagation<false, false, false, false>;

template <typename P>
using StackOver = Stack<int, TestAllocator<int, P>>;

// How the allocator is built is what the traits ask about.
template <test_allocator::DefaultConstruction D>
using SimpleAllocator = test_allocator::IdAllocator<
    int, test_allocator::Constructed<test_allocator::NonPropagating, D>>;
using NoDefault = SimpleAllocator<test_allocator::DefaultConstruction::kNone>;
using ThrowingDefault =
    SimpleAllocator<test_allocator::DefaultConstruction::kMayThrow>;

// Empty, and final: it cannot be an empty base.
template <typename T>
struct FinalEmptyAllocator final {
  using value_type = T;
  FinalEmptyAllocator() = default;
  template <typename U>
  FinalEmptyAllocator(const FinalEmptyAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
  void deallocate(T* p, std::size_t n) noexcept {
    std::allocator<T>().deallocate(p, n);
  }
  friend bool operator==(FinalEmptyAllocator, FinalEmptyAllocator) {
    return true;
  }
  friend bool operator!=(FinalEmptyAllocator, FinalEmptyAllocator) {
    return false;
  }
};

// Default construction: a trait that answers, never a hard error.
static_assert(std::is_default_constructible_v<Stack<int>>);
static_assert(std::is_nothrow_default_constructible_v<Stack<int>>);
static_assert(!std::is_default_constructible_v<Stack<int, NoDefault>>);
static_assert(!std::is_nothrow_default_constructible_v<Stack<int, NoDefault>>);
static_assert(std::is_default_constructible_v<Stack<int, ThrowingDefault>>);
static_assert(
    !std::is_nothrow_default_constructible_v<Stack<int, ThrowingDefault>>);

// From an allocator: explicit, and nothrow.
static_assert(!std::is_convertible_v<std::allocator<int>, Stack<int>>);
static_assert(!std::is_convertible_v<const NoDefault&, Stack<int, NoDefault>>);
static_assert(
    std::is_nothrow_constructible_v<Stack<int>, const std::allocator<int>&>);
static_assert(
    std::is_nothrow_constructible_v<Stack<int, NoDefault>, const NoDefault&>);

// Moves and destruction.
static_assert(std::is_nothrow_move_constructible_v<Stack<int>>);
static_assert(std::is_nothrow_move_constructible_v<StackOver<Neither>>);
static_assert(std::is_nothrow_destructible_v<Stack<int>>);
static_assert(std::is_nothrow_move_assignable_v<Stack<int>>);
static_assert(
    std::is_nothrow_move_assignable_v<StackOver<PropagatesOnMoveOnly>>);
static_assert(std::is_nothrow_move_assignable_v<StackOver<AlwaysEqualOnly>>);
static_assert(!std::is_nothrow_move_assignable_v<StackOver<Neither>>);
// Copies allocate.
static_assert(!std::is_nothrow_copy_constructible_v<Stack<int>>);
static_assert(!std::is_nothrow_copy_assignable_v<Stack<int>>);

// The members documented to throw nothing, and those that can throw.
template <typename S>
struct MemberChecks {
  // Named operands, only ever in unevaluated expressions.
  static S& s() noexcept;
  static const S& cs() noexcept;
  static_assert(noexcept(cs().get_allocator()));
  static_assert(noexcept(cs().size()));
  static_assert(noexcept(cs().max_size()));
  static_assert(noexcept(cs().empty()));
  static_assert(noexcept(s().begin()) && noexcept(s().end()));
  static_assert(noexcept(cs().begin()) && noexcept(cs().end()));
  static_assert(noexcept(cs().cbegin()) && noexcept(cs().cend()));
  static_assert(noexcept(s().swap(s())));
  static_assert(noexcept(swap(s(), s())));
  static_assert(std::is_nothrow_swappable_v<S>);
  static_assert(noexcept(s().pop()));
  static_assert(noexcept(s().clear()));
  static_assert(!noexcept(cs().top()) &&
                !noexcept(s().top()));  // empty: throws
  static_assert(!noexcept(s().push(std::declval<const int&>())));
  static_assert(!noexcept(s().push(0)));
  static_assert(!noexcept(s().emplace()));
};
template struct MemberChecks<Stack<int>>;
template struct MemberChecks<StackOver<Neither>>;

// A node built by hand touches neither field, whatever its element's own
// default constructor may throw.
struct ElementThrowingByDefault {
  ElementThrowingByDefault() noexcept(false) {}
};
static_assert(std::is_nothrow_default_constructible_v<linked_stack::Node<int>>);
static_assert(std::is_nothrow_default_constructible_v<
              linked_stack::Node<ElementThrowingByDefault>>);

// Every iterator operation is noexcept.
template <typename It>
struct IteratorNoexcept {
  static_assert(std::is_nothrow_default_constructible_v<It>);
  static_assert(std::is_nothrow_copy_constructible_v<It>);
  static_assert(noexcept(*std::declval<const It&>()));
  static_assert(noexcept(std::declval<const It&>().operator->()));
  static_assert(noexcept(++std::declval<It&>()));
  static_assert(noexcept(std::declval<It&>()++));
  static_assert(noexcept(std::declval<const It&>() == std::declval<It>()));
  static_assert(noexcept(std::declval<const It&>() != std::declval<It>()));
};
template struct IteratorNoexcept<Stack<int>::iterator>;
template struct IteratorNoexcept<Stack<int>::const_iterator>;
static_assert(std::is_nothrow_constructible_v<Stack<int>::const_iterator,
                                              const Stack<int>::iterator&>);

// The iterators' traits: value_type is the element type for both, not
// const T (the standard's const_iterators do the same).
template <typename It, typename T, typename Reference, typename Pointer>
struct IteratorTraits {
  using Traits = std::iterator_traits<It>;
  static_assert(std::is_same_v<typename Traits::value_type, T>);
  static_assert(std::is_same_v<typename Traits::reference, Reference>);
  static_assert(std::is_same_v<typename Traits::pointer, Pointer>);
  static_assert(
      std::is_same_v<typename Traits::difference_type, std::ptrdiff_t>);
  static_assert(std::is_same_v<typename Traits::iterator_category,
                               std::forward_iterator_tag>);
  static_assert(std::is_same_v<decltype(*std::declval<It>()), Reference>);
};
template struct IteratorTraits<Stack<int>::iterator, int, int&, int*>;
template struct IteratorTraits<Stack<int>::const_iterator, int, const int&,
                               const int*>;
template struct IteratorTraits<Stack<const char*>::const_iterator, const char*,
                               const char* const&, const char* const*>;
static_assert(
    !std::is_same_v<Stack<int>::iterator, Stack<int>::const_iterator>);
static_assert(
    std::is_convertible_v<Stack<int>::iterator, Stack<int>::const_iterator>);
static_assert(
    !std::is_convertible_v<Stack<int>::const_iterator, Stack<int>::iterator>);

// Nothing converts a node pointer to an iterator implicitly, not even a
// constructor the caller may not use: a private one would still take part in
// overload resolution and make this call ambiguous.
struct FromAnything {
  template <typename U>
  FromAnything(U&& /*unused*/) noexcept {}  // NOLINT(*-explicit-*)
};
struct Overloads {
  static char pick(Stack<int>::iterator);
  static char pick(Stack<int>::const_iterator);
  static int pick(FromAnything);
};
static_assert(std::is_same_v<decltype(Overloads::pick(
                                 std::declval<linked_stack::Node<int>*>())),
                             int>);

// A final empty allocator cannot be the stack's empty base: the stack holds
// it as a member instead, and works.
static_assert(std::is_empty_v<FinalEmptyAllocator<int>> &&
              std::is_final_v<FinalEmptyAllocator<int>>);
TEST(StackTraits, AStackOverAFinalEmptyAllocatorWorks) {
  Stack<int, FinalEmptyAllocator<int>> s({1, 2, 3});
  Stack<int, FinalEmptyAllocator<int>> copy(s);
  s.pop();
  s.push(4);
  EXPECT_EQ(s.top(), 4);
  EXPECT_EQ(s.size(), 3);
  EXPECT_EQ(copy.top(), 3);
  copy = std::move(s);
  EXPECT_EQ(copy.top(), 4);
  EXPECT_TRUE(copy.get_allocator() == FinalEmptyAllocator<int>());
}

}  // namespace
