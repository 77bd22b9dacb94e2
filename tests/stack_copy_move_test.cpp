// SPDX-License-Identifier: BSL-1.0
// Copying, assigning, moving and swapping stacks: copies are deep and keep
// the order, moves and swaps hand nodes over without copying elements, and
// self-assignment changes nothing.
#include <gtest/gtest.h>

#include <type_traits>
#include <utility>
#include <vector>

#include "support/stack_test_util.hpp"

namespace {

static_assert(std::is_nothrow_move_constructible_v<Stack<int>>);
static_assert(std::is_nothrow_move_assignable_v<Stack<int>>);
static_assert(std::is_nothrow_swappable_v<Stack<int>>);
static_assert(std::is_nothrow_default_constructible_v<Stack<const char*>>);
// The global names are the library's own templates, not copies of them.
static_assert(std::is_same_v<Stack<int>, linked_stack::Stack<int>>);
static_assert(std::is_same_v<Node<int>, linked_stack::Node<int>>);

template <typename T>
class StackCopyMove : public ElementTest<T> {};
TYPED_TEST_SUITE(StackCopyMove, ElementTypes, ElementNames);

TYPED_TEST(StackCopyMove, CopyIsDeepAndKeepsTheOrder) {
  Stack<TypeParam> source = make_stack<TypeParam>(5);
  Stack<TypeParam> copy(source);
  EXPECT_EQ(copy.size(), 5);
  EXPECT_NE(&copy.top(), &source.top());  // its own nodes

  // Changing the copy leaves the source alone.
  copy.pop();
  copy.push(value<TypeParam>(9));
  copy.top() = value<TypeParam>(8);
  EXPECT_EQ(drain(source), expected_top_first<TypeParam>(5));

  std::vector<TypeParam> expected = expected_top_first<TypeParam>(4);
  expected.insert(expected.begin(), value<TypeParam>(8));
  EXPECT_EQ(drain(copy), expected);
}

TYPED_TEST(StackCopyMove, CopyOfAnEmptyStackIsEmptyAndUsable) {
  const Stack<TypeParam> empty;
  Stack<TypeParam> copy(empty);
  EXPECT_TRUE(copy.empty());
  EXPECT_EQ(copy.size(), 0);
  copy.push(value<TypeParam>(1));
  EXPECT_EQ(copy.top(), value<TypeParam>(1));
}

TYPED_TEST(StackCopyMove, CopyAssignmentReplacesTheContents) {
  const Stack<TypeParam> source = make_stack<TypeParam>(3);
  for (int target_size : {0, 1, 3, 7}) {
    Stack<TypeParam> target;
    for (int i = 0; i < target_size; ++i) {
      target.push(value<TypeParam>(100 + i));
    }
    target = source;
    EXPECT_EQ(target.size(), 3) << "target of " << target_size;
    EXPECT_NE(&target.top(), &source.top());
    EXPECT_EQ(drain(target), expected_top_first<TypeParam>(3))
        << "target of " << target_size;
  }

  Stack<TypeParam> target = make_stack<TypeParam>(4);
  target = Stack<TypeParam>();  // assigning an empty stack empties it
  EXPECT_TRUE(target.empty());
}

TYPED_TEST(StackCopyMove, SelfAssignmentChangesNothing) {
  Stack<TypeParam> s = make_stack<TypeParam>(4);
  const TypeParam* const top = &s.top();
  Stack<TypeParam>& alias = s;  // through an alias, as self-assignment occurs

  s = alias;
  EXPECT_EQ(&s.top(), top);
  s = std::move(alias);
  EXPECT_EQ(&s.top(), top);
  EXPECT_EQ(drain(s), expected_top_first<TypeParam>(4));
}

TYPED_TEST(StackCopyMove, MoveHandsTheNodesOverAndEmptiesTheSource) {
  Stack<TypeParam> source = make_stack<TypeParam>(3);
  const TypeParam* const top = &source.top();

  Stack<TypeParam> moved(std::move(source));
  EXPECT_EQ(&moved.top(), top);  // the same node, no element copied
  EXPECT_EQ(moved.size(), 3);
  EXPECT_TRUE(source.empty());
  EXPECT_EQ(source.size(), 0);

  // The moved-from stack is an ordinary empty stack.
  source.push(value<TypeParam>(7));
  EXPECT_EQ(source.top(), value<TypeParam>(7));

  Stack<TypeParam> assigned = make_stack<TypeParam>(6);
  assigned = std::move(moved);
  EXPECT_EQ(&assigned.top(), top);
  EXPECT_TRUE(moved.empty());
  EXPECT_EQ(drain(assigned), expected_top_first<TypeParam>(3));
}

TYPED_TEST(StackCopyMove, SwapExchangesContentsWithoutTouchingElements) {
  Stack<TypeParam> a = make_stack<TypeParam>(2);
  Stack<TypeParam> b = make_stack<TypeParam>(5);
  const TypeParam* const a_top = &a.top();
  const TypeParam* const b_top = &b.top();

  static_assert(noexcept(a.swap(b)), "the member swap never throws");
  a.swap(b);
  EXPECT_EQ(&a.top(), b_top);
  EXPECT_EQ(&b.top(), a_top);
  EXPECT_EQ(a.size(), 5);
  EXPECT_EQ(b.size(), 2);

  using std::swap;
  swap(a, b);  // the free function, found by argument-dependent lookup
  EXPECT_EQ(&a.top(), a_top);
  EXPECT_EQ(drain(a), expected_top_first<TypeParam>(2));
  EXPECT_EQ(drain(b), expected_top_first<TypeParam>(5));

  Stack<TypeParam> empty;
  Stack<TypeParam> full = make_stack<TypeParam>(1);
  swap(empty, full);
  EXPECT_TRUE(full.empty());
  EXPECT_EQ(empty.top(), value<TypeParam>(0));
}

// Reads the stack top first through its non-const iterators.
template <typename T>
std::vector<T> walked(Stack<T>& s) {
  std::vector<T> out;
  for (T& element : s) {
    out.push_back(element);
  }
  return out;
}

// A copy, a move or a swap hands a stack nodes without pushing them, so the
// stack's scratch pointer no longer follows its top: begin() must start at
// the top itself.
TYPED_TEST(StackCopyMove, NonConstIterationStartsAtTheTopAfterEachHandOver) {
  const std::vector<TypeParam> two = expected_top_first<TypeParam>(2);
  const std::vector<TypeParam> three = expected_top_first<TypeParam>(3);
  const Stack<TypeParam> source = make_stack<TypeParam>(3);

  Stack<TypeParam> copied(source);
  EXPECT_EQ(walked(copied), three);
  Stack<TypeParam> copy_assigned = make_stack<TypeParam>(2);
  copy_assigned = source;
  EXPECT_EQ(walked(copy_assigned), three);

  Stack<TypeParam> moved(std::move(copied));
  EXPECT_EQ(walked(moved), three);
  Stack<TypeParam> move_assigned = make_stack<TypeParam>(2);
  move_assigned = std::move(copy_assigned);
  EXPECT_EQ(walked(move_assigned), three);

  Stack<TypeParam> swapped = make_stack<TypeParam>(2);
  swapped.swap(moved);
  EXPECT_EQ(walked(swapped), three);
  EXPECT_EQ(walked(moved), two);
}

}  // namespace
