// SPDX-License-Identifier: BSL-1.0
// Compile-time probe: <stack> alone (std::stack over its default, deque).
#include <stack>

int probe(int n) {
  std::stack<int> s;
  for (int i = 0; i < n; ++i) {
    s.push(i);
  }
  s.pop();
  return s.empty() ? 0 : s.top() + static_cast<int>(s.size());
}
