// SPDX-License-Identifier: BSL-1.0
// Element values and stack helpers shared by the container tests, so that one
// typed test covers every element type the program uses.
#ifndef LINKED_STACK_TESTS_STACK_TEST_UTIL_HPP
#define LINKED_STACK_TESTS_STACK_TEST_UTIL_HPP

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "linked_stack.hpp"

using linked_stack::Node;
using linked_stack::Stack;
#include "support/fragile.hpp"

// The element types the program instantiates the stack for, and a class type
// that counts its live instances: a leak or a double destroy of an element
// shows there (ElementTest checks it after every test), where no scalar can
// show one.
using ElementTypes = ::testing::Types<int, const char*, fragile::Fragile>;

// A short name for an element type, for the names of typed tests.
template <typename T>
std::string element_name() {
  if constexpr (std::is_same_v<T, int>) {
    return "int";
  } else if constexpr (std::is_same_v<T, const char*>) {
    return "text";
  } else if constexpr (std::is_same_v<T, fragile::Fragile>) {
    return "Fragile";
  } else {
    static_assert(std::is_same_v<T, fragile::AlignedFragile<alignof(T)>>,
                  "element_name: name this element type");
    return "Aligned" + std::to_string(alignof(T));
  }
}

// GoogleTest's name generator for suites typed over element types, so that a
// test reads StackBasics/Fragile.PopsInReverseOrderOfPushes.
struct ElementNames {
  template <typename T>
  static std::string GetName(int) {
    return element_name<T>();
  }
};

// The fixture of the tests typed over ElementTypes: every element a test made
// is destroyed, exactly once, by its end.
template <typename T>
class ElementTest : public ::testing::Test {
 protected:
  void SetUp() override { live_before_ = fragile::live; }
  void TearDown() override {
    EXPECT_EQ(fragile::live, live_before_)
        << "elements leaked (more) or destroyed twice (fewer)";
  }

 private:
  long live_before_ = 0;
};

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

// The elements of s, top first, read through its const iterators, so that s
// is untouched.
template <typename S>
std::vector<typename S::value_type> top_first(const S& s) {
  return std::vector<typename S::value_type>(s.cbegin(), s.cend());
}

// As above, each element projected by project (a member pointer, say).
template <typename S, typename Project>
auto top_first(const S& s, Project project) {
  using Projected = std::decay_t<
      std::invoke_result_t<Project&, const typename S::value_type&>>;
  std::vector<Projected> out;
  for (const auto& element : s) {
    out.push_back(std::invoke(project, element));
  }
  return out;
}

#endif  // LINKED_STACK_TESTS_STACK_TEST_UTIL_HPP
