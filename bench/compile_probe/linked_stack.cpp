// SPDX-License-Identifier: BSL-1.0
// Compile-time probe: linked_stack.hpp alone, with Stack<int> used.
#include "linked_stack.hpp"

using linked_stack::Stack;

int probe(int n) {
  Stack<int> s;
  for (int i = 0; i < n; ++i) {
    s.push(i);
  }
  s.pop();
  return s.empty() ? 0 : s.top() + s.size();
}
