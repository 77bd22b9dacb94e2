// SPDX-License-Identifier: BSL-1.0
// Every member of the stacks over each allocator the headers define,
// instantiated: a mutant that fails here does not compile at all, and is no
// fault the tests should catch.
#include "linked_stack.hpp"
#include "linked_stack_pmr.hpp"
#include "linked_stack_pool.hpp"

template class linked_stack::Stack<int>;
template class linked_stack::Stack<int, linked_stack::pool_allocator<int>>;
template class linked_stack::Stack<int, std::pmr::polymorphic_allocator<int>>;

int main() {
  linked_stack::Stack<int> plain;
  plain.push(1);
  linked_stack::pool::Stack<int> pooled;
  pooled.push(plain.top());
  return pooled.top() - 1;
}
