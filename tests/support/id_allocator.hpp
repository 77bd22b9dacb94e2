// SPDX-License-Identifier: BSL-1.0
// The allocator traits a test chooses, and IdAllocator: a stateful allocator
// of a chosen shape that counts nothing, for the tests that ask what a stack
// does with an allocator's traits, identity or construction rather than with
// its blocks (test_allocator.hpp's TestAllocator keeps a ledger of those).
//
// An IdAllocator has an id; two compare equal when their ids match (or
// always, for an always-equal policy). It has no construct() or destroy(),
// and serves every block from std::allocator. Self-contained, and clean
// under the strict warnings of tests/strict/, which compile it too.
#ifndef LINKED_STACK_TESTS_ID_ALLOCATOR_HPP
#define LINKED_STACK_TESTS_ID_ALLOCATOR_HPP

#include <cstddef>
#include <memory>
#include <type_traits>

namespace test_allocator {

// The four allocator traits a container consults, as one type.
template <bool CopyAssignment, bool MoveAssignment, bool Swap, bool AlwaysEqual>
struct Propagation {
  static constexpr bool copy_assignment = CopyAssignment;
  static constexpr bool move_assignment = MoveAssignment;
  static constexpr bool swap = Swap;
  static constexpr bool always_equal = AlwaysEqual;
};

using Propagating = Propagation<true, true, true, false>;
using NonPropagating = Propagation<false, false, false, false>;
using AlwaysEqual = Propagation<false, false, false, true>;
using PropagatesOnCopyOnly = Propagation<true, false, false, false>;

// How an IdAllocator is default-constructed (with id 0), if at all.
enum class DefaultConstruction { kNoexcept, kMayThrow, kNone };

// A policy P whose IdAllocators are default-constructed as D says.
template <typename P, DefaultConstruction D>
struct Constructed : P {
  static constexpr DefaultConstruction default_construction = D;
};

// P's default construction: kNoexcept unless P says otherwise.
template <typename P, typename = void>
struct DefaultConstructionOf
    : std::integral_constant<DefaultConstruction,
                             DefaultConstruction::kNoexcept> {};
template <typename P>
struct DefaultConstructionOf<P, std::void_t<decltype(P::default_construction)>>
    : std::integral_constant<DefaultConstruction, P::default_construction> {};

template <typename T, typename P = NonPropagating>
class IdAllocator {
  static constexpr DefaultConstruction kDefault =
      DefaultConstructionOf<P>::value;

 public:
  using value_type = T;
  using propagate_on_container_copy_assignment =
      std::bool_constant<P::copy_assignment>;
  using propagate_on_container_move_assignment =
      std::bool_constant<P::move_assignment>;
  using propagate_on_container_swap = std::bool_constant<P::swap>;
  using is_always_equal = std::bool_constant<P::always_equal>;

  template <DefaultConstruction D = kDefault,
            std::enable_if_t<D == DefaultConstruction::kNoexcept, int> = 0>
  IdAllocator() noexcept : id_(0) {}
  template <DefaultConstruction D = kDefault,
            std::enable_if_t<D == DefaultConstruction::kMayThrow, int> = 0>
  IdAllocator() noexcept(false) : id_(0) {}
  explicit IdAllocator(int id) noexcept : id_(id) {}
  template <typename U>
  IdAllocator(const IdAllocator<U, P>& other) noexcept  // same id
      : id_(other.id()) {}

  int id() const noexcept { return id_; }

  T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
  void deallocate(T* p, std::size_t n) noexcept {
    std::allocator<T>().deallocate(p, n);
  }

  template <typename U>
  bool operator==(const IdAllocator<U, P>& other) const noexcept {
    return P::always_equal || id_ == other.id();
  }
  template <typename U>
  bool operator!=(const IdAllocator<U, P>& other) const noexcept {
    return !(*this == other);
  }

 private:
  int id_;
};

}  // namespace test_allocator

#endif  // LINKED_STACK_TESTS_ID_ALLOCATOR_HPP
