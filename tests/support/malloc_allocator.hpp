// SPDX-License-Identifier: BSL-1.0
// An allocator that takes memory from malloc directly, for a test's or the
// fuzzer's own records: they then never show in the counts of a replaced
// global operator new, which see the stacks' blocks only.
#ifndef LINKED_STACK_TESTS_MALLOC_ALLOCATOR_HPP
#define LINKED_STACK_TESTS_MALLOC_ALLOCATOR_HPP

#include <cstddef>
#include <cstdlib>
#include <new>

template <typename T>
struct MallocAllocator {
  using value_type = T;
  MallocAllocator() = default;
  template <typename U>
  MallocAllocator(const MallocAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (void* p = std::malloc(n * sizeof(T))) {
      return static_cast<T*>(p);
    }
    throw std::bad_alloc();
  }
  void deallocate(T* p, std::size_t) noexcept { std::free(p); }
  friend bool operator==(MallocAllocator, MallocAllocator) { return true; }
  friend bool operator!=(MallocAllocator, MallocAllocator) { return false; }
};

#endif  // LINKED_STACK_TESTS_MALLOC_ALLOCATOR_HPP
