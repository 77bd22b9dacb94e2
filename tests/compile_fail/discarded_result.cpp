// SPDX-License-Identifier: BSL-1.0
// Must not compile under -Werror: the value of the member DISCARDED_MEMBER
// names (top, size or empty; allocate) is discarded, and each is
// [[nodiscard]], called with DISCARDED_ARGUMENTS (none by default) on
// DISCARDED_FROM: const_stack (the default), mutable_stack, for the non-const
// overload of top, or pool_allocator.
#include "linked_stack.hpp"
#include "linked_stack_pool.hpp"

#ifndef DISCARDED_FROM
#define DISCARDED_FROM const_stack
#endif
#ifndef DISCARDED_ARGUMENTS
#define DISCARDED_ARGUMENTS
#endif

void use([[maybe_unused]] linked_stack::Stack<int>& mutable_stack,
         [[maybe_unused]] const linked_stack::Stack<int>& const_stack,
         [[maybe_unused]] linked_stack::pool_allocator<int>& pool_allocator) {
#ifdef LINKED_STACK_CONTROL
  static_cast<void>(DISCARDED_FROM.DISCARDED_MEMBER(DISCARDED_ARGUMENTS));
#else
  DISCARDED_FROM.DISCARDED_MEMBER(DISCARDED_ARGUMENTS);
#endif
}
