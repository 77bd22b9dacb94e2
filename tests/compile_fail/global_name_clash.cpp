// SPDX-License-Identifier: BSL-1.0
// Must not compile: a class of the program's own under a name the library
// declares, in the ways a program meets the clash. CLASH_USING_DIRECTIVE,
// CLASH_NODE_BEFORE, CLASH_STACK_TEMPLATE, CLASH_STACK_CLASS or
// CLASH_NODE_TEMPLATE picks the case; the README's Namespace section quotes
// what each compiler says of it. Without the using-directive, or without
// LINKED_STACK_GLOBAL_NAMES, the names are free, and it compiles: the last
// three then define 1.x's LINKED_STACK_NO_GLOBAL_NAMES instead, which must
// change nothing.
#if defined(CLASH_USING_DIRECTIVE)
namespace app {
template <typename T>
class Stack {};
}  // namespace app
using namespace app;
#include "linked_stack.hpp"
#ifndef LINKED_STACK_CONTROL
using namespace linked_stack;
#endif
Stack<int> s;
#else
#ifndef LINKED_STACK_CONTROL
#define LINKED_STACK_GLOBAL_NAMES
#elif !defined(CLASH_NODE_BEFORE)
#define LINKED_STACK_NO_GLOBAL_NAMES
#endif
#if defined(CLASH_NODE_BEFORE)
struct Node {
  int value;
};
#include "linked_stack.hpp"
Node n{1};
#else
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
#endif
#endif
