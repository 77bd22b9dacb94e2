// SPDX-License-Identifier: BSL-1.0
// Included after the project's headers: they leave none of their shared
// settings defined for the program. Some are defined only from C++20 on
// (ranges, constant evaluation), so C++20 units include this too.
#ifndef LINKED_STACK_TEST_NO_SETTINGS_LEFT_HPP
#define LINKED_STACK_TEST_NO_SETTINGS_LEFT_HPP

#if defined(LINKED_STACK_EXCEPTIONS) || defined(LINKED_STACK_COLD) ||    \
    defined(LINKED_STACK_CONSTEXPR) ||                                   \
    defined(LINKED_STACK_CONSTANT_EVALUATION) ||                         \
    defined(LINKED_STACK_RANGES) || defined(LINKED_STACK_ALIGNED_NEW) || \
    defined(LINKED_STACK_CONFIG_END)
#error "a linked_stack header left one of its settings defined"
#endif

#endif  // LINKED_STACK_TEST_NO_SETTINGS_LEFT_HPP
