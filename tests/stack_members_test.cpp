// SPDX-License-Identifier: BSL-1.0
// The members generic code expects of a container (pointer, const_pointer,
// max_size() from the allocator, assignment from an initializer list, the
// noexcept of the allocator-extended move), over the default allocator, a
// propagating and a non-propagating stateful one and the pool; and the
// allocator's names kept out of the scope of a class derived from a stack.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "linked_stack.hpp"
#include "linked_stack_pool.hpp"
#include "support/fragile.hpp"
#include "support/no_settings_left.hpp"
#include "support/test_allocator.hpp"

// A program's own names, used unqualified from classes derived from stacks:
// none of the stack's allocator's members (allocate, pointer) may hide them.
namespace app {

inline int allocate(int n) { return 10 * n; }
using pointer = int*;

struct DefaultStack : linked_stack::Stack<int> {
  int reserved() const { return allocate(1); }
  pointer top_or_null() { return empty() ? nullptr : &top(); }
};

struct PoolStack : linked_stack::pool::Stack<int> {
  int reserved() const { return allocate(1); }
  pointer top_or_null() { return empty() ? nullptr : &top(); }
};

struct StatefulStack
    : linked_stack::Stack<int, test_allocator::TestAllocator<
                                   int, test_allocator::NonPropagating>> {
  int reserved() const { return allocate(1); }
  pointer top_or_null() { return empty() ? nullptr : &top(); }
};

}  // namespace app

namespace {

using fragile::Fragile;
using test_allocator::TestAllocator;

// The id the stateful allocators of these tests are given; anything
// allocated under another id came from an allocator the stack should not
// have used.
constexpr int kId = 3;

// One kind of allocator: the template, how a test makes one, and how it
// makes one that compares unequal to that where the kind has such.
struct DefaultKind {
  template <typename T>
  using Allocator = std::allocator<T>;
  template <typename T>
  static Allocator<T> make() {
    return Allocator<T>();
  }
  template <typename T>
  static Allocator<T> make_other() {
    return Allocator<T>();
  }
};
template <typename P>
struct TestKind {
  template <typename T>
  using Allocator = TestAllocator<T, P>;
  template <typename T>
  static Allocator<T> make() {
    return Allocator<T>(kId);
  }
  template <typename T>
  static Allocator<T> make_other() {
    return Allocator<T>(kId + 1);
  }
};
struct PoolKind {
  template <typename T>
  using Allocator = linked_stack::pool_allocator<T>;
  template <typename T>
  static Allocator<T> make() {
    return Allocator<T>();
  }
  template <typename T>
  static Allocator<T> make_other() {
    return Allocator<T>();
  }
};
using Kinds =
    ::testing::Types<DefaultKind, TestKind<test_allocator::Propagating>,
                     TestKind<test_allocator::NonPropagating>, PoolKind>;

struct KindNames {
  template <typename K>
  static std::string GetName(int) {
    if constexpr (std::is_same_v<K, DefaultKind>) {
      return "default";
    } else if constexpr (std::is_same_v<K, PoolKind>) {
      return "pool";
    } else if constexpr (std::is_same_v<
                             K, TestKind<test_allocator::Propagating>>) {
      return "propagating";
    } else {
      return "non_propagating";
    }
  }
};

template <typename K>
constexpr bool kTracked =
    !std::is_same_v<K, DefaultKind> && !std::is_same_v<K, PoolKind>;

// An allocator over Base whose max_size() is a limit each copy carries, so
// that stacks of one type may have different limits. Its copies, rebound
// ones too, keep the limit; equality is Base's.
template <typename Base>
class Limited : public Base {
 public:
  template <typename U>
  struct rebind {
    using other =
        Limited<typename std::allocator_traits<Base>::template rebind_alloc<U>>;
  };

  Limited(Base base, std::size_t limit) noexcept
      : Base(std::move(base)), limit_(limit) {}
  template <typename B>
  Limited(const Limited<B>& other) noexcept
      : Base(other.base()), limit_(other.max_size()) {}

  std::size_t max_size() const noexcept { return limit_; }
  const Base& base() const noexcept { return *this; }

  Limited select_on_container_copy_construction() const {
    return Limited(
        std::allocator_traits<Base>::select_on_container_copy_construction(
            base()),
        limit_);
  }

  template <typename B>
  bool operator==(const Limited<B>& other) const noexcept {
    return base() == other.base();
  }
  template <typename B>
  bool operator!=(const Limited<B>& other) const noexcept {
    return !(*this == other);
  }

 private:
  std::size_t limit_;
};

template <typename S>
std::vector<typename S::value_type> top_first(const S& s) {
  return std::vector<typename S::value_type>(s.begin(), s.end());
}

template <typename K>
class StackMembers : public ::testing::Test {
 protected:
  void SetUp() override {
    test_allocator::reset();
    live_before_ = fragile::live;
  }
  void TearDown() override {
    fragile::disarm();
    test_allocator::disarm();
    EXPECT_EQ(fragile::live, live_before_) << "an element leaked or went twice";
    EXPECT_EQ(test_allocator::live_blocks(), 0) << "a node leaked";
  }

  template <typename T>
  using A = typename K::template Allocator<T>;
  template <typename T>
  using S = linked_stack::Stack<T, A<T>>;
  template <typename T>
  using LimitedStack = linked_stack::Stack<T, Limited<A<T>>>;

  template <typename T>
  static LimitedStack<T> limited(std::size_t limit) {
    return LimitedStack<T>(Limited<A<T>>(K::template make<T>(), limit));
  }

 private:
  long live_before_ = 0;
};
TYPED_TEST_SUITE(StackMembers, Kinds, KindNames);

TYPED_TEST(StackMembers, PointerTypesAreTheAllocators) {
  using S = typename TestFixture::template S<int>;
  using Traits = std::allocator_traits<typename TestFixture::template A<int>>;
  static_assert(std::is_same_v<typename S::pointer, typename Traits::pointer>);
  static_assert(std::is_same_v<typename S::const_pointer,
                               typename Traits::const_pointer>);
  static_assert(std::is_same_v<typename S::pointer, int*>);
  static_assert(std::is_same_v<typename S::const_pointer, const int*>);
}

TYPED_TEST(StackMembers, MaxSizeIsTheSmallerOfIntMaxAndTheAllocatorsLimit) {
  using A = typename TestFixture::template A<int>;
  using NodeA = typename std::allocator_traits<A>::template rebind_alloc<
      linked_stack::Node<int>>;
  const typename TestFixture::template S<int> s(
      TypeParam::template make<int>());
  const std::size_t allocator_limit =
      std::allocator_traits<NodeA>::max_size(NodeA(s.get_allocator()));
  EXPECT_EQ(s.max_size(),
            static_cast<int>(std::min<std::size_t>(INT_MAX, allocator_limit)));

  // Stacks of one type, each with its allocator's own limit.
  const auto four = TestFixture::template limited<int>(4);
  const auto seven = TestFixture::template limited<int>(7);
  const auto huge =
      TestFixture::template limited<int>(static_cast<std::size_t>(INT_MAX) + 1);
  EXPECT_EQ(four.max_size(), 4);
  EXPECT_EQ(seven.max_size(), 7);
  EXPECT_EQ(huge.max_size(), INT_MAX);
}

TYPED_TEST(StackMembers, APushBeyondTheAllocatorsLimitThrowsAndChangesNothing) {
  auto s = TestFixture::template limited<int>(3);
  s.push(1);
  s.emplace(2);
  const int three = 3;
  s.push(three);
  const long long blocks = test_allocator::live_blocks();
  EXPECT_THROW(s.push(4), std::length_error);
  EXPECT_THROW(s.push(three), std::length_error);
  EXPECT_THROW(s.emplace(5), std::length_error);
  EXPECT_EQ(test_allocator::live_blocks(),
            blocks);  // refused before allocating
  EXPECT_EQ(top_first(s), (std::vector<int>{3, 2, 1}));
  s.pop();
  s.push(6);
  EXPECT_EQ(top_first(s), (std::vector<int>{6, 2, 1}));
#if defined(__cpp_lib_ranges) && __cpp_lib_ranges >= 201911L
  s.pop();
  EXPECT_THROW(s.push_range(std::vector<int>{7, 8}), std::length_error);
  EXPECT_EQ(top_first(s), (std::vector<int>{2, 1}));
  s.push_range(std::vector<int>{7});
  EXPECT_EQ(top_first(s), (std::vector<int>{7, 2, 1}));
#endif
}

// Copies and moves into an allocator with a lower limit: each refused
// at the limit, with nothing left allocated and the source as it was.
TYPED_TEST(StackMembers, ACopyOrMoveBeyondTheTargetsLimitThrows) {
  using S = typename TestFixture::template LimitedStack<int>;
  S source = TestFixture::template limited<int>(5);
  for (int i = 1; i <= 4; ++i) {
    source.push(i);
  }
  const Limited<typename TestFixture::template A<int>> narrow(
      TypeParam::template make<int>(), 3);
  EXPECT_THROW(static_cast<void>(S(source, narrow)), std::length_error);
  EXPECT_EQ(top_first(source), (std::vector<int>{4, 3, 2, 1}));
  // A stack moved to an unequal allocator moves each element into a new
  // node of the target's.
  const Limited<typename TestFixture::template A<int>> other(
      TypeParam::template make_other<int>(), 3);
  if (!(other == source.get_allocator())) {
    EXPECT_THROW(static_cast<void>(S(std::move(source), other)),
                 std::length_error);
    EXPECT_EQ(source.size(), 4);
  }
}

#if defined(__cpp_constexpr_dynamic_alloc) &&     \
    defined(__cpp_lib_constexpr_dynamic_alloc) && \
    defined(__cpp_lib_is_constant_evaluated)
// max_size() is a constant expression where the allocator's limit is.
static_assert(linked_stack::Stack<int>().max_size() ==
              static_cast<int>(std::min<std::size_t>(
                  INT_MAX,
                  std::allocator_traits<
                      std::allocator<linked_stack::Node<int>>>::max_size({}))));
#endif

TYPED_TEST(StackMembers, InitializerListAssignmentKeepsTheAllocator) {
  using S = typename TestFixture::template S<int>;
  // A member of its own, not a conversion to a temporary stack.
  static_assert(std::is_same_v<
                decltype(static_cast<S& (S::*)(std::initializer_list<int>)>(
                    &S::operator=)),
                S& (S::*)(std::initializer_list<int>)>);
  S s(TypeParam::template make<int>());
  s.push(9);
  const auto before = s.get_allocator();
  s = {1, 2, 3};
  EXPECT_EQ(top_first(s), (std::vector<int>{3, 2, 1}));
  EXPECT_TRUE(s.get_allocator() == before);
  s = {};
  EXPECT_TRUE(s.empty());
  EXPECT_TRUE(s.get_allocator() == before);
  s.push(4);
  EXPECT_EQ(s.top(), 4);
  if constexpr (kTracked<TypeParam>) {
    EXPECT_EQ(s.get_allocator().id(), kId);
    // Every node came from the stack's own allocator.
    EXPECT_EQ(test_allocator::total_allocations(),
              test_allocator::ledger(kId).allocations);
  }
}

// As copy assignment: a failure while the new elements are built leaves the
// old ones, and nothing leaks (checked by the fixture).
TYPED_TEST(StackMembers, InitializerListAssignmentGivesTheStrongGuarantee) {
  using S = typename TestFixture::template S<Fragile>;
  const int copies = 3;
  for (int failing = 1; failing <= copies; ++failing) {
    SCOPED_TRACE("copy " + std::to_string(failing) + " fails");
    S s(TypeParam::template make<Fragile>());
    s.push(Fragile(7));
    s.push(Fragile(8));
    const fragile::Guard guard;
    fragile::fail_nth_copy(failing);
    EXPECT_THROW((s = {Fragile(1), Fragile(2), Fragile(3)}),
                 fragile::CopyFailure);
    EXPECT_EQ(top_first(s), (std::vector<Fragile>{Fragile(8), Fragile(7)}));
  }
  if constexpr (kTracked<TypeParam>) {
    for (long failing = 1; failing <= 2; ++failing) {
      SCOPED_TRACE("allocation " + std::to_string(failing) + " fails");
      S s(TypeParam::template make<Fragile>());
      s.push(Fragile(7));
      test_allocator::fail_nth(failing);
      EXPECT_THROW((s = {Fragile(1), Fragile(2)}), std::bad_alloc);
      test_allocator::disarm();
      EXPECT_EQ(top_first(s), (std::vector<Fragile>{Fragile(7)}));
    }
  }
}

TYPED_TEST(StackMembers, AllocatorExtendedMoveIsNoexceptWhereAlwaysEqual) {
  using A = typename TestFixture::template A<int>;
  using S = typename TestFixture::template S<int>;
  constexpr bool kAlwaysEqual =
      std::allocator_traits<A>::is_always_equal::value;
  static_assert(std::is_nothrow_constructible_v<S, S&&, const A&> ==
                kAlwaysEqual);
  static_assert(std::is_same_v<TypeParam, DefaultKind> == kAlwaysEqual);
  using Equal =
      linked_stack::Stack<int, TestAllocator<int, test_allocator::AlwaysEqual>>;
  static_assert(std::is_nothrow_constructible_v<
                Equal, Equal&&,
                const TestAllocator<int, test_allocator::AlwaysEqual>&>);
}

// A class derived from a stack finds its own namespace's allocate and
// pointer, not the stack allocator's.
TEST(StackDerived, FindsItsNamespacesNamesNotTheAllocators) {
  app::DefaultStack plain;
  app::PoolStack pooled;
  app::StatefulStack stateful;
  EXPECT_EQ(plain.reserved(), 10);
  EXPECT_EQ(pooled.reserved(), 10);
  EXPECT_EQ(stateful.reserved(), 10);
  EXPECT_EQ(plain.top_or_null(), nullptr);
  plain.push(1);
  pooled.push(2);
  stateful.push(3);
  EXPECT_EQ(*plain.top_or_null(), 1);
  EXPECT_EQ(*pooled.top_or_null(), 2);
  EXPECT_EQ(*stateful.top_or_null(), 3);
  static_assert(sizeof(app::DefaultStack) == 3 * sizeof(void*));
}

}  // namespace
