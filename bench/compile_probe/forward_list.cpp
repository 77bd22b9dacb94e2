// SPDX-License-Identifier: BSL-1.0
// Compile-time probe: <forward_list> alone, used as a stack of int.
#include <forward_list>

int probe(int n) {
  std::forward_list<int> s;
  for (int i = 0; i < n; ++i) {
    s.push_front(i);
  }
  s.pop_front();
  return s.empty() ? 0 : s.front();
}
