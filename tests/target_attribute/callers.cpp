// SPDX-License-Identifier: BSL-1.0
// Pushes, pops and destroys a default and a pool stack from a function whose
// target attribute, CALLER_TARGET, is narrower than the build's: g++ cannot
// inline the members into it, so it must be free to call them instead.
#include "linked_stack.hpp"
#include "linked_stack_pool.hpp"

#ifndef CALLER_TARGET
#error "define CALLER_TARGET as the caller's target attribute string"
#endif

int drive_default_stack(int value);
int drive_pool_stack(int value);

__attribute__((target(CALLER_TARGET))) int drive_default_stack(int value) {
  linked_stack::Stack<int> stack;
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

__attribute__((target(CALLER_TARGET))) int drive_pool_stack(int value) {
  linked_stack::pool::Stack<int> stack;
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
