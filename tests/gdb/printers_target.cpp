// SPDX-License-Identifier: BSL-1.0
// The program the debugger-view tests run under gdb and lldb: it stops in
// inspect() with stacks of each kind and iterators of each kind live in
// main's frame.
#include <cstddef>
#include <iterator>
#include <memory>

#include "linked_stack.hpp"

using linked_stack::Stack;

// A minimal allocator: a stack that takes it must show exactly as one with
// the default allocator. It holds a value, so that the stack's allocator base
// class is not empty and shows among its raw fields, where a walk that took
// the fields by position would read it for head.
template <typename T>
struct PlainAllocator {
  using value_type = T;

  PlainAllocator() = default;
  template <typename U>
  PlainAllocator(const PlainAllocator<U>& other) noexcept : tag(other.tag) {}

  T* allocate(std::size_t n) { return std::allocator<T>{}.allocate(n); }
  void deallocate(T* p, std::size_t n) noexcept {
    std::allocator<T>{}.deallocate(p, n);
  }

  friend bool operator==(const PlainAllocator& a, const PlainAllocator& b) {
    return a.tag == b.tag;
  }
  friend bool operator!=(const PlainAllocator& a, const PlainAllocator& b) {
    return !(a == b);
  }

  int tag = 7;
};

// An element of class type: its members show as the element's.
struct Point {
  int x;
  int y;
};

// Called once everything is in place; the tests break here and look one
// frame up. Built without optimisation, so the call stays.
void inspect() {}

int main() {
  Stack<int> ints{1, 2, 3};  // the global name: still linked_stack::Stack
  linked_stack::Stack<const char*> texts{"bob", "Alice"};
  linked_stack::Stack<int> none;
  linked_stack::Stack<int, PlainAllocator<int>> custom{1, 2, 3};
  linked_stack::Stack<Point> points{{1, 2}, {3, 4}};
  [[maybe_unused]] Stack<int>::iterator top = ints.begin();
  [[maybe_unused]] Stack<int>::const_iterator second = std::next(ints.cbegin());
  [[maybe_unused]] auto text_top = texts.cbegin();
  [[maybe_unused]] Stack<int>::iterator past = ints.end();
  [[maybe_unused]] auto custom_top = custom.cbegin();
  [[maybe_unused]] auto point_top = points.begin();
  inspect();
  return 0;
}
