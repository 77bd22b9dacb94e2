// SPDX-License-Identifier: BSL-1.0
// Compiled wherever the build has a 32-bit data model (the Windows target,
// and g++ -m32 natively): the sizes the program assumes there, checked by the
// compiler, so that a change to the node shows as a build failure.
#include <climits>

#include "linked_stack.hpp"

static_assert(sizeof(void*) == 4 && sizeof(const char*) == 4,
              "built only where CMake found 4-byte pointers");
static_assert(sizeof(int) * CHAR_BIT == 32 && INT_MAX == 2147483647,
              "size() counts in a 32-bit int");
// Two 4-byte fields, no padding: the node the demo allocates 200,006 times.
static_assert(sizeof(linked_stack::Node<int>) == 8);
static_assert(sizeof(linked_stack::Node<const char*>) == 8);
// head, temp and count, and no byte for the empty allocator beside them.
static_assert(sizeof(linked_stack::Stack<int>) == 12);
static_assert(sizeof(linked_stack::Stack<const char*>) == 12);
