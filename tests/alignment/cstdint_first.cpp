// SPDX-License-Identifier: BSL-1.0
// This unit includes <cstdint> before the stack's header: on 32-bit mingw-w64
// that once made alignof(std::max_align_t) 16 here and 8 in other units, so
// that the two compiled different allocation paths for the same stack.
#include <cstdint>
// The header, after <cstdint>; nothing else comes before it.
#include "linked_stack.hpp"
#include "shared_element.hpp"

void push_from_cstdint_first_unit(linked_stack::Stack<Wide>& s, int first_id,
                                  int n) {
  for (int i = 0; i < n; ++i) {
    s.emplace(first_id + i);
  }
}

void pop_from_cstdint_first_unit(linked_stack::Stack<Wide>& s, int n) {
  for (int i = 0; i < n; ++i) {
    s.pop();
  }
}

int misaligned_in_cstdint_first_unit(const linked_stack::Stack<Wide>& s) {
  int misaligned = 0;
  for (const Wide& w : s) {
    misaligned += is_aligned(w) ? 0 : 1;
  }
  return misaligned;
}
