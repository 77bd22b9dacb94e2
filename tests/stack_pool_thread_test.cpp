// SPDX-License-Identifier: BSL-1.0
// linked_stack::pool::Stack across threads: after every exchange (move
// construction, move assignment, the member, free and std::swap), with or
// without clear() between, the two stacks share no mutable state, so each
// runs on a thread of its own at once; and a producer that hands filled
// stacks to a consumer by move keeps filling the moved-from one meanwhile.
// Built without counting allocation functions, so that the threads may take
// blocks from the global operator new at once; run it under ThreadSanitizer
// to see a shared field. Typed over int and a std::string long enough to
// allocate.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "linked_stack_pool.hpp"
#include "support/pool_exchanges.hpp"
#include "support/thread_with_stack.hpp"

namespace {

constexpr std::size_t kThreadStack = 256 * 1024;

template <typename T>
T make(int i) {
  if constexpr (std::is_same_v<T, int>) {
    return i;
  } else {
    return "a string too long for any small-string buffer #" +
           std::to_string(i);
  }
}

struct ElementNames {
  template <typename T>
  static std::string GetName(int) {
    return std::is_same_v<T, int> ? "int" : "string";
  }
};
using Elements = ::testing::Types<int, std::string>;

template <typename S>
void fill(S& s, int first, int n) {
  for (int i = 0; i < n; ++i) {
    s.push(make<typename S::value_type>(first + i));
  }
}

// Pops s empty; returns how many elements were not first + n - 1 down to
// first, in that order, plus one if s held another number of them.
template <typename S>
int drain(S& s, int first, int n) {
  int wrong = s.size() != n;
  for (int i = n; i-- > 0 && !s.empty();) {
    wrong += s.top() != make<typename S::value_type>(first + i);
    s.pop();
  }
  return wrong + !s.empty();
}

// Rounds of pushes and pops deep enough to take new blocks, with a push for
// every pop in the middle: what each thread does to its own stack.
template <typename S>
int exercise(S& s, int base) {
  constexpr int kDepth = 3000;
  constexpr int kRounds = 8;
  int wrong = 0;
  for (int r = 0; r < kRounds; ++r) {
    const int first = base + r * kDepth;
    fill(s, first, kDepth);
    for (int j = 0; j < kDepth / 2; ++j) {
      s.pop();
      s.push(make<typename S::value_type>(first + kDepth - 1));
    }
    wrong += drain(s, first, kDepth);
  }
  return wrong;
}

template <typename T>
class PoolStackThreads : public ::testing::Test {};
TYPED_TEST_SUITE(PoolStackThreads, Elements, ElementNames);

// Each stack had taken, freed and kept nodes and blocks before the exchange;
// after it, one thread drains and works each.
TYPED_TEST(PoolStackThreads, AfterEveryExchangeEachStackRunsOnItsOwnThread) {
  using S = linked_stack::pool::Stack<TypeParam>;
  constexpr int kA = 500;
  constexpr int kB = 700;
  for (const pool_exchanges::Exchange<S>& exchange :
       pool_exchanges::exchanges<S>()) {
    for (const bool clear : {false, true}) {
      SCOPED_TRACE(std::string(exchange.name) +
                   (clear ? ", then clear()" : ""));
      S a;
      fill(a, 0, 2 * kA);
      for (int i = 0; i < kA; ++i) {
        a.pop();  // free nodes in a's pool
      }
      std::optional<S> b;
      if (!exchange.constructs) {
        b.emplace();
        fill(*b, 10000, kB);
      }
      exchange.run(a, b);
      int a_held = exchange.swaps ? kB : 0;
      int a_first = 10000;
      if (clear) {
        a.clear();
        b->clear();
        a_held = 0;
      }
      const int b_held = clear ? 0 : kA;
      int wrong_a = -1;
      int wrong_b = -1;
      std::vector<std::function<void()>> jobs;
      jobs.push_back(
          [&] { wrong_a = drain(a, a_first, a_held) + exercise(a, 100000); });
      jobs.push_back(
          [&] { wrong_b = drain(*b, 0, b_held) + exercise(*b, 200000); });
      ASSERT_TRUE(
          thread_with_stack::run_together(kThreadStack, std::move(jobs)));
      EXPECT_EQ(wrong_a, 0);
      EXPECT_EQ(wrong_b, 0);
    }
  }
}

// A stack handed from one thread to another, guarded by a mutex; the handed
// stacks are moved in and out, never shared.
template <typename S>
class Handoff {
 public:
  void give(S&& s) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !held_.has_value(); });
    held_.emplace(std::move(s));
    changed_.notify_all();
  }
  S take() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return held_.has_value(); });
    S s(std::move(*held_));
    held_.reset();
    changed_.notify_all();
    return s;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<S> held_;
};

// The producer fills a stack, moves it to the consumer and goes on filling
// the moved-from one while the consumer drains and destroys what it got.
// Every other round the producer gives its stack a family of its own first,
// so that the consumer releases the last allocator of a family (and its
// blocks) on its own thread, into its own cache.
TYPED_TEST(PoolStackThreads, AProducerKeepsFillingTheStackItMovedToAConsumer) {
  using S = linked_stack::pool::Stack<TypeParam>;
  constexpr int kRounds = 40;
  constexpr int kDepth = 2500;
  const std::size_t limit = linked_stack::pool_cache_limit();
  linked_stack::set_pool_cache_limit(std::size_t{4} << 20);
  Handoff<S> handoff;
  int wrong = -1;
  std::vector<std::function<void()>> jobs;
  jobs.push_back([&handoff] {
    S s;
    for (int r = 0; r < kRounds; ++r) {
      fill(s, r * kDepth, kDepth);
      handoff.give(std::move(s));
      if (r % 2 == 1) {
        s = S();
      }
    }
    linked_stack::trim_pool_cache();
  });
  jobs.push_back([&handoff, &wrong] {
    int found = 0;
    for (int r = 0; r < kRounds; ++r) {
      S got = handoff.take();
      found += drain(got, r * kDepth, kDepth);
    }
    wrong = found;
  });
  ASSERT_TRUE(thread_with_stack::run_together(kThreadStack, std::move(jobs)));
  EXPECT_EQ(wrong, 0);
  linked_stack::set_pool_cache_limit(limit);
}

}  // namespace
