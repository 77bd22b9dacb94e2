// SPDX-License-Identifier: BSL-1.0
// What linked_stack::pool_allocator and the thread cache's functions promise
// at their interface: the members that do not throw, the documented figures,
// allocate's length check at its boundary, the alignment from which requests
// and blocks take the aligned allocation functions, and the cache of a thread
// that has cached nothing. (Discarding allocate's result: compile_fail/.)
// Built twice: as the build is, with the global allocation functions replaced
// by counting ones, and without aligned allocation (-fno-aligned-new), where
// the plain operator new serves every alignment and every block is cached.
// No test here changes the cache's limit.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "linked_stack_pool.hpp"
#include "support/plain_new_alignment.hpp"
#include "support/thread_with_stack.hpp"
#if defined(__cpp_aligned_new)
// Not without aligned allocation, which lacks the std::align_val_t its
// aligned forms take.
#include "support/count_new.hpp"
#endif

namespace {

using linked_stack::Node;
using A = linked_stack::pool_allocator<int>;
using NodeA = std::allocator_traits<A>::rebind_alloc<Node<int>>;

// The members documented "Throws: nothing".
static_assert(std::is_nothrow_copy_constructible_v<A>);
static_assert(std::is_nothrow_constructible_v<A, const NodeA&>);
static_assert(std::is_nothrow_move_constructible_v<A>);
static_assert(std::is_nothrow_copy_assignable_v<A>);
static_assert(std::is_nothrow_move_assignable_v<A>);
static_assert(std::is_nothrow_swappable_v<A>);
static_assert(noexcept(std::declval<A&>().deallocate(nullptr, 1)));
static_assert(noexcept(std::declval<const A&>() ==
                       std::declval<const NodeA&>()));
static_assert(noexcept(std::declval<const A&>() !=
                       std::declval<const NodeA&>()));
static_assert(noexcept(std::declval<const A&>().drops_nodes_with_itself()));
static_assert(noexcept(A::slot_bytes()));
static_assert(noexcept(A::block_header_bytes()));
static_assert(noexcept(A::first_block_slots()));
static_assert(noexcept(A::max_block_slots()));
static_assert(noexcept(linked_stack::pool_cache_limit()));
static_assert(noexcept(linked_stack::set_pool_cache_limit(0)));
static_assert(noexcept(linked_stack::pool_cache_bytes()));
static_assert(noexcept(linked_stack::trim_pool_cache()));

// Figures the README gives (its "Pool" section): a block at the cap takes
// just under 512 KiB (64 bytes under, room for the global allocator's own
// header within whole pages, as pool_allocator's comment says); a thread's
// cache holds at most 64 blocks.
static_assert(A::max_block_bytes == 512 * 1024 - 64);
static_assert(linked_stack::pool_cache_max_blocks == 64);

TEST(PoolCache, TheLimitIs32MiBUntilSet) {
  // The README's "thread cache": 32 MiB unless set_pool_cache_limit says
  // otherwise.
  EXPECT_EQ(linked_stack::pool_cache_limit(), std::size_t{32} << 20);
}

TEST(PoolCache, AThreadThatCachedNothingHoldsNoBytes) {
  std::size_t held = std::numeric_limits<std::size_t>::max();
  ASSERT_TRUE(thread_with_stack::run(
      256 * 1024, [&] { held = linked_stack::pool_cache_bytes(); }));
  EXPECT_EQ(held, 0u);
}

// GoogleTest's names for suites typed over a std::integral_constant: its
// value (PoolAlignment/16.Name).
struct ValueNames {
  template <typename N>
  static std::string GetName(int) {
    return std::to_string(N::value);
  }
};

template <std::size_t N>
using Value = std::integral_constant<std::size_t, N>;

template <std::size_t Alignment>
struct alignas(Alignment) Aligned {
  unsigned char bytes[Alignment];
};

// Whether memory for a chunk so aligned takes the aligned allocation
// functions: beyond the plain new alignment, where the build has them.
constexpr bool takes_aligned_form(std::size_t alignment) {
#if defined(__cpp_aligned_new)
  return alignment > kPlainNewAlignment;
#else
  static_cast<void>(alignment);
  return false;
#endif
}

template <typename Alignment>
class PoolAlignment : public ::testing::Test {
 protected:
  using Chunk = Aligned<Alignment::value>;
  using ChunkA = linked_stack::pool_allocator<Chunk, Chunk>;
  static constexpr bool kAlignedForm = takes_aligned_form(alignof(Chunk));

  // What an earlier test left in the thread's cache could serve this one.
  void SetUp() override { linked_stack::trim_pool_cache(); }
};
// Below the plain new alignment, at it, and beyond it.
using Alignments =
    ::testing::Types<Value<kPlainNewAlignment / 2>, Value<kPlainNewAlignment>,
                     Value<2 * kPlainNewAlignment>>;
TYPED_TEST_SUITE(PoolAlignment, Alignments, ValueNames);

// When a family goes its blocks go to the thread's cache, but over-aligned
// ones, which go back to the aligned operator delete.
TYPED_TEST(PoolAlignment, AFamilysBlocksAreCachedUnlessOverAligned) {
  using ChunkA = typename TestFixture::ChunkA;
  {
    ChunkA a;
    a.deallocate(a.allocate(1), 1);
  }  // the family's only allocator, and with it its first block, goes here
  const std::size_t first_block =
      ChunkA::block_header_bytes() +
      ChunkA::first_block_slots() * ChunkA::slot_bytes();
  EXPECT_EQ(linked_stack::pool_cache_bytes(),
            TestFixture::kAlignedForm ? 0 : first_block);
}

#if defined(__cpp_aligned_new)
using count_new::counter;
using count_new::Snapshot;

template <typename T>
bool is_aligned(const T* p) {
  return reinterpret_cast<std::uintptr_t>(p) % alignof(T) == 0;
}

TYPED_TEST(PoolAlignment, OnlyAnOverAlignedChunkTakesTheAlignedForm) {
  using Chunk = typename TestFixture::Chunk;
  const long long aligned = TestFixture::kAlignedForm ? 1 : 0;
  typename TestFixture::ChunkA a;
  const Snapshot before;
  Chunk* node = a.allocate(1);  // from the pool's first block
  Chunk* pair = a.allocate(2);  // from the global operator new
  EXPECT_EQ(before.new_allocations(), 2);
  EXPECT_EQ(before.new_aligned_allocations(), 2 * aligned);
  EXPECT_TRUE(is_aligned(node));
  EXPECT_TRUE(is_aligned(pair));
  a.deallocate(pair, 2);
  EXPECT_EQ(before.new_releases(), 1);
  EXPECT_EQ(before.new_aligned_releases(), aligned);
  a.deallocate(node, 1);
}

template <std::size_t N>
struct Bytes {
  unsigned char bytes[N];
};

// What allocate(n) did with the global operator new's next call made to
// fail: the exception it threw, and whether it called operator new first.
struct Outcome {
  std::string thrown;
  bool called_operator_new;
};

template <typename Alloc>
Outcome allocate_failing(Alloc& a, std::size_t n) {
  const char* thrown = "nothing";
  counter.fail_nth(1);
  try {
    a.deallocate(a.allocate(n), n);
  } catch (const std::bad_array_new_length&) {
    thrown = "std::bad_array_new_length";
  } catch (const std::bad_alloc&) {
    thrown = "std::bad_alloc";
  }
  const bool called = counter.fail_countdown == 0;
  counter.disarm();
  return {thrown, called};
}

template <typename Size>
class PoolLengthCheck : public ::testing::Test {};
// Sizes that divide SIZE_MAX (1, 3), whose largest count asks for all of
// the address space, and one that does not (16).
using ElementSizes = ::testing::Types<Value<1>, Value<3>, Value<16>>;
TYPED_TEST_SUITE(PoolLengthCheck, ElementSizes, ValueNames);

// Up to SIZE_MAX / sizeof(T) objects the request goes to operator new, whose
// failure is a plain std::bad_alloc; beyond it, allocate refuses it itself.
TYPED_TEST(PoolLengthCheck, BadArrayNewLengthOnlyBeyondTheAddressSpace) {
  using T = Bytes<TypeParam::value>;
  linked_stack::pool_allocator<T> a;
  const std::size_t most = std::numeric_limits<std::size_t>::max() / sizeof(T);
  struct Case {
    std::size_t n;
    const char* thrown;
    bool called_operator_new;
  };
  std::vector<Case> cases = {{most, "std::bad_alloc", true}};
  if (sizeof(T) > 1) {  // with one byte each, no count is beyond it
    cases.push_back({most + 1, "std::bad_array_new_length", false});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE("n = " + std::to_string(c.n));
    const Outcome outcome = allocate_failing(a, c.n);
    EXPECT_EQ(outcome.thrown, c.thrown);
    EXPECT_EQ(outcome.called_operator_new, c.called_operator_new);
  }
}
#endif

}  // namespace
