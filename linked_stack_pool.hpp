// SPDX-License-Identifier: BSL-1.0
// linked_stack::pool_allocator<T> and linked_stack::pool::Stack<T>, the stack
// over it: each stack's nodes come from blocks its own pool holds. A popped
// node goes on the pool's free list and is the next push's node; blocks are
// taken from the global operator new only when the free list is empty and
// the newest block is used up, each twice the size of the one before up to
// max_block_bytes; every block goes back when the stack does. No push copies
// or moves an element already held, and no element's address ever changes.
//
// The design, and why:
// - One pool per stack. The allocator holds a pointer to a pool object on the
//   heap, made eagerly by its default constructor, and its copies (rebound
//   ones included) share that pool through a reference count. Allocators
//   compare equal exactly when they share a pool, so that any of them can
//   release what another allocated, as the standard's allocator requirements
//   ask: the stack copies its allocator freely (get_allocator, its move
//   constructor, push_range's temporary stack). A pool made lazily, at the
//   first allocation, would break that: copies taken before it would each
//   make a pool of their own.
// - Nothing global and no lock: the free list and the blocks are plain
//   fields. Stacks that do not share a pool share no mutable state, so one
//   pool stack per thread runs concurrently; a pool is never used by two
//   threads at once (see the threads rule below). Only the reference count
//   is atomic, since const members copy the allocator (get_allocator), and
//   concurrent const calls on one stack must stay safe; it changes only as
//   allocators are copied or dropped, never per push or pop.
// - A moved-from allocator is a copy: it still shares the pool, unchanged,
//   as the allocator requirements ask. A moved-from stack therefore keeps the
//   pool it handed its nodes over with; `s = {}` gives it a pool of its own.
// - Copying a stack (select_on_container_copy_construction) gives the copy a
//   new pool. Copy assignment does not propagate: the target keeps its pool
//   and builds the copies there. Move assignment and swap propagate: the
//   nodes change hands with their pool, in constant time, without a throw;
//   were they not to, every move assignment between two pool stacks (which
//   never compare equal) would move each element into a new node, and swap
//   would end the program.
// - Only requests for one object of the pool's chunk size (sizeof(Chunk),
//   aligned at most as Chunk) come from the pool; any other (n != 1, another
//   size through a rebound copy, a greater alignment) goes to the global
//   operator new, in its aligned form where the alignment asks, and back to
//   the matching operator delete. The choice is made from n, sizeof and
//   alignof alone, so allocate and deallocate always agree.
// - A failed block allocation throws std::bad_alloc before the pool changes:
//   a push that fails leaves the stack, and its pool, as they were.
// - clear() and pop() keep the blocks, as a vector keeps its capacity: the
//   nodes go on the free list for later pushes. The blocks go back when the
//   last allocator sharing the pool goes: when the stack is destroyed, or
//   when it is given another pool by move assignment or swap
//   (`s = {}` or `pool::Stack<T>().swap(s)`), provided no copy of its
//   allocator (from get_allocator, or a moved-from stack) is still alive.
//
// Threads: a pool, like a stack, may be used by one thread at a time. Stacks
// share a pool only through a move (the moved-from stack keeps it) or a copy
// of the allocator the caller makes; anything else is independent.
#ifndef LINKED_STACK_POOL_HPP
#define LINKED_STACK_POOL_HPP

#include <atomic>
#include <cstddef>
#include <cstdlib>  // std::abort, without exceptions
#include <new>
#include <type_traits>

#include "linked_stack.hpp"

// Keeps the rarely taken paths, a new block and the pool's end, out of the
// inlined hot code.
#if defined(__GNUC__)
#define LINKED_STACK_POOL_COLD __attribute__((noinline, cold))
#elif defined(_MSC_VER)
#define LINKED_STACK_POOL_COLD __declspec(noinline)
#else
#define LINKED_STACK_POOL_COLD
#endif

namespace linked_stack {

template <typename T, typename Chunk>
class pool_allocator;

namespace detail {

// Whether memory aligned to alignment needs the aligned allocation functions:
// as the stack's own nodes, from the target's plain new alignment.
constexpr bool pool_over_aligned(std::size_t alignment) noexcept {
#if defined(__cpp_aligned_new)
  return alignment > plain_new_alignment;
#else
  static_cast<void>(alignment);
  return false;  // built without aligned allocation: plain new serves all
#endif
}

// The global allocation functions, in the form alignment asks for.
inline void* pool_global_allocate(std::size_t bytes, std::size_t alignment) {
#if defined(__cpp_aligned_new)
  if (pool_over_aligned(alignment)) {
    return ::operator new (bytes, std::align_val_t{alignment});
  }
#endif
  static_cast<void>(alignment);
  return ::operator new(bytes);
}

inline void pool_global_deallocate(void* p, std::size_t alignment) noexcept {
  // noexcept: operator delete does not throw.
#if defined(__cpp_aligned_new)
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
[[noreturn]] LINKED_STACK_POOL_COLD inline void pool_throw_length() {
#if defined(_HAS_EXCEPTIONS)
#if _HAS_EXCEPTIONS
  throw std::bad_array_new_length();
#else
  std::abort();
#endif
#elif defined(__cpp_exceptions)
  throw std::bad_array_new_length();
#else
  std::abort();
#endif
}

constexpr std::size_t pool_round_up(std::size_t n, std::size_t to) noexcept {
  return (n + to - 1) / to * to;
}

// The pool behind one set of equal pool_allocators: slots of one size, cut
// from blocks kept in a list, newest first. Free slots form a singly linked
// list through their first word; the newest block's never used slots are
// handed out by a bump pointer, so a block's memory is touched only as it is
// used. Not thread-safe, by design: see the header's comment.
template <typename Chunk>
class chunk_pool {
 public:
  // The growth schedule (see pool_allocator).
  static constexpr std::size_t first_block_bytes = 256;
  static constexpr std::size_t max_block_bytes = 512 * 1024 - 64;

  chunk_pool(const chunk_pool&) = delete;
  chunk_pool& operator=(const chunk_pool&) = delete;

  // A new pool with one reference and no block. Throws std::bad_alloc.
  static chunk_pool* create() { return new chunk_pool(); }

  // A new reference needs no ordering: whoever copies an allocator already
  // holds one.
  void retain() noexcept {  // noexcept: an atomic add
    references_.fetch_add(1, std::memory_order_relaxed);
  }

  // Drops one reference; the last releases every block and the pool, after
  // every other holder's use of it (acquire-release).
  void release() noexcept {  // noexcept: operator delete does not throw
    if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      destroy();
    }
  }

  // A slot: the last one freed, else the newest block's next unused one,
  // else the first of a new block. Throws std::bad_alloc (the pool is then
  // unchanged).
  void* take() {
    if (free_ != nullptr) {
      FreeSlot* slot = free_;
      free_ = slot->next;
      return slot;
    }
    if (unused_ != end_) {
      void* slot = unused_;
      unused_ += kSlotBytes;
      return slot;
    }
    return take_from_new_block();
  }

  // Puts a slot this pool handed out on the free list.
  void give(void* slot) noexcept {  // noexcept: two stores
    free_ = ::new (slot) FreeSlot{free_};
  }

 private:
  struct FreeSlot {
    FreeSlot* next;
  };
  struct Block {
    Block* previous;  // the block allocated before this one
  };

  static constexpr std::size_t kSlotAlign = alignof(Chunk) > alignof(FreeSlot)
                                                ? alignof(Chunk)
                                                : alignof(FreeSlot);
  static constexpr std::size_t kSlotBytes = pool_round_up(
      sizeof(Chunk) > sizeof(FreeSlot) ? sizeof(Chunk) : sizeof(FreeSlot),
      kSlotAlign);
  static constexpr std::size_t kHeaderBytes =
      pool_round_up(sizeof(Block), kSlotAlign);
  // Every block holds at least one slot, however large the chunk.
  static constexpr std::size_t kSmallestBlock = kHeaderBytes + kSlotBytes;
  static constexpr std::size_t kFirstBytes =
      first_block_bytes > kSmallestBlock ? first_block_bytes : kSmallestBlock;
  static constexpr std::size_t kMaxBytes =
      max_block_bytes > kFirstBytes ? max_block_bytes : kFirstBytes;

  chunk_pool() noexcept = default;  // noexcept: sets fields

  // Out of line: where g++ 12 sees this delete inlined beside a reference
  // count it cannot follow (a temporary allocator's copy released before
  // the stack's own), -O3 warns of a use after free that cannot happen.
  LINKED_STACK_POOL_COLD void destroy() noexcept { delete this; }

  ~chunk_pool() {
    while (blocks_ != nullptr) {
      Block* previous = blocks_->previous;
      pool_global_deallocate(blocks_, kSlotAlign);
      blocks_ = previous;
    }
  }

  LINKED_STACK_POOL_COLD void* take_from_new_block() {
    const std::size_t bytes = next_block_bytes_;
    // The only call that can throw, before anything changes.
    void* raw = pool_global_allocate(bytes, kSlotAlign);
    blocks_ = ::new (raw) Block{blocks_};
    unsigned char* first = static_cast<unsigned char*>(raw) + kHeaderBytes;
    unused_ = first + kSlotBytes;
    end_ = first + (bytes - kHeaderBytes) / kSlotBytes * kSlotBytes;
    next_block_bytes_ = bytes < kMaxBytes - bytes ? 2 * bytes : kMaxBytes;
    return first;
  }

  FreeSlot* free_ = nullptr;         // the last slot freed; null: none
  unsigned char* unused_ = nullptr;  // the newest block's next unused slot
  unsigned char* end_ = nullptr;     // the end of its last whole slot
  Block* blocks_ = nullptr;          // the newest block; null: none yet
  std::size_t next_block_bytes_ = kFirstBytes;
  std::atomic<std::size_t> references_{1};  // pool_allocators sharing it
};

}  // namespace detail

// An allocator whose single objects of Chunk's size come from a pool that
// its copies share (see the header's comment). Chunk is the stack's node by
// default, what Stack<T, pool_allocator<T>> allocates once it has rebound the
// allocator; rebinding keeps Chunk, so every rebound copy serves the same
// chunks from the same pool. T and Chunk may be incomplete where the
// allocator is named (a tree of stacks), and need be complete only where one
// is constructed or used.
template <typename T, typename Chunk = Node<T>>
class pool_allocator {
 public:
  using value_type = T;
  // Copy assignment leaves each stack its own pool; move assignment and swap
  // hand the nodes over with their pool (see the header's comment).
  using propagate_on_container_copy_assignment = std::false_type;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;
  using is_always_equal = std::false_type;

  // The growth schedule: the first block asks the global operator new for
  // first_block_bytes, each later one for twice what the one before did, up
  // to max_block_bytes, a little under a power of two so that the global
  // allocator's own header still fits in whole pages. (A chunk too large for
  // these gets blocks of one slot each.) At the cap, a block's header and
  // the unused rest of the newest block cost at most one block per stack.
  static constexpr std::size_t first_block_bytes =
      detail::chunk_pool<Chunk>::first_block_bytes;
  static constexpr std::size_t max_block_bytes =
      detail::chunk_pool<Chunk>::max_block_bytes;

  // Effects: an allocator with a new, empty pool of its own; no block yet.
  // Throws: std::bad_alloc if the pool object cannot be allocated.
  // Complexity: constant; one global allocation, of the small pool object.
  pool_allocator() : pool_(detail::chunk_pool<Chunk>::create()) {}

  // Effects: an allocator sharing other's pool, and equal to it.
  // Throws: nothing: it counts a reference. Complexity: constant.
  pool_allocator(const pool_allocator& other) noexcept : pool_(other.pool_) {
    pool_->retain();
  }
  template <typename U>
  pool_allocator(const pool_allocator<U, Chunk>& other) noexcept
      : pool_(other.pool_) {  // noexcept: as the copy constructor
    pool_->retain();
  }

  // Effects: shares other's pool instead of its own; if it held the last
  //   reference to its old pool, that pool's blocks are released. A move is
  //   this copy too: the source keeps its pool, as the allocator
  //   requirements ask.
  // Throws: nothing: it counts references and releases memory.
  // Complexity: constant, or linear in the old pool's blocks if released.
  // Safe on itself: it retains before it releases.
  // NOLINTNEXTLINE(bugprone-unhandled-self-assignment,cert-oop54-cpp)
  pool_allocator& operator=(const pool_allocator& other) noexcept {
    other.pool_->retain();  // first: self-assignment keeps the pool
    pool_->release();
    pool_ = other.pool_;
    return *this;
  }

  // Effects: drops its reference to the pool; the last one releases every
  //   block, and with it every node the pool handed out.
  // Throws: nothing. Complexity: constant, or linear in the blocks released.
  ~pool_allocator() { pool_->release(); }

  // Effects: an allocator with a new pool of its own, for a copy of the
  //   container, so that a copied stack does not share its source's pool.
  // Throws: std::bad_alloc, as the default constructor.
  // Complexity: constant; one global allocation.
  pool_allocator select_on_container_copy_construction() const {
    return pool_allocator();
  }

  // Effects: memory for n objects of T. One object of Chunk's size (and no
  //   greater alignment) comes from the pool: the last one freed, else the
  //   next unused slot, else the first of a new block. Anything else comes
  //   from the global operator new (aligned as T asks).
  // Throws: std::bad_alloc if a new block (or the global request) cannot be
  //   had, before the pool changes; std::bad_array_new_length if n objects
  //   would exceed the address space.
  // Complexity: constant; a global allocation only for a new block or a
  //   request the pool does not serve.
  [[nodiscard]] T* allocate(std::size_t n) {
    if constexpr (pooled()) {
      if (n == 1) {
        return static_cast<T*>(pool_->take());
      }
    }
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) {
      detail::pool_throw_length();
    }
    return static_cast<T*>(
        detail::pool_global_allocate(n * sizeof(T), alignof(T)));
  }

  // Effects: takes back p, which allocate(n) of an allocator equal to this
  //   one returned: to the pool's free list if the pool served it, else to
  //   the global operator delete. Never releases a block.
  // Throws: nothing. Complexity: constant.
  void deallocate(T* p, std::size_t n) noexcept {
    // noexcept: a free-list push, or operator delete, neither of which throws.
    if constexpr (pooled()) {
      if (n == 1) {
        pool_->give(p);
        return;
      }
    }
    detail::pool_global_deallocate(p, alignof(T));
  }

  // Effects: exchanges the pools of a and b. Found by argument-dependent
  //   lookup, so that the stack's swap exchanges two pointers.
  // Throws: nothing. Complexity: constant.
  friend void swap(pool_allocator& a, pool_allocator& b) noexcept {
    // noexcept: exchanges pointers, no reference count changes.
    detail::chunk_pool<Chunk>* pool = a.pool_;
    a.pool_ = b.pool_;
    b.pool_ = pool;
  }

  // Returns: whether a and b share a pool, so that each can release what the
  //   other allocated.
  // Throws: nothing: it compares pointers. Complexity: constant.
  template <typename A, typename B, typename C>
  friend bool operator==(const pool_allocator<A, C>& a,
                         const pool_allocator<B, C>& b) noexcept;

 private:
  // Whether one object of T is one of the pool's chunks.
  static constexpr bool pooled() {
    return sizeof(T) == sizeof(Chunk) && alignof(T) <= alignof(Chunk);
  }

  detail::chunk_pool<Chunk>* pool_;  // never null, shared with equal copies

  template <typename U, typename C>
  friend class pool_allocator;
};

template <typename A, typename B, typename C>
bool operator==(const pool_allocator<A, C>& a,
                const pool_allocator<B, C>& b) noexcept {
  return a.pool_ == b.pool_;  // noexcept: compares pointers
}

// Returns: whether a and b use different pools.
// Throws: nothing. Complexity: constant.
template <typename A, typename B, typename C>
bool operator!=(const pool_allocator<A, C>& a,
                const pool_allocator<B, C>& b) noexcept {
  return !(a == b);  // noexcept: as ==
}

namespace pool {

// The stack whose nodes come from a pool of its own (see the header's
// comment for who owns the blocks, and when they go back).
template <typename T>
using Stack = linked_stack::Stack<T, pool_allocator<T>>;

}  // namespace pool

}  // namespace linked_stack

#undef LINKED_STACK_POOL_COLD

#endif  // LINKED_STACK_POOL_HPP
