// SPDX-License-Identifier: BSL-1.0
// Core behaviour of Stack<T> for every element type in use: the empty stack
// and pop on it, LIFO order in short and large stacks, what top() yields and
// how long its reference lives, push(top()), emplace, top() on an empty
// stack, and the node constructors.
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "support/stack_test_util.hpp"

namespace {

template <typename T>
class StackBasics : public ElementTest<T> {};
TYPED_TEST_SUITE(StackBasics, ElementTypes, ElementNames);

TYPED_TEST(StackBasics, PopOnEmptyIsANoOpThatKeepsTheCountAtZero) {
  Stack<TypeParam> s;
  static_assert(noexcept(s.pop()), "pop() never throws");
  EXPECT_EQ(s.size(), 0);
  EXPECT_TRUE(s.empty());

  s.pop();
  EXPECT_EQ(s.size(), 0);
  EXPECT_TRUE(s.empty());

  s.push(value<TypeParam>(1));
  EXPECT_EQ(s.size(), 1);
  EXPECT_FALSE(s.empty());
  EXPECT_EQ(s.top(), value<TypeParam>(1));

  s.pop();
  s.pop();  // empty again: still a no-op
  EXPECT_EQ(s.size(), 0);
  EXPECT_TRUE(s.empty());
}

// A short stack and a long one. For text, every element compared is the
// pointer pushed: the stack holds pointers, never copies of their texts.
TYPED_TEST(StackBasics, PopsInReverseOrderOfPushes) {
  for (int n : {20, 100001}) {
    SCOPED_TRACE(n);
    Stack<TypeParam> s;
    for (int i = 0; i < n; ++i) {
      s.push(value<TypeParam>(i));
      ASSERT_EQ(s.size(), i + 1);
      ASSERT_EQ(s.top(), value<TypeParam>(i));  // the last push wins
    }
    EXPECT_EQ(drain(s), expected_top_first<TypeParam>(n));
  }
}

TYPED_TEST(StackBasics, TopIsStableAndItsReferenceOutlivesLaterPushes) {
  Stack<TypeParam> s = make_stack<TypeParam>(2);
  const Stack<TypeParam>& view = s;

  const TypeParam& first = s.top();
  const TypeParam& second = s.top();
  EXPECT_EQ(&first, &second);      // the same element, not a copy
  EXPECT_EQ(&view.top(), &first);  // the const member yields it too
  EXPECT_EQ(first, value<TypeParam>(1));
  EXPECT_EQ(s.size(), 2);

  // The reference points into its node, which later pushes do not move.
  for (int i = 2; i < 50; ++i) {
    s.push(value<TypeParam>(i));
  }
  EXPECT_EQ(first, value<TypeParam>(1));
  for (int i = 2; i < 50; ++i) {
    s.pop();
  }
  EXPECT_EQ(&s.top(), &first);
}

TYPED_TEST(StackBasics, TopCanBeAssignedThrough) {
  Stack<TypeParam> s = make_stack<TypeParam>(2);
  s.top() = value<TypeParam>(5);
  EXPECT_EQ(s.top(), value<TypeParam>(5));
  s.pop();
  EXPECT_EQ(s.top(), value<TypeParam>(0));  // only the top was changed
}

TYPED_TEST(StackBasics, PushOfTopPlacesASecondCopyOnTop) {
  Stack<TypeParam> s = make_stack<TypeParam>(2);
  s.push(s.top());
  EXPECT_EQ(s.size(), 3);
  EXPECT_EQ(drain(s),
            (std::vector<TypeParam>{value<TypeParam>(1), value<TypeParam>(1),
                                    value<TypeParam>(0)}));

  Stack<TypeParam> single = make_stack<TypeParam>(1);
  single.push(single.top());
  single.push(single.top());
  EXPECT_EQ(drain(single), std::vector<TypeParam>(3, value<TypeParam>(0)));
}

TYPED_TEST(StackBasics, TopOnEmptyThrowsOutOfRangeNamingTheOperation) {
  Stack<TypeParam> s;
  const Stack<TypeParam>& view = s;
  EXPECT_THROW(static_cast<void>(s.top()), std::out_of_range);
  EXPECT_THROW(static_cast<void>(view.top()), std::out_of_range);
  try {
    static_cast<void>(s.top());
    FAIL() << "top() on an empty stack returned";
  } catch (const std::out_of_range& e) {
    EXPECT_NE(std::string(e.what()).find("top"), std::string::npos) << e.what();
  }

  // Emptied by pops, it throws again, and it stays usable.
  s.push(value<TypeParam>(0));
  s.pop();
  EXPECT_THROW(static_cast<void>(s.top()), std::out_of_range);
  s.push(value<TypeParam>(3));
  EXPECT_EQ(s.top(), value<TypeParam>(3));
}

TYPED_TEST(StackBasics, EmplaceBuildsOnTopAndReturnsTheNewElement) {
  Stack<TypeParam> s = make_stack<TypeParam>(2);
  TypeParam& placed = s.emplace(value<TypeParam>(7));
  EXPECT_EQ(&placed, &s.top());
  EXPECT_EQ(s.size(), 3);

  // From the top element itself: read before the chain changes.
  TypeParam& again = s.emplace(s.top());
  EXPECT_NE(&again, &placed);
  EXPECT_EQ(drain(s),
            (std::vector<TypeParam>{value<TypeParam>(7), value<TypeParam>(7),
                                    value<TypeParam>(1), value<TypeParam>(0)}));
}

// A node built by hand holds no element until one is constructed in it, and
// its destructor neither destroys the element nor releases the node below:
// the stack constructs and destroys elements through its allocator.
struct Census {
  static inline int live = 0;
  Census() { ++live; }
  Census(const Census&) { ++live; }
  ~Census() { --live; }
};

TEST(NodeByHand, LeavesItsElementAndItsSuccessorToWhoeverLinksIt) {
  Census::live = 0;
  const auto below = std::make_unique<Node<Census>>();
  {
    Node<Census> node;
    EXPECT_EQ(Census::live, 0) << "the constructor built an element";
    ::new (static_cast<void*>(std::addressof(node.data))) Census();
    node.next = below.get();
    EXPECT_EQ(Census::live, 1);
  }
  // Census holds nothing, so the element left undestroyed leaks nothing; a
  // destructor that released next would free below twice (its owner's).
  EXPECT_EQ(Census::live, 1) << "the destructor destroyed the element";
}

// Neither copyable nor movable: only emplace can put one on a stack.
struct Pinned {
  Pinned(int n, std::string t) : number(n), text(std::move(t)) {}
  Pinned(const Pinned&) = delete;
  Pinned& operator=(const Pinned&) = delete;
  int number;
  std::string text;
};
static_assert(!std::is_copy_constructible_v<Pinned> &&
              !std::is_move_constructible_v<Pinned>);

TEST(StackOfPinned, EmplaceConstructsAnImmovableElementInPlace) {
  Stack<Pinned> s;
  Pinned& bottom = s.emplace(1, "one");
  Pinned& top = s.emplace(2, std::string(40, 'x'));
  EXPECT_EQ(&top, &s.top());
  EXPECT_EQ(s.top().number, 2);
  EXPECT_EQ(s.top().text, std::string(40, 'x'));
  s.pop();
  EXPECT_EQ(&s.top(), &bottom);  // never moved
  EXPECT_EQ(s.top().text, "one");
}

TEST(StackOfMoveOnly, PushOfAnRvalueMovesItIn) {
  Stack<std::unique_ptr<int>> s;
  auto owned = std::make_unique<int>(42);
  int* const raw = owned.get();
  s.push(std::move(owned));
  EXPECT_EQ(owned, nullptr);
  EXPECT_EQ(s.top().get(), raw);

  Stack<std::unique_ptr<int>> moved(std::move(s));
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(*moved.top(), 42);
  moved.pop();  // releases the node and the int it owns
  EXPECT_TRUE(moved.empty());
}

TEST(StackOfStrings, PushOfAnLvalueCopiesAndLeavesItIntact) {
  Stack<std::string> s;
  const std::string text = "a text long enough to live on the heap";
  std::string kept = text;
  s.push(kept);
  EXPECT_EQ(kept, text);
  EXPECT_EQ(s.top(), text);
  EXPECT_NE(s.top().data(), kept.data());  // a copy, not shared storage
}

}  // namespace
