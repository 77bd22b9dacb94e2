// SPDX-License-Identifier: BSL-1.0
// A caller of a member that can fail: cold_path_test.cmake looks at where the
// compiler puts the failure path it instantiates.
#include "linked_stack.hpp"

int top_of(const linked_stack::Stack<int>& s) { return s.top(); }
