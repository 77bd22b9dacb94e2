// SPDX-License-Identifier: BSL-1.0
// Core behaviour of Stack<T> for every element type in use: the empty stack
// and pop on it, LIFO order in short and large stacks, what top() yields and
// how long its reference lives, push(top()), emplace, top() on an empty
// stack, and the node constructors.
#include <gtest/gtest.h>

#include <memory>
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

// Node's constructors, called directly: the stack's own copies always link
// a new node above null, which would hide a constructor that drops `below`.
template <typename T>
class NodeLinks : public ElementTest<T> {};
TYPED_TEST_SUITE(NodeLinks, ElementTypes, ElementNames);

TYPED_TEST(NodeLinks, EveryConstructorHoldsTheValueAndLinksTheNodeBelow) {
  const TypeParam bottom_value = value<TypeParam>(0);
  const TypeParam copied_value = value<TypeParam>(1);
  TypeParam moved_value = value<TypeParam>(2);

  Node<TypeParam> bottom(bottom_value, nullptr);
  Node<TypeParam> copied(copied_value, &bottom);  // from a const lvalue
  Node<TypeParam> moved(std::move(moved_value), &copied);
  Node<TypeParam> in_place(std::in_place, &moved, value<TypeParam>(3));

  EXPECT_EQ(bottom.next, nullptr);
  EXPECT_EQ(copied.next, &bottom);
  EXPECT_EQ(moved.next, &copied);
  EXPECT_EQ(in_place.next, &moved);
  EXPECT_EQ(bottom.data, value<TypeParam>(0));
  EXPECT_EQ(copied.data, value<TypeParam>(1));
  EXPECT_EQ(moved.data, value<TypeParam>(2));
  EXPECT_EQ(in_place.data, value<TypeParam>(3));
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
