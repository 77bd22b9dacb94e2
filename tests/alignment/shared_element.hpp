// SPDX-License-Identifier: BSL-1.0
// The element both translation units of the alignment test share, and the
// functions each defines: one unit includes <cstdint> before the stack's
// header, the other the header first, as two parts of a program may.
#ifndef LINKED_STACK_TESTS_ALIGNMENT_SHARED_ELEMENT_HPP
#define LINKED_STACK_TESTS_ALIGNMENT_SHARED_ELEMENT_HPP

#include <cstdint>

#include "linked_stack.hpp"

// 16 bytes of alignment: beyond the 8 that 32-bit Windows' malloc gives, and
// the alignment whose path once flipped with what a unit included first.
struct alignas(16) Wide {
  int id;
  explicit Wide(int i) : id(i) {}
};

inline bool is_aligned(const Wide& w) {
  return reinterpret_cast<std::uintptr_t>(&w) % alignof(Wide) == 0;
}

// Defined in the unit that includes <cstdint> first: pushes n elements from
// first_id up, and pops n, each with that unit's copy of the inline members.
void push_from_cstdint_first_unit(linked_stack::Stack<Wide>& s, int first_id,
                                  int n);
void pop_from_cstdint_first_unit(linked_stack::Stack<Wide>& s, int n);
// Counts the elements that unit sees misaligned.
int misaligned_in_cstdint_first_unit(const linked_stack::Stack<Wide>& s);

#endif  // LINKED_STACK_TESTS_ALIGNMENT_SHARED_ELEMENT_HPP
