// Explicit instantiation for the element types the program uses, so that every
// member of both templates is compiled (and warned about), including members
// the program never calls: the class members, both iterators, the member
// templates for the argument forms callers use, and the free operators.
#include <vector>

#include "linked_stack.hpp"

#define LINKED_STACK_INSTANTIATE(T)                                         \
  template struct linked_stack::Node<T>;                                    \
  template linked_stack::Node<T>::Node(std::in_place_t, Node*, const T&);   \
  template linked_stack::Node<T>::Node(std::in_place_t, Node*, T&&);        \
  template class linked_stack::Stack<T>;                                    \
  template class linked_stack::Stack<T>::Iterator<false>;                   \
  template class linked_stack::Stack<T>::Iterator<true>;                    \
  template linked_stack::Stack<T>::Iterator<true>::Iterator(                \
      const Iterator<false>&);                                              \
  template linked_stack::Stack<T>::Stack(const T*, const T*);               \
  template linked_stack::Stack<T>::Stack(std::vector<T>::const_iterator,    \
                                         std::vector<T>::const_iterator);   \
  template T& linked_stack::Stack<T>::emplace(const T&);                    \
  template T& linked_stack::Stack<T>::emplace(T&&);                         \
  template bool linked_stack::operator==(const Stack<T>&, const Stack<T>&); \
  template bool linked_stack::operator!=(const Stack<T>&, const Stack<T>&)

// An alias, so that the macro's const T& reads as a reference to a pointer.
using Text = const char*;

LINKED_STACK_INSTANTIATE(int);
LINKED_STACK_INSTANTIATE(Text);
