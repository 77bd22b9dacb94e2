// SPDX-License-Identifier: BSL-1.0
// Element values and stack helpers shared by the container tests, so that one
// typed test covers every element type the program uses.
#ifndef LINKED_STACK_TESTS_STACK_TEST_UTIL_HPP
#define LINKED_STACK_TESTS_STACK_TEST_UTIL_HPP

#include <gtest/gtest.h>

#include <vector>

#include "linked_stack.hpp"

// The element types the program instantiates the stack for.
using ElementTypes = ::testing::Types<int, const char*>;

// value<T>(i): a value of T for index i; consecutive indices give distinct
// values (pointers to distinct texts for const char*). A test's own element
// type need only be constructible from the index.
template <typename T>
T value(int i) {
  return T(i);
}

template <>
inline int value<int>(int i) {
  return 3 * i - 7;  // negatives too, and never just the index
}

// One array for the whole program: an inline variable has a single address
// in every translation unit, which equal string literals need not have.
inline const char kTexts[8][8] = {"bob", "Alice", "Eve",   "Mallory",
                                  "",    "Trent", "Peggy", "Victor"};

template <>
inline const char* value<const char*>(int i) {
  constexpr int kCount = sizeof kTexts / sizeof kTexts[0];
  return kTexts[((i % kCount) + kCount) % kCount];
}

// A stack with value<T>(0) at the bottom up to value<T>(n - 1) on top.
template <typename T>
Stack<T> make_stack(int n) {
  Stack<T> s;
  for (int i = 0; i < n; ++i) {
    s.push(value<T>(i));
  }
  return s;
}

// What make_stack<T>(n) holds, top first.
template <typename T>
std::vector<T> expected_top_first(int n) {
  std::vector<T> v;
  for (int i = n - 1; i >= 0; --i) {
    v.push_back(value<T>(i));
  }
  return v;
}

// Pops every element of s, top first, checking size() on the way down.
template <typename T>
std::vector<T> drain(Stack<T>& s) {
  std::vector<T> out;
  while (!s.empty()) {
    out.push_back(s.top());
    const int before = s.size();
    s.pop();
    EXPECT_EQ(s.size(), before - 1);
  }
  EXPECT_EQ(s.size(), 0);
  return out;
}

#endif  // LINKED_STACK_TESTS_STACK_TEST_UTIL_HPP
