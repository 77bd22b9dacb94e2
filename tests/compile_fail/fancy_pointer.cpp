// SPDX-License-Identifier: BSL-1.0
// Must not compile: nodes link to each other by Node<T>*, so an allocator
// whose pointer is a class type is rejected, with a message that says so.
#include <cstddef>

#include "linked_stack.hpp"

template <typename T>
struct FancyPointer {
  T* raw;
};

template <typename T>
struct Allocator {
  using value_type = T;
#ifdef LINKED_STACK_CONTROL
  using pointer = T*;
#else
  using pointer = FancyPointer<T>;
#endif
  Allocator() = default;
  template <typename U>
  Allocator(const Allocator<U>&) {}
  pointer allocate(std::size_t n);
  void deallocate(pointer p, std::size_t n);
  friend bool operator==(const Allocator&, const Allocator&) { return true; }
  friend bool operator!=(const Allocator&, const Allocator&) { return false; }
};

int size_of(const linked_stack::Stack<int, Allocator<int>>& s) {
  return s.size();
}
