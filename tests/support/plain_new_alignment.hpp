// SPDX-License-Identifier: BSL-1.0
// What plain operator new aligns to on this target, whatever the compiler
// assumes: malloc's alignment, from each ABI (on x86, the lower of what the
// compilers and C runtimes give: 8). stack_alloc_test measures it, so that a
// figure here above what the heap gives fails too.
#ifndef LINKED_STACK_TESTS_PLAIN_NEW_ALIGNMENT_HPP
#define LINKED_STACK_TESTS_PLAIN_NEW_ALIGNMENT_HPP

#include <cstddef>

inline constexpr std::size_t kPlainNewAlignment =
#if defined(_WIN64) || defined(__x86_64__) || defined(__aarch64__)
    16;
#elif defined(_WIN32) || defined(__i386__)
    8;
#else
    alignof(std::max_align_t);
#endif

#endif  // LINKED_STACK_TESTS_PLAIN_NEW_ALIGNMENT_HPP
