// SPDX-License-Identifier: BSL-1.0
// Must not compile: a const_iterator does not convert to an iterator, which
// would give write access to a const stack's elements.
#include "linked_stack.hpp"

void use(const linked_stack::Stack<int>& s, linked_stack::Stack<int>& m) {
#ifdef LINKED_STACK_CONTROL
  linked_stack::Stack<int>::const_iterator it = m.begin();
  static_cast<void>(s);
#else
  linked_stack::Stack<int>::iterator it = s.begin();
  static_cast<void>(m);
#endif
  static_cast<void>(it);
}
