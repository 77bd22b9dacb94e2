// SPDX-License-Identifier: BSL-1.0
// Compile-time probe: linked_stack_pool.hpp alone, with pool::Stack<int> used.
#include "linked_stack_pool.hpp"

int probe(int n) {
  linked_stack::pool::Stack<int> s;
  for (int i = 0; i < n; ++i) {
    s.push(i);
  }
  s.pop();
  return s.empty() ? 0 : s.top() + s.size();
}
