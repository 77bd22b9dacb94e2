// SPDX-License-Identifier: BSL-1.0
// Uses the installed headers through the imported target; exits 0 only if the
// stack, and the stack over its own pool, behave.
#include <linked_stack.hpp>
#include <linked_stack_pool.hpp>

int main() {
  linked_stack::Stack<int> s;
  s.push(1);
  s.push(2);
  const int top = s.top();
  s.pop();
  linked_stack::pool::Stack<int> pooled;
  pooled.push(3);
  pooled.pop();
  pooled.push(4);
  return (top == 2 && s.size() == 1 && s.top() == 1 && pooled.size() == 1 &&
          pooled.top() == 4)
             ? 0
             : 1;
}
