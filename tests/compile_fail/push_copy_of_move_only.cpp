// SPDX-License-Identifier: BSL-1.0
// Must not compile: push(const T&) copies its argument, and a
// std::unique_ptr cannot be copied. Moving it in is fine.
#include <memory>
#include <utility>

#include "linked_stack.hpp"

void use(linked_stack::Stack<std::unique_ptr<int>>& s) {
  auto p = std::make_unique<int>(1);
#ifdef LINKED_STACK_CONTROL
  s.push(std::move(p));
#else
  s.push(p);
#endif
}
