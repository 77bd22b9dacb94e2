// SPDX-License-Identifier: BSL-1.0
// The registry behind a family of pool allocators, with the global allocation
// functions replaced by counting ones: threads that release slots into it at
// once, under its lock, lose none; the family's first pool, free again once
// the allocator holding it went, serves one allocator at a time, and goes
// back to the registry with each allocator that took it again; a moved-from
// stack whose first push fails keeps no pool; a moved-from allocator keeps
// its family but none of the pool; and asking a thread how much its cache of
// free blocks holds does not make the cache. A pool's use on one thread is
// ordered before its retirement on another by the pool's count alone, as one
// allocator's destructor stopped between its steps shows. The threads here make
// no global allocation while another runs: the counters see no concurrent use.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "linked_stack_pool.hpp"
#include "support/count_new.hpp"
#include "support/failure_points.hpp"
#include "support/pool_cache.hpp"
#include "support/stack_test_util.hpp"
#include "support/thread_with_stack.hpp"

namespace {

// A chunk of two words whose allocators' destructor can be made to stop
// between its two steps, dropping its pool and then its family, as a thread
// preempted there would.
struct Paused {
  void* words[2];
};

// Relaxed, as ThreadSanitizer sees them: the steps they line up are ordered
// by nothing else.
std::atomic<int> pause_phase{0};   // 1: stopped between its steps; 2: go on
thread_local bool pauses = false;  // whether this thread's destructor stops

}  // namespace

namespace linked_stack {
// pool_allocator's destructor for Paused chunks: the header's, with the stop
// between its two steps.
template <>
pool_allocator<Paused, Paused>::~pool_allocator() {
  if (pool_ != nullptr) {
    pool_->release();
  }
  if (pauses) {
    pause_phase.store(1, std::memory_order_relaxed);
    while (pause_phase.load(std::memory_order_relaxed) != 2) {
    }
  }
  registry_->release();
}
}  // namespace linked_stack

namespace {

using count_new::Snapshot;

constexpr std::size_t kThreadStack = 256 * 1024;

// A chunk of two words: an allocator of Slots serves each one from its pool.
struct Slot {
  void* words[2];
};
using A = linked_stack::pool_allocator<Slot, Slot>;
using S = linked_stack::pool::Stack<int>;

// Slots taken from an allocator, and the global allocations it made for them.
struct Taken {
  std::vector<Slot*> slots;
  long long allocations = 0;
};

Taken take(A& a, std::size_t n) {
  Taken taken;
  taken.slots.reserve(n);
  const Snapshot before;
  for (std::size_t i = 0; i < n; ++i) {
    taken.slots.push_back(a.allocate(1));
  }
  taken.allocations = before.new_allocations();
  return taken;
}

void give(A& a, const std::vector<Slot*>& slots) {
  for (Slot* slot : slots) {
    a.deallocate(slot, 1);
  }
}

std::vector<Slot*> sorted(std::vector<Slot*> slots) {
  std::sort(slots.begin(), slots.end());
  return slots;
}

// Threads that release slots at once through allocators without a pool each
// push them onto the registry's list of handed-back slots under its lock:
// none is lost, and the family's next pool takes every one back, each once,
// before any other slot and without a new block. ThreadSanitizer sees the
// threads meet on the lock. A suite of its own, which the coverage
// measurement leaves out: which threads meet varies from run to run.
TEST(PoolRegistryThreads, SlotsReleasedAtOnceAreAllKept) {
  constexpr std::size_t kThreads = 4;
  constexpr std::size_t kEach = 20000;
  A family;
  std::vector<Slot*> slots;
  {
    A holder(std::move(family));  // family keeps no pool
    slots = take(holder, kThreads * kEach).slots;
  }
  std::vector<A> releasers(kThreads, family);  // no pool either
  std::atomic<std::size_t> started{0};
  std::vector<std::function<void()>> jobs;
  for (std::size_t t = 0; t < kThreads; ++t) {
    jobs.push_back([&, t] {
      // Relaxed: the threads start together, but nothing but the registry
      // orders what they do.
      started.fetch_add(1, std::memory_order_relaxed);
      while (started.load(std::memory_order_relaxed) < kThreads) {
      }
      for (std::size_t i = t * kEach; i < (t + 1) * kEach; ++i) {
        releasers[t].deallocate(slots[i], 1);
      }
    });
  }
  ASSERT_TRUE(thread_with_stack::run_together(kThreadStack, std::move(jobs)));
  const Taken again = take(family, slots.size());
  EXPECT_EQ(again.allocations, 0);  // the first pool again, and no block
  EXPECT_EQ(sorted(again.slots), sorted(slots));
}

// One thread uses a pool and drops its allocator, stopping, as a preempted
// thread may, after it dropped the pool and before it drops the family; the
// pool's last allocator goes on another thread meanwhile, which retires the
// pool. Only the pool's count orders the first thread's use before that, as
// ThreadSanitizer checks. The pool hands back the slot the first thread
// freed, for the family's next pool.
TEST(PoolRegistry, AThreadsUseOfAPoolIsOrderedBeforeAnotherRetiresIt) {
  using P = linked_stack::pool_allocator<Paused, Paused>;
  P family;
  Paused* const slot = family.allocate(1);  // the block is taken here
  family.deallocate(slot, 1);
  std::optional<P> used(std::move(family));  // family keeps no pool
  std::optional<P> last(*used);
  std::vector<std::function<void()>> jobs;
  jobs.push_back([&used] {
    pauses = true;
    used->deallocate(used->allocate(1), 1);
    used.reset();
  });
  jobs.push_back([&last] {
    while (pause_phase.load(std::memory_order_relaxed) != 1) {
    }
    last.reset();
    pause_phase.store(2, std::memory_order_relaxed);
  });
  ASSERT_TRUE(thread_with_stack::run_together(kThreadStack, std::move(jobs)));
  pause_phase.store(0, std::memory_order_relaxed);
  const Snapshot before;
  EXPECT_EQ(family.allocate(1), slot);  // the first pool again
  EXPECT_EQ(before.new_allocations(), 0);
  family.deallocate(slot, 1);
}

// The first pool, free again once the allocator holding it went, serves one
// allocator at a time: of two left without a pool, the first to allocate
// takes it, the other a pool of its own, which never hands out a slot the
// first one freed.
TEST(PoolRegistry, TheFirstPoolFreeAgainServesOneAllocatorAtATime) {
  A family;
  { const A holder(std::move(family)); }
  A first(family);  // copies of an allocator without a pool: none either
  A second(family);
  Slot* const freed = first.allocate(1);
  Slot* const kept = second.allocate(1);
  first.deallocate(freed, 1);
  Slot* const next = second.allocate(1);
  EXPECT_NE(next, freed);
  EXPECT_EQ(first.allocate(1), freed);
  first.deallocate(freed, 1);
  second.deallocate(next, 1);
  second.deallocate(kept, 1);
}

// The first pool, taken again by an allocator left without one, goes back to
// the registry when that allocator goes, round after round: each round takes
// the slots the round before freed, and neither a pool nor a block.
TEST(PoolRegistry, TheFirstPoolGoesBackWithEachAllocatorThatTookIt) {
  constexpr std::size_t kSlots = 5;
  A family;
  std::vector<Slot*> freed;
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    A holder(std::move(family));  // the first pool, then none: it is free
    const Taken taken = take(holder, kSlots);
    if (round > 0) {
      EXPECT_EQ(taken.allocations, 0);
      EXPECT_EQ(sorted(taken.slots), sorted(freed));
    }
    give(holder, taken.slots);
    freed = taken.slots;
  }
}

// A moved-from stack, whose first push takes a pool for it (the family's
// first one, when no allocator holds it; else a new one) and then a block.
struct MovedFrom {
  const char* name;
  std::function<S()> make;
  int allocations;  // of its first push
};

// Where the push's block (or new pool) cannot be had, the push fails with the
// stack as it was and the pool given back: nothing leaks, and after a failed
// block the next push takes a pool and a block again, as the first would
// have.
TEST(PoolRegistry, AMovedFromStacksFailedFirstPushKeepsNoPool) {
  const pool_cache::CacheLimit no_cache(0);  // every block from operator new
  // Copies of the first pool's allocator, kept until the test ends.
  const auto holders = std::make_shared<std::vector<S::allocator_type>>();
  const std::vector<MovedFrom> cases = {
      {"the first pool free",
       [] {
         S s;
         { const S moved(std::move(s)); }
         return s;
       },
       1},
      {"the first pool held",
       [holders] {
         S s;
         {
           const S moved(std::move(s));
           holders->push_back(moved.get_allocator());
         }
         return s;
       },
       2},
  };
  const auto push = [](S& s) { s.push(value<int>(1)); };
  count_new::AllocationFault fault;
  for (const MovedFrom& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failure_points::for_each_failure_point(fault, c.make, push,
                                                     count_new::outstanding),
              c.allocations);
    S s = c.make();
    fault.arm(c.allocations);
    EXPECT_THROW(push(s), std::bad_alloc);
    fault.disarm();
    const Snapshot again;
    push(s);
    EXPECT_EQ(again.new_allocations(), c.allocations);
    EXPECT_EQ(top_first(s), std::vector<int>{value<int>(1)});
  }
}

// After a move, construction or assignment, the allocator moved from keeps
// its family but none of the pool: what it allocates next is none of the
// slots the allocator moved into frees.
TEST(PoolRegistry, AMovedFromAllocatorKeepsItsFamilyButNotThePool) {
  const std::vector<std::pair<const char*, std::function<A(A&)>>> moves = {
      {"move construction", [](A& source) { return A(std::move(source)); }},
      {"move assignment",
       [](A& source) {
         A target;
         target = std::move(source);
         return target;
       }},
  };
  for (const auto& [name, move] : moves) {
    SCOPED_TRACE(name);
    A source;
    Slot* const slot = source.allocate(1);
    A target = move(source);
    EXPECT_TRUE(target == source);
    target.deallocate(slot, 1);
    Slot* const next = source.allocate(1);
    EXPECT_NE(next, slot);
    EXPECT_EQ(target.allocate(1), slot);
    source.deallocate(next, 1);
    target.deallocate(slot, 1);
  }
}

#if !defined(_WIN32)
// A stack made as a thread_local object, which writes, as it goes at its
// thread's end, what the thread's cache then holds.
struct LastOnItsThread {
  std::optional<S> stack{std::in_place};
  std::size_t* cached_after = nullptr;
  LastOnItsThread() = default;
  LastOnItsThread(const LastOnItsThread&) = delete;
  LastOnItsThread& operator=(const LastOnItsThread&) = delete;
  ~LastOnItsThread() {
    stack.reset();  // its family goes: to the cache, if that is still there
    *cached_after = linked_stack::pool_cache_bytes();
  }
};

// Asking a thread how much its cache holds does not make the cache: the first
// block cached on the thread does. A thread_local stack made between the two
// is therefore destroyed after the cache, as thread_local objects go in the
// reverse order of their making, and its blocks go to operator delete (were
// the cache made by the question, they would go into it).
TEST(PoolRegistry, AskingWhatTheThreadsCacheHoldsMakesNoCache) {
  const pool_cache::CacheLimit limit(std::size_t{1} << 20);
  std::size_t asked = 1;
  std::size_t cached = 0;
  std::size_t cached_at_end = 1;
  ASSERT_TRUE(thread_with_stack::run(kThreadStack, [&] {
    asked = linked_stack::pool_cache_bytes();
    thread_local LastOnItsThread last;
    last.cached_after = &cached_at_end;
    last.stack->push(value<int>(0));
    {
      S gone;
      gone.push(value<int>(0));
    }  // its block is the first cached on the thread
    cached = linked_stack::pool_cache_bytes();
  }));
  EXPECT_EQ(asked, 0u);
  EXPECT_GT(cached, 0u);
  EXPECT_EQ(cached_at_end, 0u);
}
#endif

}  // namespace
