// SPDX-License-Identifier: BSL-1.0
// Must not compile under -Werror: the value of the member DISCARDED_MEMBER
// names (top, size or empty) is discarded, and each is [[nodiscard]], called
// on DISCARDED_FROM: const_stack (the default) or mutable_stack, for the
// non-const overload of top.
#include "linked_stack.hpp"

#ifndef DISCARDED_FROM
#define DISCARDED_FROM const_stack
#endif

void use([[maybe_unused]] linked_stack::Stack<int>& mutable_stack,
         [[maybe_unused]] const linked_stack::Stack<int>& const_stack) {
#ifdef LINKED_STACK_CONTROL
  static_cast<void>(DISCARDED_FROM.DISCARDED_MEMBER());
#else
  DISCARDED_FROM.DISCARDED_MEMBER();
#endif
}
