// SPDX-License-Identifier: BSL-1.0
// The failures that end a program built without exceptions, one per run:
//   abort_program top    top() of an empty stack
//   abort_program push   a push onto a stack that holds max_size() elements
// Each must write its one-line message to standard error and end in
// std::abort(): reaching the end of main is the failure the test reports.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>

#include "linked_stack.hpp"

namespace {

// Hands out the same block for every node and takes nothing back, so that
// filling a stack to max_size() costs time but no memory. The chain it
// builds is that block linked to itself: such a stack is never destroyed.
template <typename T>
struct OneBlockAllocator {
  using value_type = T;

  OneBlockAllocator() = default;
  template <typename U>
  OneBlockAllocator(const OneBlockAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    static T* const block = std::allocator<T>().allocate(n);
    return block;
  }
  void deallocate(T*, std::size_t) noexcept {}

  friend bool operator==(OneBlockAllocator, OneBlockAllocator) { return true; }
  friend bool operator!=(OneBlockAllocator, OneBlockAllocator) { return false; }
};

void top_of_empty() {
  const linked_stack::Stack<int> s;
  std::printf("top() returned %d\n", s.top());
}

void push_at_max_size() {
  using Stack = linked_stack::Stack<int, OneBlockAllocator<int>>;
  Stack* s = new Stack;  // never deleted: see OneBlockAllocator
  for (int i = 0; i < s->max_size(); ++i) {
    s->push(i);
  }
  std::printf("holding %d elements, max_size() %d\n", s->size(), s->max_size());
  s->push(-1);
  std::printf("pushed past max_size(): size() %d\n", s->size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "top") == 0) {
    top_of_empty();
  } else if (argc == 2 && std::strcmp(argv[1], "push") == 0) {
    push_at_max_size();
  } else {
    std::fprintf(stderr, "usage: abort_program top|push\n");
    return 2;
  }
  std::printf("returned instead of ending the program\n");
  return 1;
}
