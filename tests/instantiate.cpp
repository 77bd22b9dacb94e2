// Explicit instantiation for the element types the program uses, so that every
// member of both templates is compiled (and warned about), including members
// the program never calls.
#include "linked_stack.hpp"

template struct Node<int>;
template struct Node<const char*>;
template class Stack<int>;
template class Stack<const char*>;
