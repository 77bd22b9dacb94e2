// SPDX-License-Identifier: BSL-1.0
// Must not compile as C++20: a constant expression that pushes onto a stack
// whose destructor never runs, so that the node it allocated is never
// released. Constant evaluation rejects memory it allocated and did not
// free: a leak is caught at compile time.
#include <memory>

#include "linked_stack.hpp"

// Holds a stack it destroys only in the control build: a union member's
// destructor runs only when the union's destructor calls it.
union Holder {
  linked_stack::Stack<int> stack;
  constexpr Holder() : stack() {}
#ifdef LINKED_STACK_CONTROL
  constexpr ~Holder() { std::destroy_at(&stack); }
#else
  constexpr ~Holder() {}
#endif
};

constexpr int pushed_top() {
  Holder holder;
  holder.stack.push(7);
  return holder.stack.top();
}

static_assert(pushed_top() == 7);
