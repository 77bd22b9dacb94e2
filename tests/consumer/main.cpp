// SPDX-License-Identifier: BSL-1.0
// Uses the installed header through the imported target; exits 0 only if the
// stack behaves.
#include <linked_stack.hpp>

int main() {
  Stack<int> s;
  s.push(1);
  s.push(2);
  const int top = s.top();
  s.pop();
  return (top == 2 && s.size() == 1 && s.top() == 1) ? 0 : 1;
}
