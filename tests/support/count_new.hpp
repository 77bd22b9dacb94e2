// SPDX-License-Identifier: BSL-1.0
// Replaces the global operator new and operator delete, plain and aligned, so
// that a test can count allocations and releases, make the Nth allocation
// from now fail, or have every plain allocation hand back one reused block.
//
// The replacements are ordinary (non-inline) definitions, as the language
// requires: include this header in exactly one translation unit of a program.
#ifndef LINKED_STACK_TESTS_COUNT_NEW_HPP
#define LINKED_STACK_TESTS_COUNT_NEW_HPP

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace count_new {

// The counts are long long: a test may make 2^31 allocations, more than a
// 32-bit long holds.
struct Counter {
  long long allocations = 0;  // successful calls of operator new, any form
  long long releases = 0;     // calls of operator delete on a non-null pointer
  long long aligned_allocations = 0;  // of those, the aligned forms'
  long long aligned_releases = 0;
  std::size_t bytes = 0;    // total size requested by the allocations
  long fail_countdown = 0;  // 0: never fail; k: the kth call from now fails
  void* reused_block = nullptr;  // non-null: what plain new returns
  std::size_t reused_size = 0;   // for requests of up to this size
  long long reuses = 0;          // times it was handed out

  // Makes the nth allocation from now throw std::bad_alloc (n >= 1).
  void fail_nth(long n) { fail_countdown = n; }
  void disarm() { fail_countdown = 0; }

  // Until stop_reusing(), every plain allocation of up to size bytes returns
  // block, suitably aligned by the caller, and releasing it does nothing: a
  // chain of any length then costs no memory.
  void reuse(void* block, std::size_t size) {
    reused_block = block;
    reused_size = size;
  }
  void stop_reusing() { reused_block = nullptr; }
};

// One counter for the whole program: the allocation functions are global.
inline Counter counter;

// Counts taken at construction, to compare with what happened since.
struct Snapshot {
  long long allocations = counter.allocations;
  long long releases = counter.releases;
  std::size_t bytes = counter.bytes;
  long long aligned_allocations = counter.aligned_allocations;
  long long aligned_releases = counter.aligned_releases;

  long long new_allocations() const {
    return counter.allocations - allocations;
  }
  long long new_releases() const { return counter.releases - releases; }
  std::size_t new_bytes() const { return counter.bytes - bytes; }
  long long new_outstanding() const {
    return new_allocations() - new_releases();
  }
  long long new_aligned_allocations() const {
    return counter.aligned_allocations - aligned_allocations;
  }
  long long new_aligned_releases() const {
    return counter.aligned_releases - aligned_releases;
  }
};

// Global allocations not yet released.
inline long long outstanding() {
  return counter.allocations - counter.releases;
}

// A fault for support/failure_points.hpp: a failure point is a call of the
// global operator new, which then throws std::bad_alloc.
struct AllocationFault {
  using exception = std::bad_alloc;
  static constexpr const char* kName = "Allocation";
  void arm(int n) { counter.fail_nth(n); }
  void disarm() { counter.disarm(); }
};

// Counts one allocation of size bytes, or throws if the armed failure point
// is reached.
inline void count_allocation(std::size_t size) {
  if (counter.fail_countdown > 0 && --counter.fail_countdown == 0) {
    throw std::bad_alloc();
  }
  ++counter.allocations;
  counter.bytes += size;
}

}  // namespace count_new

// Kept out of line: inlined, g++ -O2 pairs this std::free with the caller's
// operator new and warns of a mismatched allocation (-Wmismatched-new-delete).
#if defined(__GNUC__)
#define COUNT_NEW_NOINLINE __attribute__((noinline))
#else
#define COUNT_NEW_NOINLINE
#endif

COUNT_NEW_NOINLINE void* operator new(std::size_t size) {
  count_new::count_allocation(size);
  if (count_new::counter.reused_block != nullptr &&
      size <= count_new::counter.reused_size) {
    ++count_new::counter.reuses;
    return count_new::counter.reused_block;
  }
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) {
    --count_new::counter.allocations;  // counted above, never handed out
    throw std::bad_alloc();
  }
  return p;
}

COUNT_NEW_NOINLINE void operator delete(void* p) noexcept {
  if (p == nullptr) {
    return;
  }
  ++count_new::counter.releases;
  if (p != count_new::counter.reused_block) {
    std::free(p);
  }
}

COUNT_NEW_NOINLINE void operator delete(void* p, std::size_t) noexcept {
  operator delete(p);
}

// The aligned forms take a larger block from malloc and keep its address in
// the word just below the aligned one: portable, where aligned_alloc is not
// on every C runtime.
COUNT_NEW_NOINLINE void* operator new(std::size_t size, std::align_val_t al) {
  const std::size_t align = static_cast<std::size_t>(al);
  count_new::count_allocation(size);
  void* raw = std::malloc(size + align + sizeof(void*));
  if (raw == nullptr) {
    --count_new::counter.allocations;
    throw std::bad_alloc();
  }
  ++count_new::counter.aligned_allocations;
  const std::uintptr_t first =
      reinterpret_cast<std::uintptr_t>(raw) + sizeof(void*);
  void** aligned = reinterpret_cast<void**>((first + align - 1) &
                                            ~(std::uintptr_t{align} - 1));
  aligned[-1] = raw;
  return aligned;
}

COUNT_NEW_NOINLINE void operator delete(void* p, std::align_val_t) noexcept {
  if (p == nullptr) {
    return;
  }
  ++count_new::counter.releases;
  ++count_new::counter.aligned_releases;
  std::free(static_cast<void**>(p)[-1]);
}

COUNT_NEW_NOINLINE void operator delete(void* p, std::size_t,
                                        std::align_val_t al) noexcept {
  operator delete(p, al);
}

// The nothrow forms forward to the ones above. The library's own would too,
// but AddressSanitizer supplies its own that do not: a block they returned
// would then reach the operator delete above (libFuzzer allocates so).
COUNT_NEW_NOINLINE void* operator new(std::size_t size,
                                      const std::nothrow_t&) noexcept {
  try {
    return operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

COUNT_NEW_NOINLINE void operator delete(void* p,
                                        const std::nothrow_t&) noexcept {
  operator delete(p);
}

COUNT_NEW_NOINLINE void* operator new(std::size_t size, std::align_val_t al,
                                      const std::nothrow_t&) noexcept {
  try {
    return operator new(size, al);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

COUNT_NEW_NOINLINE void operator delete(void* p, std::align_val_t al,
                                        const std::nothrow_t&) noexcept {
  operator delete(p, al);
}

#endif  // LINKED_STACK_TESTS_COUNT_NEW_HPP
