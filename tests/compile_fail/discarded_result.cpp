// SPDX-License-Identifier: BSL-1.0
// Must not compile under -Werror: the value of the member DISCARDED_MEMBER
// names (top, size or empty) is discarded, and each is [[nodiscard]].
#include "linked_stack.hpp"

void use(const linked_stack::Stack<int>& s) {
#ifdef LINKED_STACK_CONTROL
  static_cast<void>(s.DISCARDED_MEMBER());
#else
  s.DISCARDED_MEMBER();
#endif
}
