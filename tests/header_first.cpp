// SPDX-License-Identifier: BSL-1.0
// The header included before any standard header still finds what the
// library offers: it reads the library's feature macros itself. Only after
// it, <version> tells this file what to expect.
#include "linked_stack.hpp"
// Not sorted with the header above: it must come first.
#include <version>

#if defined(__cpp_lib_ranges) && __cpp_lib_ranges >= 201911L
#include <array>

static_assert(requires(linked_stack::Stack<int> & s, std::array<int, 2>& a) {
  s.push_range(a);
});
#endif

#if defined(__cpp_constexpr_dynamic_alloc) && \
    defined(__cpp_lib_constexpr_dynamic_alloc)
constexpr bool evaluates_as_a_constant() {
  linked_stack::Stack<int> s;
  s.push(1);
  return s.top() == 1;
}
static_assert(evaluates_as_a_constant());
#endif
