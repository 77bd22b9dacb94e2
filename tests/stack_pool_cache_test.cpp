// SPDX-License-Identifier: BSL-1.0
// Each thread's cache of free blocks behind linked_stack::pool::Stack, with
// the global allocation functions replaced by counting ones: one block goes
// from family to family through the cache for as long as they take it and
// put it back; a thread's cache is made by the first block the thread
// caches, not by growing, trimming or asking, and a stack that a thread_local
// destructor releases after the cache ended hands its blocks straight to
// operator delete. On Windows, where the cache lives on the C heap, its
// storage goes back there when its thread ends, and a thread whose cache the
// system cannot store caches nothing and keeps nothing.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <limits>
#include <optional>

#if defined(_WIN32)
#include <malloc.h>  // _heapwalk
#endif

#include "linked_stack_pool.hpp"
#include "support/count_new.hpp"
#include "support/pool_cache.hpp"
#include "support/thread_with_stack.hpp"

namespace {

using count_new::Snapshot;
using pool_cache::CacheLimit;

constexpr std::size_t kThreadStack = 256 * 1024;

// One slot a block: each allocation of a family takes a block of its own,
// the same size for every family.
struct Large {
  unsigned char bytes[300000];
};
using LargeAllocator = linked_stack::pool_allocator<Large, Large>;
static_assert(LargeAllocator::max_block_slots() == 1, "one slot a block");
constexpr std::size_t kLargeBlock =
    LargeAllocator::block_header_bytes() + LargeAllocator::slot_bytes();

// A family that takes one block and goes: its block is taken from the
// thread's cache if it holds one, and put back there if it has room.
void one_block_family() {
  LargeAllocator a;
  a.deallocate(a.allocate(1), 1);
}

// Every family takes the block the one before put back: the cache counts
// each block it hands out as gone, so that it never fills up with blocks it
// no longer holds.
TEST(PoolBlockCache, OneBlockServesFamilyAfterFamily) {
  const CacheLimit limit(kLargeBlock);
  one_block_family();
  ASSERT_EQ(linked_stack::pool_cache_bytes(), kLargeBlock);
  const std::size_t families = 3 * linked_stack::pool_cache_max_blocks;
  const Snapshot before;
  for (std::size_t i = 0; i < families; ++i) {
    one_block_family();
  }
  // One allocation each, the family's registry; no block.
  EXPECT_EQ(before.new_allocations(), static_cast<long long>(families));
  EXPECT_EQ(linked_stack::pool_cache_bytes(), kLargeBlock);
}

#if !defined(_WIN32)
using PoolStack = linked_stack::pool::Stack<int>;

// What a thread does with pool stacks before it makes a thread_local one:
// none of it caches a block, so none of it may make the thread's cache. The
// cache would then be made before the thread_local, and outlive it.
struct FirstUse {
  const char* name;
  void (*run)(std::optional<PoolStack>& kept);
};
const FirstUse kFirstUses[] = {
    {"nothing", [](std::optional<PoolStack>&) {}},
    {"grows a stack, kept until the thread's work ends",
     [](std::optional<PoolStack>& kept) {
       kept.emplace();
       kept->push(0);
     }},
    {"asks how much its cache holds",
     [](std::optional<PoolStack>&) {
       static_cast<void>(linked_stack::pool_cache_bytes());
     }},
    {"trims its cache",
     [](std::optional<PoolStack>&) { linked_stack::trim_pool_cache(); }},
    {"sets the cache limit",
     [](std::optional<PoolStack>&) {
       linked_stack::set_pool_cache_limit(linked_stack::pool_cache_limit());
     }},
};

// What the cache held once a thread_local's stack went, after the thread's
// cache ended; kNotRun if that destructor did not run.
constexpr std::size_t kNotRun = std::numeric_limits<std::size_t>::max();
std::size_t cached_at_late_release = kNotRun;

// A thread_local pool stack, released by its destructor as the thread ends.
struct LateStack {
  std::optional<PoolStack> stack;
  LateStack() = default;
  LateStack(const LateStack&) = delete;
  LateStack& operator=(const LateStack&) = delete;
  ~LateStack() {
    stack.reset();
    cached_at_late_release = linked_stack::pool_cache_bytes();
  }
};

// The thread's work: first use, then a thread_local stack that grows, then
// the thread's first cached block, which makes its cache.
void first_use_then_late_stack(const FirstUse& use) {
  std::optional<PoolStack> kept;
  use.run(kept);
  thread_local LateStack late;
  late.stack.emplace();
  for (int i = 0; i < 1000; ++i) {
    late.stack->push(i);
  }
  PoolStack cached;
  cached.push(0);
}

// A thread's cache ends before any thread_local made before its first cached
// block; a stack such a thread_local releases then finds no cache and hands
// its blocks to operator delete: none is cached, none is lost.
TEST(PoolThreadCache, AStackReleasedAfterTheCacheEndedReleasesItsBlocks) {
  const CacheLimit limit(std::size_t{1} << 20);
  for (const FirstUse& use : kFirstUses) {
    SCOPED_TRACE(use.name);
    cached_at_late_release = kNotRun;
    const Snapshot before;
    ASSERT_TRUE(thread_with_stack::run(
        kThreadStack, [&use] { first_use_then_late_stack(use); }));
    EXPECT_EQ(cached_at_late_release, 0u);
    EXPECT_EQ(before.new_outstanding(), 0);
  }
}
#endif

#if defined(_WIN32)
// The bytes of the C heap's blocks in use.
std::size_t c_heap_in_use() {
  _HEAPINFO entry{};
  std::size_t bytes = 0;
  while (_heapwalk(&entry) == _HEAPOK) {
    if (entry._useflag == _USEDENTRY) {
      bytes += entry._size;
    }
  }
  return bytes;
}

// What the runtime and the library set up once for every thread to come (the
// cache's storage index, the runtime's thread-local storage) is made by a
// thread that caches a block; made before a measure, it is not counted.
void first_thread_caches_a_block() {
  ASSERT_TRUE(thread_with_stack::run(kThreadStack, one_block_family));
}

// How many bytes more of the C heap are in use after job than before it.
long long c_heap_growth(const std::function<void()>& job) {
  const std::size_t before = c_heap_in_use();
  job();
  return static_cast<long long>(c_heap_in_use()) -
         static_cast<long long>(before);
}

// Less than one word for each of count: a thread's cache is three words, so
// that a cache kept of each is more.
constexpr long long less_than_a_cache_each(int count) {
  return static_cast<long long>(count * sizeof(void*));
}

// A thread's cache lives on the C heap, and goes back there, with its
// blocks, when the thread ends.
TEST(PoolThreadCache, AnEndedThreadsCacheLeavesNothingOnTheCHeap) {
  const CacheLimit limit(kLargeBlock);
  constexpr int kThreads = 64;
  int cached = 0;  // threads that made a cache and cached their block
  ASSERT_NO_FATAL_FAILURE(first_thread_caches_a_block());
  const Snapshot before;
  const long long growth = c_heap_growth([&cached] {
    for (int i = 0; i < kThreads; ++i) {
      ASSERT_TRUE(thread_with_stack::run(kThreadStack, [&cached] {
        one_block_family();
        cached += linked_stack::pool_cache_bytes() == kLargeBlock;
      }));
    }
  });
  EXPECT_EQ(cached, kThreads);
  EXPECT_LT(growth, less_than_a_cache_each(kThreads));
  EXPECT_EQ(before.new_outstanding(), 0);
}
#endif

}  // namespace

#if defined(_WIN32) && defined(__GNUC__) && \
    (defined(__i386__) || defined(__x86_64__))
// FlsSetValue, as this program calls it: through its import address, which
// is defined here, so that a test can make the call fail as it does when the
// system is out of memory. Otherwise it calls kernel32's.
namespace {
namespace fls_failure {

bool armed = false;
long failures = 0;

int __stdcall set_value(unsigned long index, void* value) {
  if (armed) {
    ++failures;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  using SetValue = int(__stdcall*)(unsigned long, void*);
  // Through void (*)(), which GCC lets any function pointer type cast to.
  static const SetValue system =
      reinterpret_cast<SetValue>(reinterpret_cast<void (*)()>(
          GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "FlsSetValue")));
  return system(index, value);
}

}  // namespace fls_failure
}  // namespace

#if defined(__i386__)
#define FLS_SET_VALUE_IMPORT "__imp__FlsSetValue@8"
#else
#define FLS_SET_VALUE_IMPORT "__imp_FlsSetValue"
#endif
extern "C" {
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
int(__stdcall* fls_set_value_import)(unsigned long, void*) __asm__(
    FLS_SET_VALUE_IMPORT) = &fls_failure::set_value;
}
#undef FLS_SET_VALUE_IMPORT

namespace {

// A thread whose cache the system cannot store caches no block and keeps
// nothing of the cache it tried to make; its next release, once the system
// can store it, makes the cache.
TEST(PoolThreadCache, AThreadWhoseCacheCannotBeStoredKeepsNothing) {
  const CacheLimit limit(kLargeBlock);
  constexpr int kTries = 64;
  std::size_t cached_while_failing = kLargeBlock;
  std::size_t cached_after = 0;
  fls_failure::failures = 0;
  ASSERT_NO_FATAL_FAILURE(first_thread_caches_a_block());
  const Snapshot before;
  const long long growth = c_heap_growth([&] {
    ASSERT_TRUE(thread_with_stack::run(kThreadStack, [&] {
      fls_failure::armed = true;
      for (int i = 0; i < kTries; ++i) {
        one_block_family();
      }
      fls_failure::armed = false;
      cached_while_failing = linked_stack::pool_cache_bytes();
      one_block_family();
      cached_after = linked_stack::pool_cache_bytes();
    }));
  });
  EXPECT_EQ(fls_failure::failures, kTries);
  EXPECT_EQ(cached_while_failing, 0u);
  EXPECT_EQ(cached_after, kLargeBlock);
  EXPECT_LT(growth, less_than_a_cache_each(kTries));
  EXPECT_EQ(before.new_outstanding(), 0);
}

}  // namespace
#endif
