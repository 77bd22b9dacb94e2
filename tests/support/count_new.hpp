// Replaces the global operator new and operator delete so that a test can
// count allocations and releases and make the Nth allocation from now fail.
//
// The replacements are ordinary (non-inline) definitions, as the language
// requires: include this header in exactly one translation unit of a program.
#ifndef LINKED_STACK_TESTS_COUNT_NEW_HPP
#define LINKED_STACK_TESTS_COUNT_NEW_HPP

#include <cstddef>
#include <cstdlib>
#include <new>

namespace count_new {

struct Counter {
  long allocations = 0;     // successful calls of operator new
  long releases = 0;        // calls of operator delete on a non-null pointer
  std::size_t bytes = 0;    // total size requested by those allocations
  long fail_countdown = 0;  // 0: never fail; k: the kth call from now fails

  // Makes the nth allocation from now throw std::bad_alloc (n >= 1).
  void fail_nth(long n) { fail_countdown = n; }
  void disarm() { fail_countdown = 0; }
};

// One counter for the whole program: the allocation functions are global.
inline Counter counter;

// Counts taken at construction, to compare with what happened since.
struct Snapshot {
  long allocations = counter.allocations;
  long releases = counter.releases;
  std::size_t bytes = counter.bytes;

  long new_allocations() const { return counter.allocations - allocations; }
  long new_releases() const { return counter.releases - releases; }
  std::size_t new_bytes() const { return counter.bytes - bytes; }
  long new_outstanding() const { return new_allocations() - new_releases(); }
};

}  // namespace count_new

// Kept out of line: inlined, g++ -O2 pairs this std::free with the caller's
// operator new and warns of a mismatched allocation (-Wmismatched-new-delete).
#if defined(__GNUC__)
#define COUNT_NEW_NOINLINE __attribute__((noinline))
#else
#define COUNT_NEW_NOINLINE
#endif

COUNT_NEW_NOINLINE void* operator new(std::size_t size) {
  count_new::Counter& c = count_new::counter;
  if (c.fail_countdown > 0 && --c.fail_countdown == 0) {
    throw std::bad_alloc();
  }
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) {
    throw std::bad_alloc();
  }
  ++c.allocations;
  c.bytes += size;
  return p;
}

COUNT_NEW_NOINLINE void operator delete(void* p) noexcept {
  if (p != nullptr) {
    ++count_new::counter.releases;
    std::free(p);
  }
}

COUNT_NEW_NOINLINE void operator delete(void* p, std::size_t) noexcept {
  operator delete(p);
}

#endif  // LINKED_STACK_TESTS_COUNT_NEW_HPP
