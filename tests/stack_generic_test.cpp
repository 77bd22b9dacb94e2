// SPDX-License-Identifier: BSL-1.0
// What generic code does with any standard container: take an element's
// address whatever its unary & does, deduce the element type from an
// iterator pair, hold a stack of its own type (a recursive element), and,
// from C++20, build from an iterator and a sentinel or push a whole range.
#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <list>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "linked_stack.hpp"
#include "support/id_allocator.hpp"
#include "support/stack_test_util.hpp"

#if defined(__cpp_lib_ranges) && __cpp_lib_ranges >= 201911L
#include <ranges>
#endif

namespace {

using linked_stack::Stack;

// Unary & overloaded to lie, and deleted: the stack must take addresses with
// std::addressof, or these do not compile.
struct LyingAddress {
  int value;
  const LyingAddress* operator&() const { return nullptr; }
};
struct NoAddress {
  int value;
  void operator&() const = delete;
};

template <typename T>
class StackOfOddAddress : public ::testing::Test {};
using OddAddressTypes = ::testing::Types<LyingAddress, NoAddress>;
struct OddAddressNames {
  template <typename T>
  static std::string GetName(int) {
    return std::is_same_v<T, LyingAddress> ? "LyingAddress" : "NoAddress";
  }
};
TYPED_TEST_SUITE(StackOfOddAddress, OddAddressTypes, OddAddressNames);

TYPED_TEST(StackOfOddAddress, ArrowAndTraversalReachTheRealElement) {
  Stack<TypeParam> s{TypeParam{1}, TypeParam{2}};
  const Stack<TypeParam>& view = s;
  EXPECT_EQ(s.begin().operator->(), std::addressof(s.top()));
  EXPECT_EQ(view.cbegin().operator->(), std::addressof(view.top()));
  EXPECT_EQ(s.begin()->value, 2);
  EXPECT_EQ(std::next(view.begin())->value, 1);

  Stack<TypeParam> copy(s);  // copying and comparing take no address either
  EXPECT_EQ(copy.top().value, 2);
  EXPECT_EQ(std::next(copy.begin())->value, 1);
}

// A catch-all unary & in the element's namespace, which argument-dependent
// lookup also finds for &s where s is a Stack<hostile::Element>.
namespace hostile {
struct Element {
  int value;
};
template <typename U>
void operator&(U&&) = delete;
}  // namespace hostile

TEST(StackOfOddAddress, AssignmentsTakeNoAddressThroughTheElementsNamespace) {
  Stack<hostile::Element> source{hostile::Element{1}, hostile::Element{2}};
  Stack<hostile::Element> target;
  target = source;
  EXPECT_EQ(target.top().value, 2);
  Stack<hostile::Element>& alias = target;
  target = alias;  // self-assignment: compares addresses
  target = std::move(source);
  EXPECT_EQ(target.size(), 2);
  EXPECT_TRUE(source.empty());
}

// Propagates on copy assignment, so that the target takes the source's
// allocator: read from the copy, since the source may live in an element the
// assignment releases.
template <typename T>
using PropagatingAllocator =
    test_allocator::IdAllocator<T, test_allocator::PropagatesOnCopyOnly>;

struct PropagatingTree {
  int label = 0;
  Stack<PropagatingTree, PropagatingAllocator<PropagatingTree>> children;
};

// The sanitizer presets see a read of the released source; every build sees
// the contents.
TEST(StackOfItsOwnType, CopyAssignmentFromInsideAnElementOfTheTarget) {
  PropagatingTree tree;
  tree.children.emplace().label = 1;
  tree.children.top().children.emplace().label = 2;
  tree.children.top().children.emplace().label = 3;
  tree.children = tree.children.top().children;  // released by the copy
  ASSERT_EQ(tree.children.size(), 2);
  EXPECT_EQ(tree.children.top().label, 3);
  EXPECT_EQ(std::next(tree.children.begin())->label, 2);
}

TEST(StackDeduction, AnIteratorPairDeducesTheValueType) {
  const std::vector<int> v{1, 2, 3};
  Stack from_pair(v.begin(), v.end());
  static_assert(std::is_same_v<decltype(from_pair), Stack<int>>);
  EXPECT_EQ(top_first(from_pair), (std::vector<int>{3, 2, 1}));

  const char* const texts[] = {"bob", "Alice"};
  Stack from_pointers(std::begin(texts), std::end(texts));
  static_assert(std::is_same_v<decltype(from_pointers), Stack<const char*>>);
  EXPECT_STREQ(from_pointers.top(), "Alice");

  std::istringstream in("4 8");
  Stack from_input(std::istream_iterator<int>(in),
                   std::istream_iterator<int>{});
  static_assert(std::is_same_v<decltype(from_input), Stack<int>>);
  EXPECT_EQ(top_first(from_input), (std::vector<int>{8, 4}));
}

TEST(StackDeduction, TheAllocatorArgumentIsDeducedToo) {
  const std::vector<int> v{1, 2};
  Stack with_allocator(v.begin(), v.end(), std::allocator<int>());
  static_assert(std::is_same_v<decltype(with_allocator), Stack<int>>);
  Stack listed({1, 2, 3}, std::allocator<int>());
  static_assert(std::is_same_v<decltype(listed), Stack<int>>);
  EXPECT_EQ(listed.top(), 3);
  Stack copied(listed, std::allocator<int>());  // deduced from the stack
  static_assert(std::is_same_v<decltype(copied), Stack<int>>);
  EXPECT_EQ(copied, listed);
}

TEST(StackDeduction, BracesPreferTheListConstructor) {
  // The documented pitfall: braces around two iterators make a stack of two
  // iterators, as with the standard containers.
  const std::vector<int> v{1, 2, 3};
  Stack braced{v.begin(), v.end()};
  static_assert(std::is_same_v<decltype(braced),
                               Stack<std::vector<int>::const_iterator>>);
  EXPECT_EQ(braced.size(), 2);
  EXPECT_TRUE(braced.top() == v.end());
}

// A node-based container may hold its own type: the element is incomplete
// where Stack<Tree> is named.
struct Tree {
  int label = 0;
  Stack<Tree> children;
};

// A tree three levels deep, children pushed in label order.
Tree make_tree() {
  Tree root{1, {}};
  for (int i = 0; i < 3; ++i) {
    Tree child{10 + i, {}};
    child.children.push(Tree{100 + i, {}});
    root.children.push(std::move(child));
  }
  return root;
}

std::vector<int> labels_depth_first(const Tree& t) {
  std::vector<int> out{t.label};
  for (const Tree& child : t.children) {
    const std::vector<int> below = labels_depth_first(child);
    out.insert(out.end(), below.begin(), below.end());
  }
  return out;
}

TEST(StackOfItsOwnType, ARecursiveElementCopiesMovesAndDestroys) {
  const std::vector<int> expected{1, 12, 102, 11, 101, 10, 100};
  Tree original = make_tree();
  EXPECT_EQ(labels_depth_first(original), expected);

  Tree copy = original;  // deep: every level copied
  copy.children.top().children.top().label = -1;
  EXPECT_EQ(labels_depth_first(original), expected);

  const Tree* const first_child = &original.children.top();
  Tree moved = std::move(original);  // the nodes are handed over
  EXPECT_EQ(&moved.children.top(), first_child);
  EXPECT_TRUE(original.children.empty());
  EXPECT_EQ(labels_depth_first(moved), expected);

  moved.children.pop();  // releases a child and its own stack
  EXPECT_EQ(labels_depth_first(moved), (std::vector<int>{1, 11, 101, 10, 100}));
}

#if defined(__cpp_lib_ranges) && __cpp_lib_ranges >= 201911L

TEST(StackRanges, AnIteratorAndASentinelOfAnotherType) {
  const int values[] = {4, 8, 15, 16};
  Stack<int> counted(std::counted_iterator(values, 3), std::default_sentinel);
  EXPECT_EQ(top_first(counted), (std::vector<int>{15, 8, 4}));

  Stack deduced(std::counted_iterator(values, 2), std::default_sentinel);
  static_assert(std::is_same_v<decltype(deduced), Stack<int>>);
  EXPECT_EQ(top_first(deduced), (std::vector<int>{8, 4}));
}

// A C++20 input iterator that is its own sentinel but no C++17 iterator (its
// postfix ++ returns void): only the sentinel constructor can take it.
struct Counter {
  using value_type = int;
  using difference_type = std::ptrdiff_t;
  int i = 0;
  int operator*() const { return i; }
  Counter& operator++() {
    ++i;
    return *this;
  }
  void operator++(int) { ++i; }
  bool operator==(const Counter&) const = default;
};
static_assert(std::input_iterator<Counter>);

TEST(StackRanges, ACxx20IteratorThatIsItsOwnSentinel) {
  Stack<int> s(Counter{0}, Counter{3});
  EXPECT_EQ(top_first(s), (std::vector<int>{2, 1, 0}));
  Stack deduced(Counter{1}, Counter{3});
  static_assert(std::is_same_v<decltype(deduced), Stack<int>>);
  EXPECT_EQ(top_first(deduced), (std::vector<int>{2, 1}));
}

// A C++20 input iterator that cannot be copied, with a sentinel of its own:
// the stack moves it along.
struct MoveOnlyCounter {
  using value_type = int;
  using difference_type = std::ptrdiff_t;
  int i = 0;
  explicit MoveOnlyCounter(int from) : i(from) {}
  MoveOnlyCounter(MoveOnlyCounter&&) = default;
  MoveOnlyCounter& operator=(MoveOnlyCounter&&) = default;
  MoveOnlyCounter(const MoveOnlyCounter&) = delete;
  MoveOnlyCounter& operator=(const MoveOnlyCounter&) = delete;
  ~MoveOnlyCounter() = default;
  int operator*() const { return i; }
  MoveOnlyCounter& operator++() {
    ++i;
    return *this;
  }
  void operator++(int) { ++i; }
};
struct CounterEnd {
  int at = 0;
  friend bool operator==(const MoveOnlyCounter& it, const CounterEnd& end) {
    return it.i == end.at;
  }
};
static_assert(std::input_iterator<MoveOnlyCounter> &&
              !std::copyable<MoveOnlyCounter> &&
              std::sentinel_for<CounterEnd, MoveOnlyCounter>);

TEST(StackRanges, AMoveOnlyIteratorAndItsSentinel) {
  Stack<int> s(MoveOnlyCounter(1), CounterEnd{4});
  EXPECT_EQ(top_first(s), (std::vector<int>{3, 2, 1}));
}

// Whether push_range takes a V: an input range whose elements convert to
// the stack's, as the standard containers' push_range asks.
template <typename S, typename V>
constexpr bool pushes_range = requires(S& s, V& v) {
  s.push_range(v);
};
static_assert(pushes_range<Stack<long>, std::vector<int>>);
static_assert(pushes_range<Stack<std::string>, const char* [2]>);
static_assert(!pushes_range<Stack<int>, std::vector<std::string>>);
static_assert(!pushes_range<Stack<int>, int>);
// Something with a begin() but no end() is no range.
struct BeginOnly {
  int* begin() { return nullptr; }
};
static_assert(!pushes_range<Stack<int>, BeginOnly>);

TEST(StackRanges, PushRangePushesInOrderSoTheLastEndsOnTop) {
  Stack<std::string> s{"bottom"};
  s.push_range(std::vector<std::string>{"a", "b"});
  s.push_range(std::list<std::string>{"c"});
  s.push_range(std::vector<std::string>{});
  const char* const texts[] = {"d", "e"};
  s.push_range(texts);  // converted element by element
  EXPECT_EQ(top_first(s),
            (std::vector<std::string>{"e", "d", "c", "b", "a", "bottom"}));
  EXPECT_EQ(s.size(), 6);
}

// Its copy throws for one value: a push_range through it fails part way.
struct ThrowsOnCopyOfThree {
  int value;
  explicit ThrowsOnCopyOfThree(int v) : value(v) {}
  ThrowsOnCopyOfThree(const ThrowsOnCopyOfThree& other) : value(other.value) {
    if (value == 3) {
      throw std::runtime_error("copy of three");
    }
  }
};

TEST(StackRanges, AFailedPushRangeLeavesTheStackAsItWas) {
  Stack<ThrowsOnCopyOfThree> s;
  s.emplace(0);
  const ThrowsOnCopyOfThree* const top = &s.top();
  std::vector<ThrowsOnCopyOfThree> range;
  for (int v : {1, 2, 3, 4}) {
    range.emplace_back(v);
  }
  EXPECT_THROW(s.push_range(range), std::runtime_error);
  EXPECT_EQ(s.size(), 1);
  EXPECT_EQ(&s.top(), top);
  EXPECT_EQ(std::next(s.begin()), s.end());
}

// A stack pushing its own elements: they are read while the new chain is
// built beside the old one, so that the old contents are pushed, in order,
// once. Strings on the heap, so that a sanitizer sees any read of a node the
// push released or moved from.
TEST(StackRanges, PushRangeOfItselfPushesACopyOfTheOldContents) {
  const std::string long_text(40, 'x');
  Stack<std::string> s{"bottom", long_text, "top"};
  s.push_range(s);
  EXPECT_EQ(top_first(s),
            (std::vector<std::string>{"bottom", long_text, "top", "top",
                                      long_text, "bottom"}));
  EXPECT_EQ(s.size(), 6);
  Stack<std::string> empty;
  empty.push_range(empty);
  EXPECT_TRUE(empty.empty());
}

// clang 14 cannot compile libstdc++ 12's range adaptors (a failed lookup of
// ranges::__begin in the library's own headers).
#if defined(__clang__) && __clang_major__ < 15 && defined(__GLIBCXX__)
#define LINKED_STACK_TEST_NO_VIEWS 1
#endif

TEST(StackRanges, ViewsWithSentinelsBuildAndPush) {
#ifdef LINKED_STACK_TEST_NO_VIEWS
  GTEST_SKIP() << "clang " << __clang_major__
               << " cannot compile this standard library's range adaptors";
#else
  auto first_three = std::views::iota(0) | std::views::take(3);
  Stack from_view(first_three.begin(), first_three.end());
  EXPECT_EQ(top_first(from_view), (std::vector<int>{2, 1, 0}));

  std::istringstream in("4 8 15");
  Stack<int> s{1};
  s.push_range(std::views::istream<int>(in));
  EXPECT_EQ(top_first(s), (std::vector<int>{15, 8, 4, 1}));
#endif
}

#if defined(__cpp_lib_containers_ranges)
// Compiled only where the standard library declares std::from_range_t.
TEST(StackRanges, FromRangeConstruction) {
  const std::vector<int> v{1, 2, 3};
  Stack<int> s(std::from_range, v);
  EXPECT_EQ(top_first(s), (std::vector<int>{3, 2, 1}));
  Stack deduced(std::from_range, v);
  static_assert(std::is_same_v<decltype(deduced), Stack<int>>);
}
#endif

#endif  // __cpp_lib_ranges

}  // namespace
