// SPDX-License-Identifier: BSL-1.0
// An example allocator for Stack<T, Allocator>, not part of the library:
// single objects come from a free list kept per type and per thread, refilled
// a block at a time; a freed object goes back on that list, and blocks are
// kept until the program ends. Stateless, so every instance is equal to every
// other, rebound ones included: a node allocated through one is freed through
// any. Larger requests go straight to std::allocator.
#ifndef LINKED_STACK_BENCH_FREE_LIST_ALLOCATOR_HPP
#define LINKED_STACK_BENCH_FREE_LIST_ALLOCATOR_HPP

#include <cstddef>
#include <memory>

template <typename T>
class FreeListAllocator {
 public:
  using value_type = T;

  FreeListAllocator() noexcept = default;
  template <typename U>
  FreeListAllocator(const FreeListAllocator<U>&) noexcept {}  // no state

  T* allocate(std::size_t n) {
    if (n != 1) {
      return std::allocator<T>().allocate(n);
    }
    if (free_ == nullptr) {
      refill();
    }
    Slot* slot = free_;
    free_ = slot->next;
    return reinterpret_cast<T*>(slot->storage);
  }

  void deallocate(T* p, std::size_t n) noexcept {  // never releases a block
    if (n != 1) {
      std::allocator<T>().deallocate(p, n);
      return;
    }
    Slot* slot = reinterpret_cast<Slot*>(p);
    slot->next = free_;
    free_ = slot;
  }

  friend bool operator==(FreeListAllocator, FreeListAllocator) noexcept {
    return true;  // stateless
  }
  friend bool operator!=(FreeListAllocator, FreeListAllocator) noexcept {
    return false;  // stateless
  }

 private:
  union Slot {
    Slot* next;  // while free
    alignas(T) unsigned char storage[sizeof(T)];
  };
  static constexpr std::size_t kBlockSlots = 1024;

  // Links a new block's slots so that they are handed out in address order.
  static void refill() {
    Slot* block = std::allocator<Slot>().allocate(kBlockSlots);
    for (std::size_t i = kBlockSlots; i-- > 0;) {
      block[i].next = free_;
      free_ = &block[i];
    }
  }

  static inline thread_local Slot* free_ = nullptr;
};

#endif  // LINKED_STACK_BENCH_FREE_LIST_ALLOCATOR_HPP
