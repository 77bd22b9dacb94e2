// SPDX-License-Identifier: BSL-1.0
// How the fuzzer reports a mismatch: it aborts, and libFuzzer reports that as
// a crash, saving the input that caused it.
#ifndef LINKED_STACK_FUZZ_REQUIRE_HPP
#define LINKED_STACK_FUZZ_REQUIRE_HPP

#include <cstdio>
#include <cstdlib>

namespace stack_fuzz {

inline void require(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "stack_fuzz: %s\n", what);
    std::abort();
  }
}

}  // namespace stack_fuzz

#endif  // LINKED_STACK_FUZZ_REQUIRE_HPP
