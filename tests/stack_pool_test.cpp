// SPDX-License-Identifier: BSL-1.0
// linked_stack::pool::Stack, the stack over a pool of its own, with the global
// allocation functions replaced by counting ones: a popped node is the next
// push's; blocks are taken only when one runs out, doubling in slots up to the
// cap, and every one goes back with the last allocator of the family; copies,
// moves, swaps and assignments never release a node into a pool that did not
// hand it out; what a pool hands back when it goes serves its family's next
// pool; a failed block allocation leaves the stack as it was; one pool
// stack per thread runs concurrently; whatever the node size, a pool holds
// no more than one block beyond its slots; and blocks at the cap are
// recycled through each thread's bounded cache, released when the thread
// ends. Typed over int and std::string.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "linked_stack_pool.hpp"
#include "support/count_new.hpp"
#include "support/failure_points.hpp"
#include "support/malloc_allocator.hpp"
#include "support/pool_cache.hpp"
#include "support/pool_exchanges.hpp"
#include "support/stack_test_util.hpp"
#include "support/thread_with_stack.hpp"

// Short enough for every library's small-string buffer (libc++ holds 10
// characters at 32 bits), so that no element allocates: every global
// allocation these tests count is a pool's.
template <>
inline std::string value<std::string>(int i) {
  return "v" + std::to_string(i);
}

namespace {

using count_new::counter;
using count_new::Snapshot;

using count_new::outstanding;
using pool_cache::CacheLimit;

// The thread caches keep no block unless a test asks for one (CacheLimit):
// every other test counts each block a pool releases.
// The first block a thread caches registers the release of its cache when
// the thread ends, which may take a global allocation until then (where the
// C++ runtime registers thread_local destructors itself): made here, before
// any test counts.
class NoBlockCache : public ::testing::Environment {
 public:
  void SetUp() override {
    using A = linked_stack::pool_allocator<int>;
    linked_stack::set_pool_cache_limit(std::size_t{1} << 20);
    {
      linked_stack::pool::Stack<int> s;
      for (std::size_t i = 0; i < 2 * A::max_block_slots(); ++i) {
        s.push(0);
      }
    }
    linked_stack::set_pool_cache_limit(0);
  }
};
const ::testing::Environment* const no_block_cache =
    ::testing::AddGlobalTestEnvironment(new NoBlockCache);

// A snapshot to count a whole test from. GoogleTest keeps the memory its
// first SCOPED_TRACE on a thread takes: taken here, that is not counted.
Snapshot counting_from_here() {
  { SCOPED_TRACE("the trace stack's first use"); }
  return Snapshot();
}

// Where each element lives, top first: unchanged while nodes change hands.
template <typename S>
std::vector<const typename S::value_type*> addresses(const S& s) {
  std::vector<const typename S::value_type*> out;
  for (const auto& element : s) {
    out.push_back(&element);
  }
  return out;
}

template <typename S>
S filled(int n) {
  return failure_points::filled<S>([] { return S(); }, n);
}

// Node ownership, recorded apart from the pools: each pool gets a tag where
// one is made (a default-constructed allocator, a copy's selected one), its
// allocator's copies carry the tag, and every node handed out is recorded with
// its pool's tag. A node released through an allocator of another tag goes
// into a pool that did not hand it out.
namespace ownership {

using ::MallocAllocator;

struct Record {
  // Each node handed out and not yet released, with its pool's tag.
  std::map<const void*, int, std::less<const void*>,
           MallocAllocator<std::pair<const void* const, int>>>
      owners;
  long long foreign_releases = 0;  // released into another pool
  long long handed_out_twice = 0;  // handed out while still held
  int tags = 0;
};
inline Record record;

// pool_allocator<T>, with each node's pool recorded. Everything else, the
// propagation traits and equality included, is pool_allocator's own.
template <typename T, typename Chunk = Node<T>>
class Tracked {
  using Inner = linked_stack::pool_allocator<T, Chunk>;
  using InnerTraits = std::allocator_traits<Inner>;

 public:
  using value_type = T;
  using propagate_on_container_copy_assignment =
      typename InnerTraits::propagate_on_container_copy_assignment;
  using propagate_on_container_move_assignment =
      typename InnerTraits::propagate_on_container_move_assignment;
  using propagate_on_container_swap =
      typename InnerTraits::propagate_on_container_swap;
  using is_always_equal = typename InnerTraits::is_always_equal;

  Tracked() : tag_(++record.tags) {}
  template <typename U>
  Tracked(const Tracked<U, Chunk>& other) noexcept
      : inner_(other.inner_), tag_(other.tag_) {}

  Tracked select_on_container_copy_construction() const {
    return Tracked(InnerTraits::select_on_container_copy_construction(inner_),
                   ++record.tags);
  }

  T* allocate(std::size_t n) {
    T* p = inner_.allocate(n);
    if (n == 1 && !record.owners.emplace(p, tag_).second) {
      ++record.handed_out_twice;
    }
    return p;
  }

  void deallocate(T* p, std::size_t n) noexcept {
    if (n == 1) {
      const auto owner = record.owners.find(p);
      if (owner == record.owners.end() || owner->second != tag_) {
        ++record.foreign_releases;
      }
      if (owner != record.owners.end()) {
        record.owners.erase(owner);
      }
    }
    inner_.deallocate(p, n);
  }

  template <typename U>
  bool operator==(const Tracked<U, Chunk>& other) const noexcept {
    return inner_ == other.inner_;
  }
  template <typename U>
  bool operator!=(const Tracked<U, Chunk>& other) const noexcept {
    return inner_ != other.inner_;
  }

 private:
  template <typename U, typename C>
  friend class Tracked;
  Tracked(const Inner& inner, int tag) : inner_(inner), tag_(tag) {}

  Inner inner_;
  int tag_;
};

// Checks, when a test ends, that no node went into a pool that did not hand
// it out, and that every node handed out came back.
class Checked : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_EQ(record.foreign_releases, 0);
    EXPECT_EQ(record.handed_out_twice, 0);
    EXPECT_TRUE(record.owners.empty());
    record = Record();
  }
};

}  // namespace ownership

// Readable names for the typed tests' element types.
struct ElementNames {
  template <typename T>
  static std::string GetName(int) {
    if constexpr (std::is_same_v<T, int>) {
      return "int";
    } else {
      return "string";
    }
  }
};
using Elements = ::testing::Types<int, std::string>;

template <typename T>
class PoolStack : public ownership::Checked {
 protected:
  using S = linked_stack::pool::Stack<T>;
  using TrackedStack = linked_stack::Stack<T, ownership::Tracked<T>>;

  // Every global allocation made during the test, pools and blocks included,
  // has been released by its end.
  void TearDown() override {
    ownership::Checked::TearDown();
    EXPECT_EQ(at_start_.new_outstanding(), 0);
  }

 private:
  const Snapshot at_start_ = counting_from_here();
};
TYPED_TEST_SUITE(PoolStack, Elements, ElementNames);

TYPED_TEST(PoolStack, APoppedNodeIsTheNextPushsNode) {
  using S = typename TestFixture::S;
  using T = TypeParam;
  S s = filled<S>(3);
  const auto places = addresses(s);
  const Snapshot before;
  s.pop();
  s.push(value<T>(7));
  EXPECT_EQ(&s.top(), places[0]);
  // Popped nodes come back last freed first: the pushes refill the same
  // places, bottom first.
  s.clear();
  for (int i = 0; i < 3; ++i) {
    s.push(value<T>(i));
  }
  EXPECT_EQ(before.new_allocations(), 0);
  EXPECT_EQ(before.new_releases(), 0);
  EXPECT_EQ(addresses(s), places);
}

TYPED_TEST(PoolStack, ClearKeepsTheBlocksAndDestructionReleasesThem) {
  using S = typename TestFixture::S;
  using T = TypeParam;
  const Snapshot at_start;
  {
    S s;
    EXPECT_EQ(at_start.new_allocations(), 1);  // the pool object; no block
    for (int i = 0; i < 1000; ++i) {
      s.push(value<T>(i));
    }
    const long long taken = at_start.new_allocations();
    EXPECT_GE(taken, 1 + 3);
    const Snapshot cleared;
    s.clear();
    EXPECT_EQ(cleared.new_releases(), 0);
    for (int i = 0; i < 1000; ++i) {
      s.push(value<T>(i));
    }
    EXPECT_EQ(cleared.new_allocations(), 0);  // the kept blocks served them
    EXPECT_EQ(s.size(), 1000);
  }
  EXPECT_EQ(at_start.new_outstanding(), 0);
}

// Giving a stack another pool hands the old one's memory back at once.
TYPED_TEST(PoolStack, AssigningOrSwappingAnEmptyStackHandsTheBlocksBack) {
  using S = typename TestFixture::S;
  using T = TypeParam;
  const std::vector<std::pair<std::string, std::function<void(S&)>>> ways = {
      {"s = S()", [](S& s) { s = S(); }},
      {"S().swap(s)", [](S& s) { S().swap(s); }},
  };
  for (const auto& [name, hand_back] : ways) {
    SCOPED_TRACE(name);
    const Snapshot making;
    S s = filled<S>(1000);
    const long long pool_and_blocks = making.new_allocations();
    const Snapshot before;
    hand_back(s);
    EXPECT_EQ(before.new_releases(), pool_and_blocks);
    EXPECT_EQ(before.new_allocations(), 1);  // the new, empty pool
    EXPECT_TRUE(s.empty());
    s.push(value<T>(1));
    EXPECT_EQ(s.top(), value<T>(1));
  }
}

// Each global allocation a push made: at which push, and of how many bytes.
struct BlockEvent {
  int push;
  std::size_t bytes;
};

TYPED_TEST(PoolStack, BlocksDoubleInSlotsUpToTheCapAndElementsNeverMove) {
  using S = typename TestFixture::S;
  using T = TypeParam;
  using A = linked_stack::pool_allocator<T>;
  constexpr int kMaxPushes = 1 << 19;
  constexpr int kCapBlocks = 3;  // pushes go on until this many at the cap
  const std::size_t cap_bytes =
      A::block_header_bytes() + A::max_block_slots() * A::slot_bytes();
  std::vector<BlockEvent> blocks;
  blocks.reserve(64);
  std::vector<const T*> places;
  places.reserve(kMaxPushes);
  S s;
  int cap_blocks = 0;
  for (int i = 0; i < kMaxPushes && cap_blocks < kCapBlocks; ++i) {
    const Snapshot before;
    s.push(value<T>(i));
    places.push_back(&s.top());
    ASSERT_LE(before.new_allocations(), 1) << "at push " << i;
    if (before.new_allocations() == 1) {
      blocks.push_back({i, before.new_bytes()});
      cap_blocks += before.new_bytes() == cap_bytes;
    }
  }
  ASSERT_EQ(cap_blocks, kCapBlocks);
  EXPECT_LE(cap_bytes, A::max_block_bytes);
  EXPECT_GT(cap_bytes + A::slot_bytes(), A::max_block_bytes);
  ASSERT_EQ(blocks.front().push, 0);
  std::size_t slots = A::first_block_slots();
  EXPECT_LE(A::block_header_bytes() + slots * A::slot_bytes(),
            A::first_block_bytes);
  for (std::size_t k = 0; k + 1 < blocks.size(); ++k) {
    SCOPED_TRACE("block " + std::to_string(k));
    // A block is its header and its slots, and each of them serves a push.
    EXPECT_EQ(blocks[k].bytes,
              A::block_header_bytes() + slots * A::slot_bytes());
    EXPECT_EQ(static_cast<std::size_t>(blocks[k + 1].push - blocks[k].push),
              slots);
    slots = std::min(2 * slots, A::max_block_slots());
  }
  // No push moved an element already held.
  std::vector<const T*> bottom_first = addresses(s);
  std::reverse(bottom_first.begin(), bottom_first.end());
  EXPECT_EQ(bottom_first, places);
}

// Copies get pools of their own: none of the copy's nodes is one its source
// freed, and the copy releases nothing into its source's pool.
TYPED_TEST(PoolStack, ACopyHasAPoolOfItsOwn) {
  using S = typename TestFixture::TrackedStack;
  S source = filled<S>(5);
  const auto all = addresses(source);
  source.pop();
  source.pop();  // two free nodes in the source's pool
  const S copy(source);
  EXPECT_TRUE(copy.get_allocator() != source.get_allocator());
  EXPECT_EQ(top_first(copy), top_first(source));
  for (const auto* place : addresses(copy)) {
    EXPECT_EQ(std::count(all.begin(), all.end(), place), 0);
  }
  // An allocator-extended copy into a given pool takes its nodes from it.
  const S again(source, copy.get_allocator());
  EXPECT_TRUE(again.get_allocator() == copy.get_allocator());
  EXPECT_EQ(top_first(again), top_first(source));
}

TYPED_TEST(PoolStack, AMoveHandsTheNodesOverWithTheirPool) {
  using S = typename TestFixture::TrackedStack;
  S source = filled<S>(5);
  const auto places = addresses(source);
  const auto elements = top_first(source);
  const auto pool = source.get_allocator();
  const Snapshot before;
  S moved(std::move(source));
  EXPECT_EQ(before.new_allocations(), 0);
  EXPECT_EQ(addresses(moved), places);
  EXPECT_EQ(top_first(moved), elements);
  EXPECT_TRUE(moved.get_allocator() == pool);
  // The moved-from stack is empty and still equal, but keeps none of the
  // pool: what it pushes comes from a slot of its own, and the node the
  // moved stack frees stays the moved stack's.
  EXPECT_TRUE(source.empty());
  EXPECT_TRUE(source.get_allocator() == pool);
  moved.pop();
  source.push(elements[0]);
  EXPECT_EQ(std::count(places.begin(), places.end(), &source.top()), 0);
  moved.push(elements[0]);
  EXPECT_EQ(&moved.top(), places[0]);
  moved.pop();
  // Into another pool: each element moves into a node of that pool.
  const S other;
  S elsewhere(std::move(moved), other.get_allocator());
  EXPECT_TRUE(elsewhere.get_allocator() == other.get_allocator());
  EXPECT_EQ(top_first(elsewhere),
            std::vector<TypeParam>(elements.begin() + 1, elements.end()));
  EXPECT_TRUE(moved.empty());
}

// A stack that holds nodes but no pool (given by an allocator-extended move
// with the allocator of a moved-from stack) releases them into the registry,
// where the pool it makes at its next push finds them.
TYPED_TEST(PoolStack, AStackWithoutAPoolReleasesIntoTheRegistry) {
  using S = typename TestFixture::TrackedStack;
  using T = TypeParam;
  S first = filled<S>(3);
  S second(std::move(first));  // first keeps the family, but no pool
  const auto places = addresses(second);
  S third(std::move(second), first.get_allocator());
  EXPECT_EQ(addresses(third), places);
  third.pop();
  const Snapshot before;
  third.push(value<T>(9));
  EXPECT_EQ(&third.top(), places[0]);
  EXPECT_EQ(before.new_allocations(), 1);  // a pool for third
  EXPECT_EQ(top_first(third),
            (std::vector<T>{value<T>(9), value<T>(1), value<T>(0)}));
}

// A pool that goes while others of its family live on (the moved stack goes,
// its moved-from source stays) hands its free slots and the unused rest of
// its block back: the source's next pool, the first pool taken again, is
// served from them, slot by slot, before any new block.
TYPED_TEST(PoolStack, ARetiredPoolsSlotsAndRegionServeTheFamilysNextPool) {
  using S = typename TestFixture::S;
  using T = TypeParam;
  using A = linked_stack::pool_allocator<T>;
  S source = filled<S>(2);
  const auto freed = addresses(source);
  {
    const S moved(std::move(source));
  }  // the first pool goes; source keeps the family
  const auto slots = static_cast<int>(A::first_block_slots());
  std::vector<const T*> places;
  places.reserve(A::first_block_slots());
  const Snapshot before;
  for (int i = 0; i < slots; ++i) {
    source.push(value<T>(i));
    places.push_back(&source.top());
  }
  EXPECT_EQ(before.new_allocations(), 0);
  EXPECT_TRUE(std::is_permutation(freed.begin(), freed.end(), places.begin()));
  std::vector<const T*> sorted = places;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
  const Snapshot next;
  source.push(value<T>(slots));
  EXPECT_EQ(next.new_allocations(), 1);
  EXPECT_EQ(next.new_bytes(), A::block_header_bytes() +
                                  2 * A::first_block_slots() * A::slot_bytes());
}

TYPED_TEST(PoolStack, SwapExchangesTheNodesAndThePools) {
  using S = typename TestFixture::TrackedStack;
  S a = filled<S>(2);
  S b = filled<S>(7);
  const auto a_pool = a.get_allocator();
  const auto b_pool = b.get_allocator();
  const auto a_places = addresses(a);
  const auto b_places = addresses(b);
  const Snapshot before;
  a.swap(b);
  const long long swap_allocations = before.new_allocations();
  const long long swap_releases = before.new_releases();
  EXPECT_EQ(addresses(a), b_places);
  EXPECT_EQ(addresses(b), a_places);
  EXPECT_TRUE(a.get_allocator() == b_pool);
  EXPECT_TRUE(b.get_allocator() == a_pool);
  const Snapshot again;
  swap(a, b);  // found by argument-dependent lookup
  EXPECT_EQ(again.new_allocations(), 0);
  EXPECT_EQ(again.new_releases(), 0);
  EXPECT_EQ(swap_allocations, 0);
  EXPECT_EQ(swap_releases, 0);
  EXPECT_EQ(addresses(a), a_places);
  EXPECT_TRUE(a.get_allocator() == a_pool);
  // Each pops into its own pool and pushes from it again.
  b.pop();
  b.push(value<TypeParam>(1));
  EXPECT_EQ(&b.top(), b_places[0]);
}

// Copy assignment does not propagate: the target keeps its pool and builds
// the copies there, reusing the nodes its old elements freed.
TYPED_TEST(PoolStack, CopyAssignmentBuildsTheCopiesInTheTargetsPool) {
  using S = typename TestFixture::TrackedStack;
  S target = filled<S>(6);
  const auto target_pool = target.get_allocator();
  const S source = filled<S>(3);
  const auto source_places = addresses(source);
  target = source;
  EXPECT_TRUE(target.get_allocator() == target_pool);
  EXPECT_TRUE(target.get_allocator() != source.get_allocator());
  EXPECT_EQ(top_first(target), top_first(source));
  EXPECT_EQ(addresses(source), source_places);
  const Snapshot before;
  target = source;  // again: the freed nodes serve it
  EXPECT_EQ(before.new_allocations(), 0);
}

// Move assignment propagates: the target takes the source's nodes and pool,
// and its old pool, shared with nothing else, goes with all its blocks.
TYPED_TEST(PoolStack, MoveAssignmentTakesTheSourcesPoolAndReleasesTheOld) {
  using S = typename TestFixture::TrackedStack;
  const Snapshot making;
  S target = filled<S>(100);
  const long long old_pool_and_blocks = making.new_allocations();
  S source = filled<S>(4);
  const auto source_pool = source.get_allocator();
  const auto places = addresses(source);
  const auto elements = top_first(source);
  const Snapshot before;
  target = std::move(source);
  EXPECT_EQ(before.new_allocations(), 0);
  EXPECT_EQ(before.new_releases(), old_pool_and_blocks);
  EXPECT_TRUE(target.get_allocator() == source_pool);
  EXPECT_EQ(addresses(target), places);
  EXPECT_EQ(top_first(target), elements);
  EXPECT_TRUE(source.empty());
}

#if defined(__cpp_lib_ranges) && __cpp_lib_ranges >= 201911L
// push_range builds its elements in a temporary stack with a copy of the
// allocator, taken before the pool has allocated anything: that copy shares
// the pool, and the nodes it builds are the ones the stack freed.
TYPED_TEST(PoolStack, PushRangeTakesItsNodesFromTheStacksOwnPool) {
  using S = typename TestFixture::TrackedStack;
  using T = TypeParam;
  S s;
  const std::vector<T> values = {value<T>(1), value<T>(2)};
  s.push_range(values);
  const auto places = addresses(s);
  s.clear();
  const Snapshot before;
  s.push_range(values);
  EXPECT_EQ(before.new_allocations(), 0);
  EXPECT_EQ(addresses(s), places);
}
#endif

// A failure point is a global allocation, all of which are the pools' (the
// elements allocate nothing): the pool object, and each block.
using BlockFault = count_new::AllocationFault;

// Pushes until a push needs a new block, which is made to fail: the newest
// block is then full, and the next node taken needs another.
template <typename S>
void fill_newest_block(S& s) {
  for (int i = 0; i < (1 << 20); ++i) {
    counter.fail_nth(1);
    try {
      s.push(value<typename S::value_type>(1000 + i));
    } catch (const std::bad_alloc&) {
      counter.disarm();
      return;
    }
  }
  counter.disarm();
  ADD_FAILURE() << "no push needed a block";
}

// Every node-making operation, on stacks whose newest block is full.
template <typename S>
std::vector<failure_points::FailureCase<S>> cases_needing_a_block() {
  auto cases = failure_points::failure_cases<S>([] { return S(); });
  for (auto& c : cases) {
    c.setup = [setup = c.setup] {
      S s = setup();
      fill_newest_block(s);
      return s;
    };
  }
  return cases;
}

// The global allocations a successful run of c makes.
template <typename S>
int allocations_of(const failure_points::FailureCase<S>& c) {
  S s = c.setup();
  const Snapshot before;
  c.operation(s);
  return static_cast<int>(before.new_allocations());
}

TYPED_TEST(PoolStack, AFailedBlockAllocationLeavesTheStackAsItWas) {
  using S = typename TestFixture::S;
  BlockFault fault;
  for (const auto& c : cases_needing_a_block<S>()) {
    SCOPED_TRACE(c.name);
    const int points = allocations_of(c);
    EXPECT_GE(points, 1);
    EXPECT_EQ(failure_points::for_each_failure_point(fault, c.setup,
                                                     c.operation, outstanding),
              points);
  }
}

// After a failed block allocation the pool is as it was: the next push takes
// the block the failed one asked for, and older elements stay where they are.
TYPED_TEST(PoolStack, AfterAFailedBlockTheNextPushGetsTheSameBlock) {
  using S = typename TestFixture::S;
  using T = TypeParam;
  std::size_t asked = 0;
  {
    S fresh = filled<S>(1);
    fill_newest_block(fresh);
    const Snapshot before;
    fresh.push(value<T>(0));
    asked = before.new_bytes();
  }
  S s = filled<S>(1);
  fill_newest_block(s);
  const auto contents = top_first(s);
  const auto places = addresses(s);
  counter.fail_nth(1);
  EXPECT_THROW(s.push(value<T>(-1)), std::bad_alloc);
  counter.disarm();
  const Snapshot before;
  s.push(value<T>(-2));
  EXPECT_EQ(before.new_allocations(), 1);
  EXPECT_EQ(before.new_bytes(), asked);
  s.pop();
  EXPECT_EQ(top_first(s), contents);
  EXPECT_EQ(addresses(s), places);
}

// Pushes and pops through the stack, checking every element on the way;
// returns the number of elements that were not what was pushed.
template <typename S>
int exercise(S& s, int base, int depth, int rounds) {
  using T = typename S::value_type;
  int wrong = 0;
  for (int r = 0; r < rounds; ++r) {
    const int first = base + r * depth;
    for (int i = 0; i < depth; ++i) {
      s.push(value<T>(first + i));
    }
    int i = depth;
    for (const T& element : s) {
      wrong += element != value<T>(first + --i);
    }
    for (int j = 0; j < depth / 2; ++j) {  // steady: a push for each pop
      s.pop();
      s.push(value<T>(first + depth - 1));
    }
    for (i = depth; i-- > 0;) {
      wrong += s.top() != value<T>(first + i);
      s.pop();
    }
    wrong += !s.empty();
  }
  return wrong;
}

// The pools are grown here first, so that the threads make no global
// allocation: the counting replacements' plain counters then see no
// concurrent use, and the pools alone are shared with nothing.
TYPED_TEST(PoolStack, OnePoolStackPerThreadRunsConcurrently) {
  using S = typename TestFixture::S;
  constexpr int kThreads = 4;
  constexpr int kDepth = 2000;
  constexpr int kRounds = 50;
  std::vector<S> stacks(kThreads);
  for (S& s : stacks) {
    for (int i = 0; i < kDepth; ++i) {
      s.push(value<TypeParam>(i));
    }
    s.clear();
  }
  std::vector<int> wrong(kThreads, -1);
  std::vector<std::function<void()>> jobs;
  for (int t = 0; t < kThreads; ++t) {
    jobs.push_back([&stacks, &wrong, t] {
      wrong[t] = exercise(stacks[t], t * 1000000, kDepth, kRounds);
    });
  }
  ASSERT_TRUE(thread_with_stack::run_together(256 * 1024, std::move(jobs)));
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(wrong[t], 0) << "thread " << t;
  }
}

// After every exchange, each stack's pushes take none of the nodes the other
// freed: the two share no free list and no unused region, with or without
// clear() between.
TYPED_TEST(PoolStack, AfterEveryExchangeNeitherStackTakesTheOthersFreeNodes) {
  using S = typename TestFixture::TrackedStack;
  using T = TypeParam;
  for (const auto& exchange : pool_exchanges::exchanges<S>()) {
    for (const bool clear : {false, true}) {
      SCOPED_TRACE(std::string(exchange.name) +
                   (clear ? ", then clear()" : ""));
      S a = filled<S>(40);
      std::optional<S> b;
      if (!exchange.constructs) {
        b.emplace(filled<S>(30));
      }
      exchange.run(a, b);
      if (clear) {
        a.clear();
        b->clear();
      }
      // Each frees every node it holds, then the other pushes.
      const auto a_freed = addresses(a);
      a.clear();
      for (int i = 0; i < 50; ++i) {
        b->push(value<T>(i));
      }
      for (const auto* place : addresses(*b)) {
        EXPECT_EQ(std::count(a_freed.begin(), a_freed.end(), place), 0);
      }
      const auto b_freed = addresses(*b);
      b->clear();
      for (int i = 0; i < 50; ++i) {
        a.push(value<T>(i));
      }
      for (const auto* place : addresses(a)) {
        EXPECT_EQ(std::count(b_freed.begin(), b_freed.end(), place), 0);
      }
    }
  }
}

// pool_allocator<T> with its deallocations counted where the test says, and
// its say on whether its destruction releases every node.
template <typename T, typename Chunk = Node<T>>
class DropCounting {
 public:
  using value_type = T;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;
  using is_always_equal = std::false_type;

  explicit DropCounting(int* deallocations) : deallocations_(deallocations) {}
  template <typename U>
  DropCounting(const DropCounting<U, Chunk>& other) noexcept
      : inner_(other.inner_), deallocations_(other.deallocations_) {}

  T* allocate(std::size_t n) { return inner_.allocate(n); }
  void deallocate(T* p, std::size_t n) noexcept {
    ++*deallocations_;
    inner_.deallocate(p, n);
  }
  bool drops_nodes_with_itself() const noexcept {
    return inner_.drops_nodes_with_itself();
  }

  template <typename U>
  bool operator==(const DropCounting<U, Chunk>& other) const noexcept {
    return inner_ == other.inner_;
  }
  template <typename U>
  bool operator!=(const DropCounting<U, Chunk>& other) const noexcept {
    return inner_ != other.inner_;
  }

 private:
  template <typename U, typename C>
  friend class DropCounting;
  linked_stack::pool_allocator<T, Chunk> inner_;
  int* deallocations_;
};

// A stack whose allocator is the only one of its family goes without
// releasing its trivially destructible elements' nodes one by one; with
// another allocator of the family alive (a kept copy, a moved-from stack),
// or elements to destroy, it releases each. Nothing leaks either way.
TYPED_TEST(PoolStack, DestructionDropsTheNodesOnlyWhereOneAllocatorHoldsThem) {
  using T = TypeParam;
  using A = DropCounting<T>;
  using S = linked_stack::Stack<T, A>;
  constexpr int kSize = 100;
  const auto fill = [](S& s) {
    for (int i = 0; i < kSize; ++i) {
      s.push(value<T>(i));
    }
  };
  int released = 0;
  {
    S s{A(&released)};
    fill(s);
  }
  EXPECT_EQ(released, std::is_trivially_destructible_v<T> ? 0 : kSize);
  released = 0;
  {
    std::optional<A> kept;
    {
      S s{A(&released)};
      fill(s);
      kept.emplace(s.get_allocator());
    }
    EXPECT_EQ(released, kSize);
  }
  released = 0;
  {
    S source{A(&released)};
    fill(source);
    const S moved(std::move(source));
  }
  EXPECT_EQ(released, kSize);
}

// The size of a block at the cap, for nodes of T.
template <typename T>
std::size_t cap_block_bytes() {
  using A = linked_stack::pool_allocator<T>;
  return A::block_header_bytes() + A::max_block_slots() * A::slot_bytes();
}

// Pushes onto s until it has taken blocks more blocks at the cap.
template <typename S>
void push_cap_blocks(S& s, int blocks) {
  const std::size_t cap = cap_block_bytes<typename S::value_type>();
  for (int i = 0; blocks > 0; ++i) {
    const Snapshot before;
    s.push(value<typename S::value_type>(i));
    blocks -= before.new_bytes() == cap;
  }
}

// Blocks outlive their family in the thread's cache, and the next family
// to grow on the thread takes them, step for step, instead of new ones.
TYPED_TEST(PoolStack, BlocksAreRecycledThroughTheThreadsCache) {
  using S = typename TestFixture::S;
  using T = TypeParam;
  const CacheLimit limit(8 * cap_block_bytes<T>());
  std::size_t family_bytes = 0;
  int pushes = 0;
  {
    S s;
    const Snapshot blocks;
    push_cap_blocks(s, 3);
    family_bytes = blocks.new_bytes();
    pushes = s.size();
    const Snapshot before;
    s = S();
    EXPECT_EQ(linked_stack::pool_cache_bytes(), family_bytes);
    EXPECT_EQ(before.new_releases(), 1);  // the registry only
  }
  const Snapshot before;
  {
    S s;
    for (int i = 0; i < pushes; ++i) {
      s.push(value<T>(i));
    }
    EXPECT_EQ(before.new_allocations(), 1);  // the registry only
    EXPECT_EQ(linked_stack::pool_cache_bytes(), 0u);
  }
  EXPECT_EQ(linked_stack::pool_cache_bytes(), family_bytes);
  EXPECT_EQ(before.new_releases(), 1);
}

// A family that finds no cached block of its first size takes one at the cap
// if the thread's cache holds one, and grows from the cap on.
TYPED_TEST(PoolStack, AFamilyFindingOnlyACapBlockCachedStartsAtTheCap) {
  using S = typename TestFixture::S;
  using T = TypeParam;
  using A = linked_stack::pool_allocator<T>;
  const std::size_t cap = cap_block_bytes<T>();
  const CacheLimit limit(cap);
  {
    S s;
    push_cap_blocks(s, 1);
  }  // the newest block, the one at the cap, goes first and alone fits
  ASSERT_EQ(linked_stack::pool_cache_bytes(), cap);
  const Snapshot before;
  S s;
  for (std::size_t i = 0; i < A::max_block_slots(); ++i) {
    s.push(value<T>(static_cast<int>(i)));
  }
  EXPECT_EQ(before.new_allocations(), 1);  // the registry only
  EXPECT_EQ(linked_stack::pool_cache_bytes(), 0u);
  const Snapshot next;
  s.push(value<T>(0));
  EXPECT_EQ(next.new_allocations(), 1);
  EXPECT_EQ(next.new_bytes(), cap);
}

// The cache keeps to its limit, set_pool_cache_limit trims the calling
// thread's cache to a new one, and trim_pool_cache to what it is asked.
TYPED_TEST(PoolStack, TheCacheKeepsToItsLimitAndTrims) {
  using S = typename TestFixture::S;
  const std::size_t cap = cap_block_bytes<TypeParam>();
  const CacheLimit limit(2 * cap);
  EXPECT_EQ(linked_stack::pool_cache_limit(), 2 * cap);
  {
    S s;
    push_cap_blocks(s, 4);
  }
  EXPECT_EQ(linked_stack::pool_cache_bytes(), 2 * cap);
  const Snapshot before;
  linked_stack::trim_pool_cache(cap);
  EXPECT_EQ(before.new_releases(), 1);
  EXPECT_EQ(linked_stack::pool_cache_bytes(), cap);
  linked_stack::set_pool_cache_limit(cap - 1);
  EXPECT_EQ(before.new_releases(), 2);
  EXPECT_EQ(linked_stack::pool_cache_bytes(), 0u);
  {
    S s;
    push_cap_blocks(s, 1);
  }
  // The block at the cap is over the limit; smaller ones may fit.
  EXPECT_LE(linked_stack::pool_cache_bytes(), cap - 1);
}

// A thread's cached blocks go back when the thread ends; a family whose last
// allocator goes on another thread than the one that took its blocks puts
// them in that thread's cache.
TYPED_TEST(PoolStack, AThreadsCacheGoesWhenTheThreadEnds) {
  using S = typename TestFixture::S;
  const std::size_t cap = cap_block_bytes<TypeParam>();
  const CacheLimit limit(8 * cap);
  const Snapshot before;
  std::size_t cached_there = 0;
  std::size_t cached_here = 0;
  std::optional<S> handed(std::in_place);
  push_cap_blocks(*handed, 2);
  ASSERT_TRUE(thread_with_stack::run(256 * 1024, [&] {
    {
      S s;
      push_cap_blocks(s, 1);
    }
    {
      const S taken(std::move(*handed));
      handed.reset();
    }  // the last allocator of the family goes here
    cached_there = linked_stack::pool_cache_bytes();
  }));
  cached_here = linked_stack::pool_cache_bytes();
  EXPECT_GE(cached_there, 3 * cap);  // and the blocks below the cap
  EXPECT_EQ(cached_here, 0u);
  EXPECT_EQ(before.new_outstanding(), 0);
}

// However high its limit in bytes, a thread's cache holds no more than
// pool_cache_max_blocks blocks.
TEST(PoolBlockCache, HoldsAtMostItsNumberOfBlocks) {
  struct Large {
    unsigned char bytes[300000];
  };
  using A = linked_stack::pool_allocator<Large, Large>;
  static_assert(A::max_block_slots() == 1, "one slot a block");
  const std::size_t block = A::block_header_bytes() + A::slot_bytes();
  const std::size_t blocks = linked_stack::pool_cache_max_blocks + 6;
  const CacheLimit limit(2 * blocks * block);
  const Snapshot before;
  {
    A a;
    std::vector<Large*> taken;
    for (std::size_t i = 0; i < blocks; ++i) {
      taken.push_back(a.allocate(1));
    }
    for (Large* p : taken) {
      a.deallocate(p, 1);
    }
  }
  EXPECT_EQ(linked_stack::pool_cache_bytes(),
            linked_stack::pool_cache_max_blocks * block);
  EXPECT_EQ(before.new_outstanding(),
            static_cast<long long>(linked_stack::pool_cache_max_blocks));
}

// The node sizes a block schedule is checked for, from a byte to 300 kB.
template <std::size_t N>
struct Bytes {
  unsigned char bytes[N];
};
template <std::size_t N>
using Size = std::integral_constant<std::size_t, N>;
using NodeSizes = ::testing::Types<Size<1>, Size<8>, Size<24>, Size<100>,
                                   Size<1000>, Size<4097>, Size<100008>,
                                   Size<200008>, Size<270008>, Size<300000>>;

template <typename N>
class PoolBlockSchedule : public ::testing::Test {};
TYPED_TEST_SUITE(PoolBlockSchedule, NodeSizes);

// Whatever the node size, a block is a header and whole slots, and a pool
// holds no more than one block beyond the slots it handed out: grown through
// the schedule to a few blocks at the cap, and part of the way into another.
TYPED_TEST(PoolBlockSchedule, APoolHoldsAtMostOneBlockBeyondItsSlots) {
  using Chunk = Bytes<TypeParam::value>;
  using A = linked_stack::pool_allocator<Chunk, Chunk>;
  std::size_t count = 0;
  for (std::size_t slots = A::first_block_slots(); slots < A::max_block_slots();
       slots *= 2) {
    count += slots;
  }
  count += 2 * A::max_block_slots() + A::max_block_slots() / 2 + 1;
  const std::size_t cap =
      A::block_header_bytes() + A::max_block_slots() * A::slot_bytes();
  EXPECT_GE(A::slot_bytes(), sizeof(Chunk));
  EXPECT_LT(A::slot_bytes(), sizeof(Chunk) + 2 * sizeof(void*));
  EXPECT_GE(A::max_block_slots(), 1u);
  A a;
  std::vector<Chunk*> taken;
  taken.reserve(count);
  const Snapshot before;
  for (std::size_t i = 0; i < count; ++i) {
    const Snapshot block;
    taken.push_back(a.allocate(1));
    if (block.new_allocations() == 1) {
      const std::size_t bytes = block.new_bytes();
      EXPECT_LE(bytes, std::max(cap, A::max_block_bytes)) << "at slot " << i;
      EXPECT_EQ((bytes - A::block_header_bytes()) % A::slot_bytes(), 0u)
          << "at slot " << i;
    }
  }
  const std::size_t held = before.new_bytes();
  const std::size_t slots = count * A::slot_bytes();
  EXPECT_LE(held - slots, cap) << "held " << held << " for " << slots;
  for (Chunk* p : taken) {
    a.deallocate(p, 1);
  }
}

using A = linked_stack::pool_allocator<int>;
using NodeA = std::allocator_traits<A>::rebind_alloc<Node<int>>;

TEST(PoolAllocator, CopiesShareAPoolAndOnlyTheyCompareEqual) {
  A a;
  A b;
  EXPECT_TRUE(a != b);
  EXPECT_FALSE(a == b);
  const A copy(a);
  const NodeA rebound(a);
  EXPECT_TRUE(copy == a);
  EXPECT_TRUE(rebound == a);
  EXPECT_TRUE(a == rebound);
  EXPECT_TRUE(A(rebound) == a);
  const A moved(std::move(b));  // a move is a copy: b keeps its pool
  EXPECT_TRUE(moved == b);
  EXPECT_TRUE(a.select_on_container_copy_construction() != a);
  b = a;
  EXPECT_TRUE(b == a);
  EXPECT_TRUE(moved != a);
  // Any copy releases what another allocated, and the pool's next node is it.
  NodeA x(a);
  NodeA y(copy);
  Node<int>* node = x.allocate(1);
  y.deallocate(node, 1);
  EXPECT_EQ(NodeA(b).allocate(1), node);
  x.deallocate(node, 1);
}

TEST(PoolAllocator, ItsTraitsLeaveEachStackItsPoolAndLetNodesChangeHands) {
  using Traits = std::allocator_traits<NodeA>;
  EXPECT_FALSE(Traits::propagate_on_container_copy_assignment::value);
  EXPECT_TRUE(Traits::propagate_on_container_move_assignment::value);
  EXPECT_TRUE(Traits::propagate_on_container_swap::value);
  EXPECT_FALSE(Traits::is_always_equal::value);
  EXPECT_TRUE((std::is_same_v<Traits::rebind_alloc<int>, A>));
  EXPECT_TRUE((std::is_same_v<linked_stack::pool::Stack<int>,
                              linked_stack::Stack<int, A>>));
}

TEST(PoolAllocator, ThePoolGoesWithTheLastAllocatorSharingIt) {
  const Snapshot before;
  {
    const NodeA survivor = [] {
      A first;
      NodeA copy(first);
      copy.deallocate(copy.allocate(1), 1);
      return copy;
    }();
    EXPECT_EQ(before.new_allocations(), 2);  // the pool and one block
    EXPECT_EQ(before.new_releases(), 0);     // first went; the copy holds it
  }
  EXPECT_EQ(before.new_releases(), 2);
}

// Only one object of the chunk's size, aligned no more than the chunk, comes
// from the pool; any other request is the global operator new's.
TEST(PoolAllocator, AnyOtherRequestGoesToTheGlobalOperatorNew) {
  using Chunk = Node<int>;
  struct alignas(2 * alignof(Chunk)) Stricter {
    unsigned char bytes[sizeof(Chunk)];
  };
  static_assert(sizeof(Stricter) == sizeof(Chunk));
  A a;
  NodeA nodes(a);
  std::allocator_traits<A>::rebind_alloc<char> chars(a);
  std::allocator_traits<A>::rebind_alloc<Stricter> stricter(a);
  EXPECT_TRUE(chars == nodes);
  Snapshot before;
  Chunk* first = nodes.allocate(1);
  Chunk* second = nodes.allocate(1);
  EXPECT_EQ(before.new_allocations(), 1);  // one block for both
  EXPECT_EQ(before.new_bytes(), A::first_block_bytes);
  EXPECT_EQ(second, first + 1);

  struct Request {
    std::function<void*()> allocate;
    std::function<void(void*)> deallocate;
    std::size_t bytes;
    std::size_t alignment;
  };
  const std::vector<Request> elsewhere = {
      {[&] { return nodes.allocate(2); },
       [&](void* p) { nodes.deallocate(static_cast<Chunk*>(p), 2); },
       2 * sizeof(Chunk), alignof(Chunk)},
      {[&] { return chars.allocate(sizeof(Chunk)); },
       [&](void* p) { chars.deallocate(static_cast<char*>(p), sizeof(Chunk)); },
       sizeof(Chunk), 1},
      {[&] { return chars.allocate(1); },
       [&](void* p) { chars.deallocate(static_cast<char*>(p), 1); }, 1, 1},
      {[&] { return stricter.allocate(1); },
       [&](void* p) { stricter.deallocate(static_cast<Stricter*>(p), 1); },
       sizeof(Stricter), alignof(Stricter)},
      {[&] { return a.allocate(1); },
       [&](void* p) { a.deallocate(static_cast<int*>(p), 1); }, sizeof(int),
       alignof(int)},
  };
  for (std::size_t i = 0; i < elsewhere.size(); ++i) {
    SCOPED_TRACE("request " + std::to_string(i));
    const Request& request = elsewhere[i];
    const Snapshot around;
    void* p = request.allocate();
    EXPECT_EQ(around.new_allocations(), 1);
    EXPECT_EQ(around.new_bytes(), request.bytes);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % request.alignment, 0u);
    request.deallocate(p);
    EXPECT_EQ(around.new_releases(), 1);
  }
  const Snapshot too_many;
  EXPECT_THROW(static_cast<void>(a.allocate(static_cast<std::size_t>(-1) / 2)),
               std::bad_array_new_length);
  EXPECT_EQ(too_many.new_allocations(), 0);
  nodes.deallocate(first, 1);
  nodes.deallocate(second, 1);
  EXPECT_EQ(nodes.allocate(1), second);  // the last one freed
  nodes.deallocate(second, 1);
}

struct alignas(64) Wide {
  int id;
};

TEST(PoolAllocator, OverAlignedNodesComeFromAlignedBlocks) {
  const Snapshot before;
  {
    linked_stack::pool::Stack<Wide> s;
    for (int i = 0; i < 50; ++i) {
      s.push(Wide{i});
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&s.top()) % alignof(Wide), 0u);
    }
    EXPECT_GE(before.new_aligned_allocations(), 2);  // blocks, not the pool
    EXPECT_EQ(s.top().id, 49);
  }
  EXPECT_EQ(before.new_aligned_releases(), before.new_aligned_allocations());
  EXPECT_EQ(before.new_outstanding(), 0);
}

// A stack of its own type: the element is incomplete where the stack is
// named. The source of an assignment may live inside the target's element.
struct Tree {
  int label = 0;
  linked_stack::Stack<Tree, ownership::Tracked<Tree>> children;
};
using Forest = linked_stack::Stack<Tree, ownership::Tracked<Tree>>;

// A root's children: labels 10, 11, 12 (12 on top), each with two children
// of its own, 100 * label and 100 * label + 1.
Forest make_forest() {
  Forest forest;
  for (int label = 10; label < 13; ++label) {
    forest.emplace().label = label;
    for (int i = 0; i < 2; ++i) {
      forest.top().children.emplace().label = 100 * label + i;
    }
  }
  return forest;
}

std::vector<int> labels(const Forest& forest) {
  std::vector<int> out;
  for (const Tree& tree : forest) {
    out.push_back(tree.label);
  }
  return out;
}

class PoolStackOfItsOwnType : public ownership::Checked {
 protected:
  void TearDown() override {
    ownership::Checked::TearDown();
    EXPECT_EQ(at_start_.new_outstanding(), 0);
  }

 private:
  const Snapshot at_start_ = counting_from_here();
};

TEST_F(PoolStackOfItsOwnType, CopyAssignmentFromItsOwnElement) {
  Forest forest = make_forest();
  const auto pool = forest.get_allocator();
  forest = forest.top().children;
  EXPECT_EQ(labels(forest), (std::vector<int>{1201, 1200}));
  EXPECT_TRUE(forest.get_allocator() == pool);
}

TEST_F(PoolStackOfItsOwnType, MoveAssignmentFromItsOwnElement) {
  Forest forest = make_forest();
  const auto pool = forest.top().children.get_allocator();
  forest = std::move(forest.top().children);
  EXPECT_EQ(labels(forest), (std::vector<int>{1201, 1200}));
  EXPECT_TRUE(forest.get_allocator() == pool);
}

TEST_F(PoolStackOfItsOwnType, ACopiedTreeHasPoolsOfItsOwnAtEveryLevel) {
  const Forest forest = make_forest();
  const Forest copy = forest;
  EXPECT_EQ(labels(copy), labels(forest));
  EXPECT_TRUE(copy.get_allocator() != forest.get_allocator());
  EXPECT_TRUE(copy.top().children.get_allocator() !=
              forest.top().children.get_allocator());
  EXPECT_EQ(labels(copy.top().children), (std::vector<int>{1201, 1200}));
}

}  // namespace

// Every member compiled, called or not.
template class linked_stack::pool_allocator<int>;
template class linked_stack::pool_allocator<std::string>;
template class linked_stack::Stack<int, linked_stack::pool_allocator<int>>;
template class linked_stack::Stack<std::string,
                                   linked_stack::pool_allocator<std::string>>;
