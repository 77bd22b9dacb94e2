// SPDX-License-Identifier: BSL-1.0
// std::format writes a stack as a range, top first, as its iterators walk it.
// Compiled only where the standard library formats ranges: the feature-test
// macro, or libc++ 16 with -fexperimental-library (it formats ranges there
// but does not define the macro).
#include <version>

#if defined(__cpp_lib_format_ranges) ||                       \
    (defined(_LIBCPP_VERSION) && _LIBCPP_VERSION >= 160000 && \
     !defined(_LIBCPP_HAS_NO_INCOMPLETE_FORMAT) && __cplusplus > 202002L)
#include <gtest/gtest.h>

#include <format>
#include <string>

#include "linked_stack.hpp"

namespace {

TEST(StackFormat, AStackFormatsTopFirstAsARange) {
  linked_stack::Stack<int> s;
  s.push(1);
  s.push(2);
  s.push(3);
  EXPECT_EQ(std::format("{}", s), "[3, 2, 1]");
  EXPECT_EQ(std::format("{}", linked_stack::Stack<int>()), "[]");
  const linked_stack::Stack<std::string> texts{"bob", "Alice"};
  EXPECT_EQ(std::format("{}", texts), R"(["Alice", "bob"])");
}

}  // namespace

#endif
