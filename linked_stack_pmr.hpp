// SPDX-License-Identifier: BSL-1.0
// linked_stack::pmr::Stack<T>: the stack over std::pmr::polymorphic_allocator,
// whose nodes come from a std::pmr::memory_resource (an arena, a pool, a
// fixed buffer). A header of its own, so that only its users pay for
// <memory_resource>.
#ifndef LINKED_STACK_PMR_HPP
#define LINKED_STACK_PMR_HPP

#include <memory_resource>

#include "linked_stack.hpp"

namespace linked_stack::pmr {

// The resource serves the nodes and, through uses-allocator construction,
// the elements: a Stack<std::pmr::string>'s strings take the stack's
// resource. Copies get the default resource, as the standard's pmr
// containers' do (polymorphic_allocator's
// select_on_container_copy_construction); the allocator never propagates, so
// swapping stacks over different resources ends the program (see
// Stack::swap).
template <typename T>
using Stack = linked_stack::Stack<T, std::pmr::polymorphic_allocator<T>>;

}  // namespace linked_stack::pmr

#endif  // LINKED_STACK_PMR_HPP
