// SPDX-License-Identifier: BSL-1.0
// Pushes, pops and destroys a default and a pool stack from a function whose
// target attribute, CALLER_TARGET, is narrower than the build's: g++ cannot
// inline the members into it, so it must be free to call them instead.
#include "linked_stack.hpp"
#include "linked_stack_pool.hpp"

#ifndef CALLER_TARGET
#error "define CALLER_TARGET as the caller's target attribute string"
#endif

// The members every caller uses, inlined into the attributed function or
// called from it, as the compiler chooses.
template <typename S>
__attribute__((target(CALLER_TARGET))) int drive(int value) {
  S stack;
  stack.pop();
  stack.push(value);
  stack.push(value + 1);
  const int copy = value + 2;
  stack.push(copy);
  stack.emplace(value + 3);
  stack.pop();
  const int top = stack.top();
  stack.clear();
  stack.push(top);
  return top;
}

template int drive<linked_stack::Stack<int>>(int);
template int drive<linked_stack::pool::Stack<int>>(int);
