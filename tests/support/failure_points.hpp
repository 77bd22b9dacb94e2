// SPDX-License-Identifier: BSL-1.0
// Failure safety, driven point by point: an operation is run with a fault
// armed at its first, second, ... failure point until it completes, and after
// every failure the stack must be as it was and nothing may leak. The table
// below lists the operations that make nodes, for any stack type S and any
// fault (a failed allocation, a failed element copy).
#ifndef LINKED_STACK_TESTS_FAILURE_POINTS_HPP
#define LINKED_STACK_TESTS_FAILURE_POINTS_HPP

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/fragile.hpp"
#include "support/stack_test_util.hpp"

namespace failure_points {

// A failed copy (or move) of a Fragile element, the fault every stack of
// Fragile meets beside its allocator's.
struct CopyFault {
  using exception = fragile::CopyFailure;
  static constexpr const char* kName = "Copy";
  void arm(int n) { fragile::fail_nth_copy(n); }
  void disarm() { fragile::disarm(); }
};

// What a failure must leave as it was, for held() below: the blocks in use,
// as blocks() counts them, and the live Fragile instances.
template <typename Blocks>
auto blocks_and_elements(Blocks blocks) {
  return [blocks] { return std::array<long long, 2>{blocks(), fragile::live}; };
}

// More than any operation in the tables needs: reaching it means the
// operation never completed.
constexpr int kMaxFailurePoints = 1000;

// Runs operation on a fresh stack from make(), with the fault armed at
// failure point n, for n = 1, 2, ... until the operation completes. After each
// failure (a Fault::exception) the stack must hold what it held, and held()
// must return what it did before the operation: the caller's count of what is
// in use (blocks, live elements), so that a leak shows. Returns the number of
// failure points.
//   Fault: arm(n) makes the nth fault point from now fail; disarm().
template <typename Fault, typename Make, typename Operation, typename Held>
int for_each_failure_point(Fault& fault, Make make, Operation operation,
                           Held held) {
  struct Disarm {  // also when an assertion leaves early
    Fault& fault;
    ~Disarm() { fault.disarm(); }
  } disarm{fault};
  const auto untouched = top_first(make());
  for (int n = 1; n <= kMaxFailurePoints; ++n) {
    auto s = make();
    const auto before = held();
    fault.arm(n);
    try {
      operation(s);
      fault.disarm();
      return n - 1;
    } catch (const typename Fault::exception&) {
      fault.disarm();
    }
    EXPECT_EQ(held(), before) << "leak at failure point " << n;
    EXPECT_EQ(s.size(), static_cast<int>(untouched.size()))
        << "count changed at failure point " << n;
    EXPECT_EQ(top_first(s), untouched) << "changed at failure point " << n;
  }
  ADD_FAILURE() << "the operation never completed";
  return kMaxFailurePoints;
}

// One operation on a stack from setup(), and its failure points: one per
// node it makes, since each node takes one allocation and one copy (or move)
// of its element.
template <typename S>
struct FailureCase {
  std::string name;
  std::function<S()> setup;
  std::function<void(S&)> operation;
  int failure_points;
};

// A stack from empty() with value<T>(0) at the bottom up to value<T>(n - 1).
template <typename S>
S filled(const std::function<S()>& empty, int n) {
  S s = empty();
  for (int i = 0; i < n; ++i) {
    s.push(value<typename S::value_type>(i));
  }
  return s;
}

// Every push form onto a stack of each depth; push(top()) and emplace(top())
// need an element.
template <typename S>
void add_pushes(std::vector<FailureCase<S>>& cases,
                const std::function<S()>& empty) {
  using T = typename S::value_type;
  for (int depth : {0, 1, 3, 5}) {
    const auto setup = [empty, depth] { return filled(empty, depth); };
    const std::string onto = " onto depth " + std::to_string(depth);
    cases.push_back({"push(const T&)" + onto, setup,
                     [](S& s) {
                       const T lvalue = value<T>(99);
                       s.push(lvalue);
                     },
                     1});
    cases.push_back(
        {"push(T&&)" + onto, setup, [](S& s) { s.push(value<T>(99)); }, 1});
    cases.push_back({"emplace(T&&)" + onto, setup,
                     [](S& s) { s.emplace(value<T>(99)); }, 1});
    if (depth > 0) {
      cases.push_back(
          {"push(top())" + onto, setup, [](S& s) { s.push(s.top()); }, 1});
      cases.push_back({"emplace(top())" + onto, setup,
                       [](S& s) { s.emplace(s.top()); }, 1});
    }
  }
}

// Construction from a range and from a list of five, the copy constructor
// (the stack copied is the one checked: it must be untouched), and copy
// assignment onto targets of each depth.
template <typename S>
void add_copies(std::vector<FailureCase<S>>& cases,
                const std::function<S()>& empty) {
  using T = typename S::value_type;
  const auto none = [empty] { return empty(); };
  const auto values =
      std::make_shared<const std::vector<T>>(expected_top_first<T>(5));
  cases.push_back(
      {"range construction of 5", none,
       [values](S&) { const S built(values->begin(), values->end()); }, 5});
  cases.push_back({"list construction of 5", none,
                   [](S&) {
                     const S listed{value<T>(0), value<T>(1), value<T>(2),
                                    value<T>(3), value<T>(4)};
                   },
                   5});
  cases.push_back({"copy construction of 6",
                   [empty] { return filled(empty, 6); },
                   [](S& s) { const S copy(s); }, 6});
  const auto source = std::make_shared<const S>(filled(empty, 4));
  for (int depth : {0, 2, 3}) {
    cases.push_back({"copy assignment of 4 onto depth " + std::to_string(depth),
                     [empty, depth] { return filled(empty, depth); },
                     [source](S& s) { s = *source; }, 4});
  }
}

#if defined(__cpp_lib_ranges) && __cpp_lib_ranges >= 201911L
// push_range, under C++20: every element is built before any is linked on,
// also when the range is the stack itself.
template <typename S>
void add_push_ranges(std::vector<FailureCase<S>>& cases,
                     const std::function<S()>& empty) {
  using T = typename S::value_type;
  const auto values =
      std::make_shared<const std::vector<T>>(expected_top_first<T>(3));
  for (int depth : {0, 3}) {
    cases.push_back({"push_range of 3 onto depth " + std::to_string(depth),
                     [empty, depth] { return filled(empty, depth); },
                     [values](S& s) { s.push_range(*values); }, 3});
  }
  cases.push_back({"push_range of itself at depth 3",
                   [empty] { return filled(empty, 3); },
                   [](S& s) { s.push_range(s); }, 3});
}
#endif

// Every operation that makes nodes. empty() makes an empty stack with the
// allocator the stacks operated on are to use.
template <typename S>
std::vector<FailureCase<S>> failure_cases(const std::function<S()>& empty) {
  std::vector<FailureCase<S>> cases;
  add_pushes(cases, empty);
  add_copies(cases, empty);
#if defined(__cpp_lib_ranges) && __cpp_lib_ranges >= 201911L
  add_push_ranges(cases, empty);
#endif
  return cases;
}

// Runs every case of failure_cases(empty) under fault, with held() as the
// count a failure must leave unchanged.
template <typename S, typename Fault, typename Held>
void check_every_case(Fault& fault, const std::function<S()>& empty,
                      Held held) {
  for (const FailureCase<S>& c : failure_cases(empty)) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(for_each_failure_point(fault, c.setup, c.operation, held),
              c.failure_points);
  }
}

}  // namespace failure_points

#endif  // LINKED_STACK_TESTS_FAILURE_POINTS_HPP
