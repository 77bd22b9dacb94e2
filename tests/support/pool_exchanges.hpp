// SPDX-License-Identifier: BSL-1.0
// Every way two stacks exchange their contents: the table the pool tests run
// each independence check over.
#ifndef LINKED_STACK_TESTS_POOL_EXCHANGES_HPP
#define LINKED_STACK_TESTS_POOL_EXCHANGES_HPP

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace pool_exchanges {

// One exchange between stack a and the optional stack b, which exists
// beforehand unless the exchange constructs it: afterwards b holds what a
// held, and a is moved-from or, for a swap, holds b's old elements.
template <typename S>
struct Exchange {
  const char* name;
  bool constructs;  // b is made by the exchange
  bool swaps;       // a then holds b's elements
  std::function<void(S&, std::optional<S>&)> run;
};

template <typename S>
std::vector<Exchange<S>> exchanges() {
  return {
      {"move construction", true, false,
       [](S& a, std::optional<S>& b) { b.emplace(std::move(a)); }},
      {"move assignment", false, false,
       [](S& a, std::optional<S>& b) { *b = std::move(a); }},
      {"member swap", false, true,
       [](S& a, std::optional<S>& b) { a.swap(*b); }},
      {"free swap", false, true,
       [](S& a, std::optional<S>& b) { swap(a, *b); }},
      {"std::swap", false, true,
       [](S& a, std::optional<S>& b) { std::swap(a, *b); }},
  };
}

}  // namespace pool_exchanges

#endif  // LINKED_STACK_TESTS_POOL_EXCHANGES_HPP
