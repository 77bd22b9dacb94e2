// SPDX-License-Identifier: BSL-1.0
// Must not compile: a global class of the program's own under one of the
// names the header also declares globally. CLASH_STACK_TEMPLATE,
// CLASH_STACK_CLASS or CLASH_NODE_TEMPLATE picks the declaration; the
// README's Namespace section quotes what each compiler says of it. With
// LINKED_STACK_NO_GLOBAL_NAMES the names are free, and it compiles.
#ifdef LINKED_STACK_CONTROL
#define LINKED_STACK_NO_GLOBAL_NAMES
#endif
#include "linked_stack.hpp"

#if defined(CLASH_STACK_TEMPLATE)
template <typename T>
class Stack {};
#elif defined(CLASH_STACK_CLASS)
class Stack {};
#elif defined(CLASH_NODE_TEMPLATE)
template <typename T>
class Node {};
#endif
