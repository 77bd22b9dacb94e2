// SPDX-License-Identifier: BSL-1.0
// Compile-time probe: <vector> alone, used as a stack of int.
#include <vector>

int probe(int n) {
  std::vector<int> s;
  for (int i = 0; i < n; ++i) {
    s.push_back(i);
  }
  s.pop_back();
  return s.empty() ? 0 : s.back() + static_cast<int>(s.size());
}
