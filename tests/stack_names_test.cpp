// SPDX-License-Identifier: BSL-1.0
// The header declares nothing in the global namespace unless asked to
// (LINKED_STACK_GLOBAL_NAMES), so a program may have global Node and Stack
// templates of its own. This file would not compile if the header still
// declared them there.
#include "linked_stack.hpp"

#include <gtest/gtest.h>

#include <string>

template <typename T>
struct Node {
  T label;
};

template <typename T>
class Stack {
 public:
  T first_label() const { return nodes.top().label; }
  void add(T label) { nodes.push(Node<T>{label}); }

 private:
  linked_stack::Stack<Node<T>> nodes;  // the library's, holding ours
};

namespace {

TEST(StackNames, TheProgramsOwnGlobalNodeAndStackCoexistWithTheLibrarys) {
  Stack<std::string> own;
  own.add("bob");
  own.add("Alice");
  EXPECT_EQ(own.first_label(), "Alice");

  linked_stack::Stack<int> library{1, 2};
  EXPECT_EQ(library.top(), 2);
  static_assert(sizeof(::Node<int>) == sizeof(int));  // ours, not the chain's
}

}  // namespace
