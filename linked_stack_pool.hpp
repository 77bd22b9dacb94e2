// SPDX-License-Identifier: BSL-1.0
// linked_stack::pool_allocator<T> and linked_stack::pool::Stack<T>, the stack
// over it: each stack's nodes come from blocks its allocator's family holds.
// A popped node goes on the stack's free list and is the next push's node;
// a block is taken only when the free list is empty and the newest block is
// used up, each holding twice as many slots as the one before up to a cap;
// the blocks outlive the stack in its thread's cache of free blocks, for the
// next stack to grow on the thread. No push copies or moves an element
// already held, and no element's address ever changes.
//
// The design, and why:
// - Two objects behind each allocator. Its pool is the hot state: the free
//   list and the unused end of a block, plain fields that only the stack
//   holding the pool touches. Its registry owns the blocks and outlives every
//   pool that cuts slots from them. Allocators compare equal exactly when
//   they share a registry (they are of one family), so that any of them can
//   release what another allocated, as the standard's allocator requirements
//   ask: a slot released through any of them joins that one's free list, and
//   its block stays until the registry goes.
// - Copies share the pool, so that a stack's temporary copies of its own
//   allocator (copy assignment's, push_range's) build on the stack's own free
//   nodes; a copy made by select_on_container_copy_construction, for a copied
//   stack, gets a new family instead, so that the copy shares nothing with
//   its source.
// - A move hands the pool over and leaves the source equal to its prior
//   value (the same registry) with no pool: what it allocates next comes
//   from a pool of its own (the registry's first one again, if free, or a new
//   one), cut from what the family's retired pools handed back or from new
//   blocks. So after a move construction, a move assignment or a swap (move
//   assignment and swap propagate the allocator) the two stacks share no
//   mutable state but the registry, which is touched only to take a block,
//   or a pool's leftovers, under a small lock: each stack may be used by a
//   thread of its own at once, with or without clear() between, in constant
//   time per exchange and with no element copied or moved. Were the pool
//   left shared, as the allocator requirements allow, the moved-from stack
//   and the one it moved into would race on one free list. Were move
//   assignment and swap not to propagate, every move assignment between two
//   pool stacks (which never compare equal) would move each element into a
//   new node, and swap would end the program.
// - When a pool's last allocator goes, its free list and unused region go
//   back to the registry for the family's next pool in need, so that no
//   exchange strands memory; when the registry's last allocator goes, every
//   block goes, and with them every node any allocator of the family handed
//   out. A kept get_allocator() copy thus never dangles: it keeps the
//   family's blocks alive, and shares the pool of the stack it came from (and
//   follows it when that stack's pool moves on): allocating through it while
//   that stack is used on another thread is a race, as for any shared pool.
// - The hot path is a null test of the pool, then a free-list pop or a bump
//   of the unused pointer; a release is a free-list push. The registry, the
//   lock and the operator new call are on the cold path only. A stack of
//   trivially destructible elements whose allocator is the only one of its
//   family goes without walking its chain: the registry's blocks go whole
//   (Stack's destructor asks drops_nodes_with_itself()).
// - The growth schedule counts slots, not bytes: a block is a header and a
//   whole number of slots, at least one, so however large a node the blocks
//   hold nothing beyond the slots but their headers, and the unused end of
//   the newest block is at most one block per pool.
// - Each thread keeps a bounded cache of free blocks (pool_cache_limit(),
//   32 MiB by default, at most pool_cache_max_blocks blocks; change it with
//   set_pool_cache_limit, empty it with trim_pool_cache). A registry that
//   goes puts its blocks in the cache of the thread it goes on, whichever
//   thread took them (a stack moved to a consumer releases its blocks into
//   the consumer's cache); a block over the limit, or over-aligned, goes to
//   the global operator delete. A family that grows takes a cached block of
//   the size its schedule asks for, else one at the cap, before it asks
//   operator new: a new stack on a thread faults no fresh pages in where the
//   last one's blocks are cached. The cache is released when its thread ends
//   (by a thread_local's destructor; on Windows by a fiber-local storage
//   callback, since mingw-w64 runs thread_local destructors on storage it has
//   already released); a pool released on a thread after its cache went
//   hands its blocks straight to operator delete.
// - Huge pages are not asked for (madvise): measured on a first fill of
//   2 MiB-aligned blocks, they cut the typical push batch's time but raised
//   the worst batch, and the fill's own time varied more than it gained, so
//   blocks come from operator new as they are, on every system.
// - Only requests for one object of the pool's chunk size (sizeof(Chunk),
//   aligned at most as Chunk) come from the pool; any other (n != 1, another
//   size through a rebound copy, a greater alignment) goes to the global
//   operator new, in its aligned form where the alignment asks, and back to
//   the matching operator delete. The choice is made from n, sizeof and
//   alignof alone, so allocate and deallocate always agree.
// - A failed block allocation throws std::bad_alloc before anything changes:
//   a push that fails leaves the stack, and its pool, as they were.
// - clear() and pop() keep the blocks, as a vector keeps its capacity. To
//   hand them back, give the stack a new family: `s = pool::Stack<T>()` or
//   `pool::Stack<T>().swap(s)`; they go (to the thread's cache, within its
//   limit) provided no other allocator of the family is alive.
//
// Threads: a pool, like a stack, may be used by one thread at a time.
// Distinct stacks share no pool, whatever exchanges they took part in; only
// copies of an allocator the caller keeps share one.
#ifndef LINKED_STACK_POOL_HPP
#define LINKED_STACK_POOL_HPP

#include <atomic>
#include <cstddef>
#include <cstdlib>  // std::abort, without exceptions
#include <new>
#include <type_traits>

#include "linked_stack.hpp"
// After the stack's header, which ends its own use of the settings.
#include "linked_stack_config.hpp"

namespace linked_stack {

template <typename T, typename Chunk>
class pool_allocator;

namespace detail {

// Whether memory aligned to alignment needs the aligned allocation functions:
// as the stack's own nodes, from the target's plain new alignment.
constexpr bool pool_over_aligned(std::size_t alignment) noexcept {
#ifdef LINKED_STACK_ALIGNED_NEW
  return alignment > plain_new_alignment;
#else
  static_cast<void>(alignment);
  return false;  // built without aligned allocation: plain new serves all
#endif
}

// The global allocation functions, in the form alignment asks for.
inline void* pool_global_allocate(std::size_t bytes, std::size_t alignment) {
#ifdef LINKED_STACK_ALIGNED_NEW
  if (pool_over_aligned(alignment)) {
    return ::operator new (bytes, std::align_val_t{alignment});
  }
#endif
  static_cast<void>(alignment);
  return ::operator new(bytes);
}

inline void pool_global_deallocate(void* p, std::size_t alignment) noexcept {
  // noexcept: operator delete does not throw.
#ifdef LINKED_STACK_ALIGNED_NEW
  if (pool_over_aligned(alignment)) {
    ::operator delete (p, std::align_val_t{alignment});
    return;
  }
#endif
  static_cast<void>(alignment);
  ::operator delete(p);
}

// As std::allocator fails a request beyond the address space; without
// exceptions, as the standard library does there.
[[noreturn]] LINKED_STACK_COLD inline void pool_throw_length() {
#ifdef LINKED_STACK_EXCEPTIONS
  throw std::bad_array_new_length();
#else
  std::abort();
#endif
}

constexpr std::size_t pool_round_up(std::size_t n, std::size_t to) noexcept {
  return (n + to - 1) / to * to;
}

constexpr std::size_t pool_max(std::size_t a, std::size_t b) noexcept {
  return a > b ? a : b;
}

// A lock for the rare, short steps that pools of one family share (a new
// block, a handed-back free list): a few stores each, and never a call to
// the global allocation functions while it is held.
class pool_spin_lock {
 public:
  // Held for a few stores at a time, and rarely asked for by two threads at
  // once: a plain exchange loop serves.
  void lock() noexcept {
    while (held_.exchange(true, std::memory_order_acquire)) {
    }
  }
  void unlock() noexcept { held_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> held_{false};
};

class pool_lock_guard {
 public:
  explicit pool_lock_guard(pool_spin_lock& lock) noexcept : lock_(lock) {
    lock_.lock();
  }
  pool_lock_guard(const pool_lock_guard&) = delete;
  pool_lock_guard& operator=(const pool_lock_guard&) = delete;
  ~pool_lock_guard() { lock_.unlock(); }

 private:
  // A scope guard, never copied or assigned.
  pool_spin_lock&
      lock_;  // NOLINT(cppcoreguidelines-avoid-const-or-ref-data-members)
};

// The calling thread's cache of free blocks: whole blocks a pool's family
// released, kept for the next pool on this thread that grows to a block of
// the same size, instead of going back to the global operator delete (and the
// system, which would hand the next stack fresh pages to fault in again).
struct pool_cached_block {
  pool_cached_block* next;
  std::size_t bytes;
};
struct pool_block_cache {
  pool_cached_block* first = nullptr;
  std::size_t bytes = 0;   // the sum of the cached blocks' sizes
  std::size_t blocks = 0;  // how many there are
};
}  // namespace detail

// The most blocks one thread's cache of free blocks holds, whatever their
// sizes and its limit in bytes: a bound on its search for a block of the
// size a pool asks for.
inline constexpr std::size_t pool_cache_max_blocks = 64;

namespace detail {

// Releases a cache's blocks until at most keep bytes of them stay.
inline void pool_cache_trim(pool_block_cache& cache,
                            std::size_t keep) noexcept {
  // noexcept: operator delete does not throw.
  while (cache.first != nullptr && cache.bytes > keep) {
    pool_cached_block* block = cache.first;
    cache.first = block->next;
    cache.bytes -= block->bytes;
    --cache.blocks;
    block->~pool_cached_block();
    ::operator delete(static_cast<void*>(block));
  }
}

#if defined(_WIN32)
// On Windows the cache is released by a fiber-local storage callback, which
// the system calls as any thread ends, however it was started: mingw-w64
// runs thread_local destructors on storage it has already released. The
// cache itself is on the C heap, reached through a plain thread_local
// pointer, so that the callback touches no thread-local storage. Declared
// as <windows.h> declares them, which need not be included.
extern "C" {
__declspec(dllimport) unsigned long __stdcall FlsAlloc(
    void(__stdcall* callback)(void*));
__declspec(dllimport) int __stdcall FlsSetValue(unsigned long index,
                                                void* value);
}

inline void __stdcall pool_cache_release(void* cache) noexcept {
  // noexcept: a system callback, which nothing may escape.
  if (cache != nullptr) {
    pool_cache_trim(*static_cast<pool_block_cache*>(cache), 0);
    std::free(cache);
  }
}

inline thread_local pool_block_cache* pool_cache_of_thread = nullptr;

// The calling thread's cache; made first if make, and null if there is none
// (or none can be had).
inline pool_block_cache* pool_thread_cache(bool make) noexcept {
  // noexcept: std::malloc and system calls report failure by their results.
  pool_block_cache* cache = pool_cache_of_thread;
  if (cache != nullptr || !make) {
    return cache;
  }
  static const unsigned long index = FlsAlloc(&pool_cache_release);
  constexpr unsigned long kNoIndex = 0xFFFFFFFFul;  // FLS_OUT_OF_INDEXES
  void* raw = index == kNoIndex ? nullptr : std::malloc(sizeof *cache);
  if (raw == nullptr) {
    return nullptr;
  }
  cache = ::new (raw) pool_block_cache();
  if (FlsSetValue(index, cache) == 0) {
    std::free(raw);
    return nullptr;
  }
  pool_cache_of_thread = cache;
  return cache;
}
#else
// Elsewhere a thread_local object's destructor releases the cache as the
// thread ends; it is made the first time a block is cached on a thread, so
// that threads which never cache one register nothing. Its fields stay
// readable after it ran: a pool released later on the thread (by another
// thread_local's destructor, or a static one's on the main thread) finds
// the cache ended and releases its blocks straight to operator delete.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wexit-time-destructors"
#pragma clang diagnostic ignored "-Wglobal-constructors"
#endif
struct pool_thread_block_cache {
  pool_block_cache cache;
  bool ended = false;
  pool_thread_block_cache() = default;
  pool_thread_block_cache(const pool_thread_block_cache&) = delete;
  pool_thread_block_cache& operator=(const pool_thread_block_cache&) = delete;
  ~pool_thread_block_cache() {
    pool_cache_trim(cache, 0);
    ended = true;
  }
};
// Per-thread state by design: the cache is the thread's own.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
inline thread_local pool_thread_block_cache pool_cache_of_thread;
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
// A plain copy of whether the cache above was made, readable without
// making it.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
inline thread_local bool pool_cache_made = false;

inline pool_block_cache* pool_thread_cache(bool make) noexcept {
  if (!pool_cache_made && !make) {
    return nullptr;
  }
  pool_cache_made = true;
  pool_thread_block_cache& held = pool_cache_of_thread;
  return held.ended ? nullptr : &held.cache;
}
#endif

inline constexpr std::size_t pool_cache_default_limit = std::size_t{32} << 20;

// The bound every thread's cache keeps to, in bytes; set_pool_cache_limit()
// changes it for every thread, hence a global.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
inline std::atomic<std::size_t> pool_cache_bound{pool_cache_default_limit};

// Releases the calling thread's cached blocks until at most keep bytes stay.
inline void pool_cache_trim(std::size_t keep) noexcept {
  if (pool_block_cache* cache = pool_thread_cache(false)) {
    pool_cache_trim(*cache, keep);
  }
}

// Keeps a released block of bytes in the thread's cache, if the bound allows
// and the thread is not ending; returns whether it did.
LINKED_STACK_COLD inline bool pool_cache_put(void* raw,
                                             std::size_t bytes) noexcept {
  // noexcept: called from the registry's destructor; a refusal is the result.
  const std::size_t bound = pool_cache_bound.load(std::memory_order_relaxed);
  if (bytes > bound) {
    return false;
  }
  pool_block_cache* cache = pool_thread_cache(true);
  if (cache == nullptr || cache->bytes > bound - bytes ||
      cache->blocks == pool_cache_max_blocks) {
    return false;
  }
  cache->first = ::new (raw) pool_cached_block{cache->first, bytes};
  cache->bytes += bytes;
  ++cache->blocks;
  return true;
}

// A cached block of exactly bytes, taken out of the cache; null if none.
LINKED_STACK_COLD inline void* pool_cache_take(
    std::size_t bytes) noexcept {  // noexcept: a miss is a null result
  pool_block_cache* cache = pool_thread_cache(false);
  if (cache == nullptr) {
    return nullptr;
  }
  for (pool_cached_block** at = &cache->first; *at != nullptr;
       at = &(*at)->next) {
    pool_cached_block* block = *at;
    if (block->bytes == bytes) {
      *at = block->next;
      cache->bytes -= bytes;
      --cache->blocks;
      block->~pool_cached_block();
      return block;
    }
  }
  return nullptr;
}

// The growth schedule's bounds in bytes (see pool_allocator).
inline constexpr std::size_t pool_first_block_bytes = 256;
inline constexpr std::size_t pool_max_block_bytes = 512 * 1024 - 64;

// The sizes of one pool family's slots and blocks. A slot holds a chunk, or
// a free-list link and the link between handed-back lists. A block is a
// header and a whole number of slots, nothing more: the growth schedule
// counts slots, so that no block ends in a part of a slot.
template <typename Chunk>
struct pool_layout {
  struct Block {
    Block* previous;    // the block taken before this one
    std::size_t bytes;  // what the block took from operator new
  };

  static constexpr std::size_t slot_align =
      pool_max(alignof(Chunk), alignof(void*));
  static constexpr std::size_t slot_bytes =
      pool_round_up(pool_max(sizeof(Chunk), 2 * sizeof(void*)), slot_align);
  static constexpr std::size_t header_bytes =
      pool_round_up(sizeof(Block), slot_align);
  static constexpr bool over_aligned = pool_over_aligned(slot_align);

  // How many slots fit in bytes beside a header; at least one.
  static constexpr std::size_t slots_in(std::size_t bytes) noexcept {
    return bytes > header_bytes + slot_bytes
               ? (bytes - header_bytes) / slot_bytes
               : 1;
  }
  static constexpr std::size_t block_bytes(std::size_t slots) noexcept {
    return header_bytes + slots * slot_bytes;
  }
};

// What an allocator allocates from: a free list and the unused end of a
// block (a bump region). Plain fields; a pool is used by one thread at a
// time, and shared only by copies of one allocator.
struct pool_free_slot {
  pool_free_slot* next;
};

template <typename Chunk>
class pool_registry;

// The hot state of an allocator, shared by its copies: see pool_allocator.
template <typename Chunk>
class chunk_pool {
 public:
  chunk_pool(const chunk_pool&) = delete;
  chunk_pool& operator=(const chunk_pool&) = delete;

  // The last slot freed, else the next unused one, else one from the
  // registry (handed back by a pool that went, or a new block). Throws
  // std::bad_alloc (the pool is then unchanged).
  void* take() {
    void* slot = take_held();
    return slot != nullptr ? slot : registry_->refill(*this);
  }

  // The last slot freed, else the next unused one; null if both are used
  // up. The inlined part of allocate(): it never calls out.
  void* take_held() noexcept {
    if (free_ != nullptr) {
      pool_free_slot* slot = free_;
      free_ = slot->next;
      return slot;
    }
    if (unused_ != end_) {
      void* slot = unused_;
      unused_ += Layout::slot_bytes;
      return slot;
    }
    return nullptr;
  }

  void give(void* slot) noexcept { free_ = ::new (slot) pool_free_slot{free_}; }

  void retain() noexcept {
    references_.fetch_add(1, std::memory_order_relaxed);
  }
  // Drops one reference; the last hands the pool's free slots and unused
  // region back to the registry, where another pool of the family can
  // take them.
  void release() noexcept {  // noexcept: called from destructors
    if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      registry_->retire(this);
    }
  }

 private:
  friend class pool_registry<Chunk>;
  using Layout = pool_layout<Chunk>;
  explicit chunk_pool(pool_registry<Chunk>* registry) noexcept
      : registry_(registry) {}
  ~chunk_pool() = default;

  pool_free_slot* free_ = nullptr;   // the last slot freed; null: none
  unsigned char* unused_ = nullptr;  // the next never used slot
  unsigned char* end_ = nullptr;     // the end of the region unused_ is in
  pool_registry<Chunk>* registry_;
  std::atomic<std::size_t> references_{1};
};

// The blocks behind one family of equal pool_allocators (an allocator, its
// copies, and whatever their moves and swaps reach), the pools that allocate
// from them, and what those pools handed back when they went. The registry
// goes, with every block, when the last allocator of the family does.
template <typename Chunk>
class pool_registry {
  using Layout = pool_layout<Chunk>;
  using Block = typename Layout::Block;
  using pool = chunk_pool<Chunk>;
  friend class chunk_pool<Chunk>;

 public:
  // The growth schedule, in slots.
  static constexpr std::size_t first_block_bytes = pool_first_block_bytes;
  static constexpr std::size_t max_block_bytes = pool_max_block_bytes;
  static constexpr std::size_t first_block_slots =
      Layout::slots_in(first_block_bytes);
  static constexpr std::size_t max_block_slots =
      pool_max(first_block_slots, Layout::slots_in(max_block_bytes));

  pool_registry(const pool_registry&) = delete;
  pool_registry& operator=(const pool_registry&) = delete;

  // A new registry with one reference and its first pool, in one global
  // allocation; no block. Throws std::bad_alloc.
  static pool_registry* create() { return new pool_registry(); }

  void retain() noexcept {
    references_.fetch_add(1, std::memory_order_relaxed);
  }
  // Drops one reference; the last releases every block and the registry,
  // after every other holder's use of it (acquire-release).
  void release() noexcept {  // noexcept: operator delete does not throw
    if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      destroy();
    }
  }

  // The registry's first pool, with a reference for the caller.
  pool* first_pool() noexcept { return &first_; }

  // A pool for an allocator that has none (the source of a move): the first
  // one if no allocator holds it any more, else a new one. Throws
  // std::bad_alloc.
  LINKED_STACK_COLD pool* another_pool() {
    {
      pool_lock_guard guard(lock_);
      if (first_free_) {
        first_free_ = false;
        first_.references_.store(1, std::memory_order_relaxed);
        return &first_;
      }
    }
    return new pool(this);
  }

  // Takes back a slot through an allocator that has no pool.
  LINKED_STACK_COLD void give(void* slot) noexcept {
    // noexcept: on deallocate's path, which may not throw.
    pool_lock_guard guard(lock_);
    push_free_list(::new (slot) pool_free_slot{nullptr});
  }

  // A slot for p, whose free list and region are used up: a handed-back
  // free list or region, else a block from the thread's cache, else a new
  // block. Throws std::bad_alloc (p and the registry are then unchanged).
  LINKED_STACK_COLD void* refill(pool& p) {
    std::size_t slots;
    {
      pool_lock_guard guard(lock_);
      if (free_lists_ != nullptr) {
        HandedBack* list = free_lists_;
        free_lists_ = list->next_list;
        p.free_ = list->slot.next;
        return list;
      }
      if (regions_ != nullptr) {
        Region* region = regions_;
        regions_ = region->next;
        p.unused_ = static_cast<unsigned char*>(static_cast<void*>(region)) +
                    Layout::slot_bytes;
        p.end_ = region->end;
        return region;
      }
      slots = next_slots_;
    }
    void* raw = nullptr;
    if constexpr (!Layout::over_aligned) {
      // A cached block of the size the schedule asks for, else one at the
      // cap: the next family to grow on a thread takes the blocks the last
      // one left, step for step.
      raw = pool_cache_take(Layout::block_bytes(slots));
      if (raw == nullptr && slots != max_block_slots) {
        raw = pool_cache_take(Layout::block_bytes(max_block_slots));
        if (raw != nullptr) {
          slots = max_block_slots;
        }
      }
    }
    if (raw == nullptr) {
      // The only call that can throw, before anything changes.
      raw =
          pool_global_allocate(Layout::block_bytes(slots), Layout::slot_align);
    }
    unsigned char* first =
        static_cast<unsigned char*>(raw) + Layout::header_bytes;
    {
      pool_lock_guard guard(lock_);
      blocks_ = ::new (raw) Block{blocks_, Layout::block_bytes(slots)};
      if (next_slots_ <= slots) {
        next_slots_ =
            slots < max_block_slots - slots ? 2 * slots : max_block_slots;
      }
    }
    p.unused_ = first + Layout::slot_bytes;
    p.end_ = first + slots * Layout::slot_bytes;
    return first;
  }

  // Whether this registry is the only one of its family: no other allocator
  // can then reach its blocks.
  bool alone() const noexcept {
    return references_.load(std::memory_order_acquire) == 1;
  }

 private:
  // A handed-back free list, headed by its first slot.
  struct HandedBack {
    pool_free_slot slot;
    HandedBack* next_list;
  };
  // A handed-back unused region, its first slot holding where it ends.
  struct Region {
    unsigned char* end;
    Region* next;
  };

  pool_registry() noexcept = default;

  // Out of line: where g++ 12 sees this delete inlined beside a reference
  // count it cannot follow, -O3 warns of a use after free that cannot happen.
  LINKED_STACK_COLD void destroy() noexcept { delete this; }

  ~pool_registry() {
    static_assert(sizeof(HandedBack) <= Layout::slot_bytes &&
                      sizeof(Region) <= Layout::slot_bytes,
                  "a slot holds a handed-back list's or region's links");
    while (blocks_ != nullptr) {
      Block* block = blocks_;
      blocks_ = block->previous;
      const std::size_t bytes = block->bytes;
      block->~Block();
      if (Layout::over_aligned || !pool_cache_put(block, bytes)) {
        pool_global_deallocate(block, Layout::slot_align);
      }
    }
  }

  void push_free_list(pool_free_slot* list) noexcept {  // under the lock
    pool_free_slot* const rest = list->next;
    free_lists_ = ::new (static_cast<void*>(list))
        HandedBack{pool_free_slot{rest}, free_lists_};
  }

  // A pool's last reference went: what it holds comes back here, unless no
  // other allocator of the family is left to take it; a pool of its own
  // goes, the first one stays for another_pool().
  LINKED_STACK_COLD void retire(pool* p) noexcept {
    // noexcept: on a pool's release, from a destructor.
    {
      pool_lock_guard guard(lock_);
      if (!alone()) {
        if (p->free_ != nullptr) {
          push_free_list(p->free_);
        }
        if (p->unused_ != p->end_) {
          regions_ =
              ::new (static_cast<void*>(p->unused_)) Region{p->end_, regions_};
        }
      }
      p->free_ = nullptr;
      p->unused_ = p->end_ = nullptr;
      if (p == &first_) {
        first_free_ = true;
        return;
      }
    }
    delete p;
  }

  pool first_{this};
  pool_spin_lock lock_;
  bool first_free_ = false;  // no allocator holds first_
  Block* blocks_ = nullptr;  // every block, newest first
  HandedBack* free_lists_ = nullptr;
  Region* regions_ = nullptr;
  std::size_t next_slots_ = first_block_slots;
  std::atomic<std::size_t> references_{1};  // allocators of the family
};

}  // namespace detail

// Returns: the bound, in bytes, on each thread's cache of free blocks.
// Throws: nothing. Complexity: constant.
inline std::size_t pool_cache_limit() noexcept {
  return detail::pool_cache_bound.load(std::memory_order_relaxed);
}

// Effects: sets the bound on every thread's cache of free blocks to bytes (0:
//   no block is cached); each thread keeps to it from its next release of a
//   block on, and the calling thread's cache is trimmed to it now.
// Throws: nothing. Complexity: linear in the blocks released.
inline void set_pool_cache_limit(std::size_t bytes) noexcept {
  detail::pool_cache_bound.store(bytes, std::memory_order_relaxed);
  detail::pool_cache_trim(bytes);
}

// Returns: the bytes of free blocks the calling thread's cache holds.
// Throws: nothing. Complexity: constant.
inline std::size_t pool_cache_bytes() noexcept {
  const detail::pool_block_cache* cache = detail::pool_thread_cache(false);
  return cache == nullptr ? 0 : cache->bytes;
}

// Effects: releases the calling thread's cached blocks to the global
//   operator delete until at most keep bytes of them stay.
// Throws: nothing. Complexity: linear in the blocks released.
inline void trim_pool_cache(std::size_t keep = 0) noexcept {
  detail::pool_cache_trim(keep);
}
// An allocator whose single objects of Chunk's size come from a pool (see
// the header's comment). Chunk is the stack's node by default, what
// Stack<T, pool_allocator<T>> allocates once it has rebound the allocator;
// rebinding keeps Chunk, so every rebound copy serves the same chunks from
// the same pools. T and Chunk may be incomplete where the allocator is named
// (a tree of stacks), and need be complete only where one is constructed or
// used.
template <typename T, typename Chunk = Node<T>>
class pool_allocator {
  using Registry = detail::pool_registry<Chunk>;
  using Pool = detail::chunk_pool<Chunk>;

 public:
  using value_type = T;
  // Copy assignment leaves each stack its own pool; move assignment and swap
  // hand the nodes over with their pool (see the header's comment).
  using propagate_on_container_copy_assignment = std::false_type;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;
  using is_always_equal = std::false_type;

  // The growth schedule, counted in slots (a slot holds one chunk, rounded
  // up to its alignment and to two pointers): a family's first block holds
  // first_block_slots, each later one twice as many as the one before, up to
  // max_block_slots; every block holds at least one. A block takes a header
  // of block_header_bytes and its slots from the global operator new, and
  // nothing more, so the only memory a pool holds beyond its slots is one
  // header per block; at the cap a block takes at most max_block_bytes, a
  // little under a power of two so that the global allocator's own header
  // still fits in whole pages. A block from the thread's cache is always a
  // block at the cap.
  // (Functions, so that Chunk need not be complete where the allocator is.)
  static constexpr std::size_t first_block_bytes =
      detail::pool_first_block_bytes;
  static constexpr std::size_t max_block_bytes = detail::pool_max_block_bytes;
  static constexpr std::size_t slot_bytes() noexcept {
    return detail::pool_layout<Chunk>::slot_bytes;
  }
  static constexpr std::size_t block_header_bytes() noexcept {
    return detail::pool_layout<Chunk>::header_bytes;
  }
  static constexpr std::size_t first_block_slots() noexcept {
    return Registry::first_block_slots;
  }
  static constexpr std::size_t max_block_slots() noexcept {
    return Registry::max_block_slots;
  }

  // Effects: an allocator with a new family of its own: a registry and its
  //   first pool, no block yet.
  // Throws: std::bad_alloc if the registry cannot be allocated.
  // Complexity: constant; one global allocation, of the small registry.
  pool_allocator() : registry_(Registry::create()) {
    pool_ = registry_->first_pool();
  }

  // Effects: an allocator equal to other, sharing its pool (its free list
  //   and unused region), so that a stack's temporary copies of its
  //   allocator draw on the stack's own free nodes.
  // Throws: nothing: it counts references. Complexity: constant.
  pool_allocator(const pool_allocator& other) noexcept
      : pool_(other.pool_), registry_(other.registry_) {
    retain();
  }
  template <typename U>
  pool_allocator(const pool_allocator<U, Chunk>& other) noexcept
      : pool_(other.pool_), registry_(other.registry_) {
    retain();
  }

  // Effects: an allocator equal to other that takes other's pool; other
  //   keeps its registry, so it stays equal to its prior value, but has no
  //   pool: what it allocates next comes from a pool of its own.
  // Throws: nothing: it hands a pointer over. Complexity: constant.
  pool_allocator(pool_allocator&& other) noexcept
      : pool_(other.pool_), registry_(other.registry_) {
    other.pool_ = nullptr;
    registry_->retain();
  }

  // Effects: as the copy constructor, after dropping its own pool and
  //   registry; if it held the last reference to its old registry, that
  //   registry's blocks are released.
  // Throws: nothing. Complexity: constant, or linear in the blocks released.
  pool_allocator& operator=(const pool_allocator& other) noexcept {
    pool_allocator copy(other);  // first: self-assignment keeps the pool
    swap(*this, copy);
    return *this;
  }

  // Effects: as the move constructor, after dropping its own pool and
  //   registry as copy assignment does. Self-assignment changes nothing.
  // Throws: nothing. Complexity: as copy assignment.
  pool_allocator& operator=(pool_allocator&& other) noexcept {
    pool_allocator taken(std::move(other));
    swap(*this, taken);
    return *this;
  }

  // Effects: drops its references: the last one to its pool hands the pool's
  //   free slots back to the registry; the last one to the registry releases
  //   every block, and with it every node the family handed out.
  // Throws: nothing. Complexity: constant, or linear in the blocks released.
  ~pool_allocator() {
    if (pool_ != nullptr) {
      pool_->release();
    }
    // The count keeps the registry alive while this allocator holds it,
    // which the analyzer cannot follow.
    registry_->release();  // NOLINT(clang-analyzer-cplusplus.NewDelete)
  }

  // Returns: whether destroying this allocator releases every block of its
  //   family, and with them every node any allocator of the family handed
  //   out: it is the family's only allocator. A stack of trivially
  //   destructible elements then goes without releasing its nodes one by one.
  // Throws: nothing. Complexity: constant.
  bool drops_nodes_with_itself() const noexcept { return registry_->alone(); }

  // Effects: an allocator with a new family of its own, for a copy of the
  //   container, so that a copied stack shares nothing with its source.
  // Throws: std::bad_alloc, as the default constructor.
  // Complexity: constant; one global allocation.
  pool_allocator select_on_container_copy_construction() const {
    return pool_allocator();
  }

  // Effects: memory for n objects of T. One object of Chunk's size (and no
  //   greater alignment) comes from the pool: the last one freed, else the
  //   next unused slot, else one handed back to the registry, else the first
  //   of a new block. Anything else comes from the global operator new
  //   (aligned as T asks).
  // Throws: std::bad_alloc if a new block (or the global request, or a pool
  //   for an allocator left without one by a move) cannot be had, before
  //   anything changes; std::bad_array_new_length if n objects would exceed
  //   the address space.
  // Complexity: constant; a global allocation only for a new block or a
  //   request the pool does not serve.
  [[nodiscard]] T* allocate(std::size_t n) {
    if constexpr (pooled()) {
      if (n == 1) {
        Pool* const pool = pool_;
        if (pool != nullptr) {
          if (void* slot = pool->take_held()) {
            return static_cast<T*>(slot);
          }
        }
        const Taken taken = take_cold(pool, registry_);
        pool_ = taken.pool;
        return static_cast<T*>(taken.slot);
      }
    }
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) {
      detail::pool_throw_length();
    }
    return static_cast<T*>(
        detail::pool_global_allocate(n * sizeof(T), alignof(T)));
  }

  // Effects: takes back p, which allocate(n) of an allocator equal to this
  //   one returned: to the pool's free list if a pool served it (to the
  //   registry, where the next pool in need takes it, if this allocator has
  //   no pool), else to the global operator delete. Never releases a block.
  // Throws: nothing. Complexity: constant.
  void deallocate(T* p, std::size_t n) noexcept {
    // noexcept: a free-list push, or operator delete, neither of which throws.
    if constexpr (pooled()) {
      if (n == 1) {
        if (pool_ != nullptr) {
          pool_->give(p);
        } else {
          registry_->give(p);
        }
        return;
      }
    }
    detail::pool_global_deallocate(p, alignof(T));
  }

  // Effects: exchanges the pools and registries of a and b. Found by
  //   argument-dependent lookup, so that the stack's swap exchanges pointers.
  // Throws: nothing. Complexity: constant.
  friend void swap(pool_allocator& a, pool_allocator& b) noexcept {
    Pool* pool = a.pool_;
    a.pool_ = b.pool_;
    b.pool_ = pool;
    Registry* registry = a.registry_;
    a.registry_ = b.registry_;
    b.registry_ = registry;
  }

  // Returns: whether a and b are of one family (share a registry), so that
  //   each can release what the other allocated.
  // Throws: nothing. Complexity: constant.
  template <typename A, typename B, typename C>
  friend bool operator==(const pool_allocator<A, C>& a,
                         const pool_allocator<B, C>& b) noexcept;

 private:
  // Whether one object of T is one of the pool's chunks.
  static constexpr bool pooled() {
    return sizeof(T) == sizeof(Chunk) && alignof(T) <= alignof(Chunk);
  }

  void retain() noexcept {
    if (pool_ != nullptr) {
      pool_->retain();
    }
    registry_->retain();
  }

  struct Taken {
    Pool* pool;
    void* slot;
  };

  // A slot once pool (null after a move took it) has none held: refilled
  // from the registry, or from a pool the registry gives in its place,
  // which the caller then keeps. Static, on plain values: a call taking the
  // allocator's address would pass out the address of the stack holding
  // it, whose head and count could then not stay in registers.
  LINKED_STACK_COLD static Taken take_cold(Pool* pool, Registry* registry) {
    if (pool != nullptr) {
      return {pool, pool->take()};
    }
    pool = registry->another_pool();
    // Gives the pool back if its first slot cannot be had.
    class Undo {
     public:
      explicit Undo(Pool* p) noexcept : pool(p) {}
      Undo(const Undo&) = delete;
      Undo& operator=(const Undo&) = delete;
      ~Undo() {
        if (pool != nullptr) pool->release();
      }
      Pool* pool;
    } undo(pool);
    void* slot = pool->take();
    undo.pool = nullptr;
    return {pool, slot};
  }

  Pool* pool_;          // null only after a move took it: see take_cold()
  Registry* registry_;  // never null, shared with every equal allocator

  template <typename U, typename C>
  friend class pool_allocator;
};

template <typename A, typename B, typename C>
bool operator==(const pool_allocator<A, C>& a,
                const pool_allocator<B, C>& b) noexcept {
  return a.registry_ == b.registry_;
}

// Returns: whether a and b are of different families.
// Throws: nothing. Complexity: constant.
template <typename A, typename B, typename C>
bool operator!=(const pool_allocator<A, C>& a,
                const pool_allocator<B, C>& b) noexcept {
  return !(a == b);
}

namespace pool {

// The stack whose nodes come from a pool of its own (see the header's
// comment for who owns the blocks, and when they go back).
template <typename T>
using Stack = linked_stack::Stack<T, pool_allocator<T>>;

}  // namespace pool

}  // namespace linked_stack

#define LINKED_STACK_CONFIG_END
#include "linked_stack_config.hpp"

#endif  // LINKED_STACK_POOL_HPP
