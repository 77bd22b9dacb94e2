// SPDX-License-Identifier: BSL-1.0
// Drives each member that g++ may leave as a call (emplace, both pushes,
// pop, clear, the destructor) in a loop, on a stack held either as a local
// or only through a pointer that has escaped to another translation unit's
// view, so that the compiler must keep its fields in memory.
//
// usage: loop local|escaped|none   ("none" runs nothing: the baseline)
#include <cstring>

#include "linked_stack.hpp"

namespace {

constexpr int kRounds = 20000;

// Whoever called this may have kept the pointer: every later call is then
// assumed to read or write the stack through it.
Stack<int>* volatile escaped = nullptr;

[[gnu::noinline]] void publish(Stack<int>* stack) { escaped = stack; }

// Keeps a result alive without taking the stack's address.
[[gnu::noinline]] int observe(int size) { return size; }

int drive(Stack<int>& stack) {
  int total = 0;
  for (int i = 0; i < kRounds; ++i) {
    stack.push(i);  // push(T&&)
  }
  for (int i = 0; i < kRounds; ++i) {
    const int value = i;
    stack.push(value);  // push(const T&)
  }
  for (int i = 0; i < kRounds; ++i) {
    total += stack.emplace(i);
  }
  while (!stack.empty()) {
    total += stack.top();
    stack.pop();
  }
  for (int i = 0; i < kRounds; ++i) {
    stack.push(i);
  }
  stack.clear();
  total += observe(stack.size());
  for (int i = 0; i < kRounds; ++i) {
    stack.push(i);  // left for the destructor
  }
  return total;
}

int run_local() {
  Stack<int> stack;
  return drive(stack);
}

int run_escaped() {
  Stack<int> stack;
  publish(&stack);
  return drive(*escaped);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    return 2;
  }
  if (std::strcmp(argv[1], "local") == 0) {
    return run_local() & 1;
  }
  if (std::strcmp(argv[1], "escaped") == 0) {
    return run_escaped() & 1;
  }
  return 0;
}
