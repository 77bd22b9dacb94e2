// SPDX-License-Identifier: BSL-1.0
// Stacks as sequences: construction from an initializer list or an iterator
// range (the last element ends on top), traversal from the top without
// popping, and equality, for every element type in use.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <iterator>
#include <list>
#include <new>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "support/stack_test_util.hpp"

namespace {

using linked_stack::Stack;

// The member types as generic code meets them: each must agree with what the
// iterators report through std::iterator_traits and with what the members
// return, as in every standard container. std::list passes the same checks,
// so that they ask nothing a container need not give.
template <typename C>
struct MemberTypesAgree {
  using V = typename C::value_type;
  using It = std::iterator_traits<typename C::iterator>;
  using ConstIt = std::iterator_traits<typename C::const_iterator>;
  static_assert(std::is_same_v<V, typename It::value_type>);
  static_assert(std::is_same_v<V, typename ConstIt::value_type>);
  static_assert(std::is_same_v<typename C::reference, V&>);
  static_assert(std::is_same_v<typename C::reference, typename It::reference>);
  static_assert(std::is_same_v<typename C::const_reference, const V&>);
  static_assert(
      std::is_same_v<typename C::const_reference, typename ConstIt::reference>);
  static_assert(std::is_same_v<typename C::difference_type,
                               typename It::difference_type>);
  static_assert(std::is_same_v<typename C::difference_type,
                               typename ConstIt::difference_type>);
  static_assert(std::is_same_v<decltype(std::declval<const C&>().size()),
                               typename C::size_type>);
  static_assert(std::is_same_v<decltype(std::declval<const C&>().max_size()),
                               typename C::size_type>);
  static_assert(std::is_same_v<decltype(*std::declval<C&>().begin()),
                               typename C::reference>);
  static_assert(std::is_same_v<decltype(*std::declval<const C&>().begin()),
                               typename C::const_reference>);
};
template <typename T>
struct StackTypesAgree : MemberTypesAgree<std::list<T>>,
                         MemberTypesAgree<Stack<T>> {
  static_assert(std::is_same_v<decltype(std::declval<Stack<T>&>().top()),
                               typename Stack<T>::reference>);
  static_assert(std::is_same_v<decltype(std::declval<const Stack<T>&>().top()),
                               typename Stack<T>::const_reference>);
};
template struct StackTypesAgree<int>;
template struct StackTypesAgree<const char*>;
template struct StackTypesAgree<fragile::Fragile>;

static_assert(std::is_same_v<
              std::iterator_traits<Stack<int>::iterator>::reference, int&>);
static_assert(
    std::is_same_v<std::iterator_traits<Stack<int>::const_iterator>::reference,
                   const int&>);
static_assert(std::is_same_v<
              std::iterator_traits<Stack<int>::iterator>::iterator_category,
              std::forward_iterator_tag>);
static_assert(
    std::is_convertible_v<Stack<int>::iterator, Stack<int>::const_iterator>);
static_assert(
    !std::is_convertible_v<Stack<int>::const_iterator, Stack<int>::iterator>);
static_assert(
    std::is_same_v<decltype(std::declval<const Stack<int>&>().begin()),
                   Stack<int>::const_iterator>);
// Two ints are a count and a value to std::vector, but no range here.
static_assert(!std::is_constructible_v<Stack<int>, int, int>);

template <typename T>
class StackRange : public ElementTest<T> {};
TYPED_TEST_SUITE(StackRange, ElementTypes, ElementNames);

TYPED_TEST(StackRange, ListAndRangeConstructionPushInOrderLastOnTop) {
  const TypeParam a = value<TypeParam>(0), b = value<TypeParam>(1),
                  c = value<TypeParam>(2);
  const std::vector<TypeParam> pushed{a, b, c};
  const std::vector<TypeParam> expected{c, b, a};

  const Stack<TypeParam> listed{a, b, c};
  EXPECT_EQ(top_first(listed), expected);
  EXPECT_EQ(listed.top(), c);

  const Stack<TypeParam> ranged(pushed.begin(), pushed.end());
  EXPECT_EQ(top_first(ranged), expected);
  EXPECT_EQ(ranged.size(), 3);

  const Stack<TypeParam> from_array(pushed.data(), pushed.data() + 3);
  EXPECT_EQ(top_first(from_array), expected);

  const Stack<TypeParam> empty_braces{};
  EXPECT_TRUE(empty_braces.empty());
  const Stack<TypeParam> empty_range(pushed.begin(), pushed.begin());
  EXPECT_TRUE(empty_range.empty());
  const Stack<TypeParam> one{a};
  EXPECT_EQ(top_first(one), std::vector<TypeParam>{a});
}

TEST(StackRangeOfInt, ConstructionFromASinglePassInputRange) {
  std::istringstream in("4 8 15 16 23 42");
  const Stack<int> s{std::istream_iterator<int>(in),
                     std::istream_iterator<int>()};
  EXPECT_EQ(top_first(s), (std::vector<int>{42, 23, 16, 15, 8, 4}));
}

TYPED_TEST(StackRange, TraversalRunsTopToBottomWithoutChangingTheStack) {
  Stack<TypeParam> s = make_stack<TypeParam>(6);
  const std::vector<TypeParam> expected = expected_top_first<TypeParam>(6);

  std::vector<TypeParam> seen;
  for (TypeParam& element : s) {
    seen.push_back(element);
  }
  EXPECT_EQ(seen, expected);

  std::vector<TypeParam> seen_const(s.cbegin(), s.cend());
  EXPECT_EQ(seen_const, expected);
  EXPECT_EQ(std::distance(s.begin(), s.end()), s.size());
  EXPECT_EQ(&*s.begin(), &s.top());
  EXPECT_EQ(drain(s), expected);  // nothing was popped or reordered
}

TYPED_TEST(StackRange, IteratorsAreMultiPassAndWriteThrough) {
  Stack<TypeParam> s = make_stack<TypeParam>(3);
  typename Stack<TypeParam>::iterator first = s.begin();
  typename Stack<TypeParam>::iterator copy = first;
  static_assert(noexcept(++first), "advancing follows a link, never throws");
  EXPECT_EQ(*first++, value<TypeParam>(2));  // postfix yields the old place
  EXPECT_EQ(*first, value<TypeParam>(1));
  EXPECT_EQ(*copy, value<TypeParam>(2));  // a copy walks on its own
  EXPECT_EQ(*++copy, value<TypeParam>(1));
  EXPECT_TRUE(copy == first);

  *first = value<TypeParam>(7);  // writes the element below the top
  typename Stack<TypeParam>::const_iterator read = first;  // converts
  EXPECT_EQ(*read, value<TypeParam>(7));
  EXPECT_TRUE(read == first);  // mixed comparison
  EXPECT_FALSE(read != first);
  ++read;
  EXPECT_EQ(*read, value<TypeParam>(0));
  EXPECT_TRUE(++read == s.cend());  // past the bottom
  s.pop();
  EXPECT_EQ(s.top(), value<TypeParam>(7));

  // Value-initialised iterators are past the end, as end() is.
  EXPECT_TRUE(typename Stack<TypeParam>::iterator() == s.end());
  EXPECT_TRUE(Stack<TypeParam>().begin() == Stack<TypeParam>().end());
}

// Default-initialises an It in storage whose bytes are all set, so that an
// iterator that leaves its node uninitialised does not pass by chance.
template <typename It>
bool default_initialised_is_past_the_end(It end) {
  alignas(It) unsigned char storage[sizeof(It)];
  std::memset(storage, 0xA5, sizeof storage);
  const It* const it = ::new (storage) It;  // no (): default-initialisation
  return *it == end;
}

TYPED_TEST(StackRange, DefaultInitialisedIteratorsArePastTheEnd) {
  Stack<TypeParam> s = make_stack<TypeParam>(2);
  const Stack<TypeParam>& view = s;
  EXPECT_TRUE(default_initialised_is_past_the_end(s.end()));
  EXPECT_TRUE(default_initialised_is_past_the_end(view.end()));
  typename Stack<TypeParam>::const_iterator declared;
  EXPECT_TRUE(declared == view.end());
}

// std::string has only an explicit constructor from std::string_view: the
// range constructor must construct each element from *first, not convert it.
TEST(StackRangeOfStrings, RangeConstructionConstructsElementsExplicitly) {
  const std::vector<std::string_view> words{
      "bottom", "middle", "a top long enough to live on the heap"};
  const Stack<std::string> s(words.begin(), words.end());
  EXPECT_EQ(top_first(s),
            (std::vector<std::string>{"a top long enough to live on the heap",
                                      "middle", "bottom"}));
}

TEST(StackRangeOfStrings, ArrowReachesTheElementsMembers) {
  Stack<std::string> s{"bottom", "top"};
  s.begin()->append("!");
  EXPECT_EQ(s.cbegin()->size(), 4u);
  EXPECT_EQ(s.top(), "top!");
}

TYPED_TEST(StackRange, EqualityComparesSizesAndElementsFromTheTop) {
  const Stack<TypeParam> three = make_stack<TypeParam>(3);
  EXPECT_TRUE(three == make_stack<TypeParam>(3));
  EXPECT_FALSE(three != make_stack<TypeParam>(3));
  EXPECT_TRUE(three == three);
  EXPECT_TRUE(Stack<TypeParam>() == Stack<TypeParam>());

  struct Case {
    const char* what;
    Stack<TypeParam> other;
  };
  Stack<TypeParam> changed_bottom = make_stack<TypeParam>(3);
  *std::next(changed_bottom.begin(), 2) = value<TypeParam>(9);
  const Stack<TypeParam> reversed{value<TypeParam>(2), value<TypeParam>(1),
                                  value<TypeParam>(0)};
  Case cases[] = {
      {"empty", Stack<TypeParam>()},
      {"shorter", make_stack<TypeParam>(2)},
      {"longer", make_stack<TypeParam>(4)},
      {"other bottom", changed_bottom},
      {"reversed", reversed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(three == c.other);
    EXPECT_TRUE(three != c.other);
    EXPECT_FALSE(c.other == three);
  }
}

// An element that counts the comparisons made through its ==.
struct Counted {
  int id;
  static int comparisons;
  friend bool operator==(const Counted& a, const Counted& b) {
    ++comparisons;
    return a.id == b.id;
  }
};
int Counted::comparisons = 0;

TEST(StackRangeOfCounted, EqualityComparesNoElementWhenTheSizesDiffer) {
  // Equal from the top down as far as the shorter one goes.
  const Stack<Counted> three{{0}, {1}, {2}};
  const Stack<Counted> two{{1}, {2}};
  struct Case {
    const char* what;
    const Stack<Counted>& a;
    const Stack<Counted>& b;
    bool equal;
    int comparisons;
  };
  const Stack<Counted> three_again{{0}, {1}, {2}};
  const Stack<Counted> empty;
  const Case cases[] = {
      {"longer left", three, two, false, 0},
      {"longer right", two, three, false, 0},
      {"empty left", empty, two, false, 0},
      {"equal sizes and elements", three, three_again, true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Counted::comparisons = 0;
    EXPECT_EQ(c.a == c.b, c.equal);
    EXPECT_EQ(Counted::comparisons, c.comparisons);
    Counted::comparisons = 0;
    EXPECT_EQ(c.a != c.b, !c.equal);
    EXPECT_EQ(Counted::comparisons, c.comparisons);
  }
}

}  // namespace
