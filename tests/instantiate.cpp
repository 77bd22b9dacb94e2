// SPDX-License-Identifier: BSL-1.0
// Explicit instantiation for the element types the program uses, over the
// default allocator and a polymorphic one, so that every member of both
// templates is compiled (and warned about), including members the program
// never calls: the class members, both iterators, the member templates for
// the argument forms callers use, and the free operators.
#include <vector>

#include "linked_stack.hpp"
#include "linked_stack_pmr.hpp"
#include "support/no_settings_left.hpp"

// Members that exist only where the standard library has ranges.
#if defined(__cpp_lib_ranges) && __cpp_lib_ranges >= 201911L
#define LINKED_STACK_INSTANTIATE_RANGES(T, A)                                \
  template void linked_stack::Stack<T, A>::push_range(std::vector<T>&);      \
  template linked_stack::Stack<T, A>::Stack(std::counted_iterator<const T*>, \
                                            const std::default_sentinel_t&,  \
                                            const A&)
#else
#define LINKED_STACK_INSTANTIATE_RANGES(T, A) \
  static_assert(true, "no ranges in this standard library")
#endif

#define LINKED_STACK_INSTANTIATE(T, A)                                      \
  template class linked_stack::Stack<T, A>;                                 \
  template class linked_stack::Stack<T, A>::Iterator<false>;                \
  template class linked_stack::Stack<T, A>::Iterator<true>;                 \
  template linked_stack::Stack<T, A>::Iterator<true>::Iterator(             \
      const Iterator<false>&);                                              \
  template linked_stack::Stack<T, A>::Stack(const T*, const T*, const A&);  \
  template linked_stack::Stack<T, A>::Stack(std::vector<T>::const_iterator, \
                                            std::vector<T>::const_iterator, \
                                            const A&);                      \
  template T& linked_stack::Stack<T, A>::emplace(const T&);                 \
  template T& linked_stack::Stack<T, A>::emplace(T&&);                      \
  template bool linked_stack::operator==(const Stack<T, A>&,                \
                                         const Stack<T, A>&);               \
  template bool linked_stack::operator!=(const Stack<T, A>&,                \
                                         const Stack<T, A>&);               \
  LINKED_STACK_INSTANTIATE_RANGES(T, A)

#define LINKED_STACK_INSTANTIATE_NODE(T) template struct linked_stack::Node<T>

// An alias, so that the macro's const T& reads as a reference to a pointer.
using Text = const char*;

LINKED_STACK_INSTANTIATE_NODE(int);
LINKED_STACK_INSTANTIATE_NODE(Text);
LINKED_STACK_INSTANTIATE(int, std::allocator<int>);
LINKED_STACK_INSTANTIATE(Text, std::allocator<Text>);
LINKED_STACK_INSTANTIATE(int, std::pmr::polymorphic_allocator<int>);
LINKED_STACK_INSTANTIATE(Text, std::pmr::polymorphic_allocator<Text>);

// The allocator costs no space when it is empty: head, temp and an int
// count, three pointers' worth at 64 bits (padded) and at 32.
static_assert(sizeof(linked_stack::Stack<int>) == 3 * sizeof(void*));
static_assert(sizeof(linked_stack::Stack<Text>) == 3 * sizeof(void*));
