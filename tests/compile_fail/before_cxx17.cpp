// SPDX-License-Identifier: BSL-1.0
// Must not compile as C++14: the header stops with a single #error that
// names the standard it needs, instead of a cascade of errors from features
// C++14 lacks.
#include "linked_stack.hpp"

int main() { return 0; }
