// SPDX-License-Identifier: BSL-1.0
// <windows.h> without the rarely used parts and without the min and max
// macros, which would break std::min, std::max and numeric_limits<>::max().
#ifndef LINKED_STACK_TESTS_WINDOWS_HPP
#define LINKED_STACK_TESTS_WINDOWS_HPP

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#endif  // LINKED_STACK_TESTS_WINDOWS_HPP
