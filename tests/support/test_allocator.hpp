// SPDX-License-Identifier: BSL-1.0
// A stateful allocator for the allocator-aware stack's tests and the fuzzer.
//
// Each allocator has an identity, its id; two allocators compare equal when
// their ids match (or always, for an is_always_equal kind). Every allocator of
// one id, copies and rebound copies alike, shares one ledger of live and total
// blocks and of the objects constructed and destroyed through it. Every block
// remembers the id that allocated it: a block released through an allocator
// that does not compare equal to that one is counted as a foreign release. One
// countdown, shared by every test allocator and every CountingResource, makes
// the kth allocation from now throw std::bad_alloc.
//
// The blocks come from the global aligned operator new, one per allocation,
// so that a program counting those sees one block per node. Its policy is a
// Propagation (id_allocator.hpp), which may also cap max_size() (Limited),
// so that a container over it is full early.
#ifndef LINKED_STACK_TESTS_TEST_ALLOCATOR_HPP
#define LINKED_STACK_TESTS_TEST_ALLOCATOR_HPP

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory_resource>
#include <new>
#include <type_traits>
#include <utility>

#include "id_allocator.hpp"  // the propagation policies

namespace test_allocator {

// What every allocator of one id has done.
struct Ledger {
  long long live = 0;           // blocks allocated and not yet released
  long long allocations = 0;    // blocks allocated in all
  long long releases = 0;       // blocks released in all
  long long constructions = 0;  // objects constructed through construct()
  long long destructions = 0;   // objects destroyed through destroy()
};

// Ids a test gives: 0 to kIds - 1. select_on_container_copy_construction
// answers with the id kIds above, so that a copy's allocator shows where it
// came from.
constexpr int kIds = 16;
constexpr int selected_id(int id) { return id < kIds ? id + kIds : id; }

// All shared state, zeroed by reset().
struct State {
  std::array<Ledger, 2 * kIds> ledgers{};
  long long foreign_releases = 0;  // released through an unequal allocator
  long fail_countdown = 0;         // 0: never fail; k: the kth from now fails
};
inline State state;

inline Ledger& ledger(int id) {
  if (id < 0 || id >= 2 * kIds) {
    std::fprintf(stderr, "test_allocator: no ledger for id %d\n", id);
    std::abort();
  }
  return state.ledgers[static_cast<std::size_t>(id)];
}

inline void reset() { state = State(); }
inline void fail_nth(long n) { state.fail_countdown = n; }
inline void disarm() { state.fail_countdown = 0; }

// Blocks live over every id.
inline long long live_blocks() {
  long long live = 0;
  for (const Ledger& l : state.ledgers) {
    live += l.live;
  }
  return live;
}

// Blocks allocated in all, over every id.
inline long long total_allocations() {
  long long n = 0;
  for (const Ledger& l : state.ledgers) {
    n += l.allocations;
  }
  return n;
}

// Throws std::bad_alloc if this is the allocation the countdown armed.
inline void count_down() {
  if (state.fail_countdown > 0 && --state.fail_countdown == 0) {
    throw std::bad_alloc();
  }
}

// A policy P whose allocators' max_size() is MaxSize, whatever they allocate.
template <typename P, std::size_t MaxSize>
struct Limited : P {
  static constexpr std::size_t max_size = MaxSize;
};

// What max_size() answers for an allocator of T under policy P: P's cap,
// else what std::allocator_traits would answer without a max_size().
template <typename T, typename P, typename = void>
struct MaxSizeOf {
  static constexpr std::size_t value =
      std::numeric_limits<std::size_t>::max() / sizeof(T);
};
template <typename T, typename P>
struct MaxSizeOf<T, P, std::void_t<decltype(P::max_size)>> {
  static constexpr std::size_t value = P::max_size;
};

template <typename T, typename P>
class TestAllocator {
 public:
  using value_type = T;
  using propagate_on_container_copy_assignment =
      std::bool_constant<P::copy_assignment>;
  using propagate_on_container_move_assignment =
      std::bool_constant<P::move_assignment>;
  using propagate_on_container_swap = std::bool_constant<P::swap>;
  using is_always_equal = std::bool_constant<P::always_equal>;

  explicit TestAllocator(int id = 0) noexcept : id_(id) {}
  template <typename U>
  TestAllocator(const TestAllocator<U, P>& other) noexcept  // same id
      : id_(other.id()) {}

  int id() const noexcept { return id_; }

  std::size_t max_size() const noexcept { return MaxSizeOf<T, P>::value; }

  T* allocate(std::size_t n) {
    count_down();
    void* block =
        ::operator new (kOffset + n * sizeof(T), std::align_val_t{kAlignment});
    auto* storage = static_cast<unsigned char*>(block) + kOffset;
    ::new (static_cast<void*>(storage - sizeof(Tag))) Tag{id_, n};
    Ledger& l = ledger(id_);
    ++l.live;
    ++l.allocations;
    return reinterpret_cast<T*>(storage);
  }

  // Charged to the allocator that allocated the block, so that its live
  // count falls back to zero whichever equal allocator releases it.
  void deallocate(T* p, std::size_t n) noexcept {
    auto* storage = reinterpret_cast<unsigned char*>(p);
    const Tag tag = *reinterpret_cast<Tag*>(storage - sizeof(Tag));
    if (!(*this == TestAllocator(tag.id)) || tag.n != n) {
      ++state.foreign_releases;
    }
    Ledger& l = ledger(tag.id);
    --l.live;
    ++l.releases;
    ::operator delete (storage - kOffset, std::align_val_t{kAlignment});
  }

  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    ++ledger(id_).constructions;  // only once the constructor returned
  }
  template <typename U>
  void destroy(U* p) noexcept {
    p->~U();
    ++ledger(id_).destructions;
  }

  TestAllocator select_on_container_copy_construction() const noexcept {
    return TestAllocator(selected_id(id_));
  }

  template <typename U>
  bool operator==(const TestAllocator<U, P>& other) const noexcept {
    return P::always_equal || id_ == other.id();
  }
  template <typename U>
  bool operator!=(const TestAllocator<U, P>& other) const noexcept {
    return !(*this == other);
  }

 private:
  // Just below each block handed out: who allocated it, and how many.
  struct Tag {
    int id;
    std::size_t n;
  };
  static constexpr std::size_t kAlignment = std::max(alignof(T), alignof(Tag));
  static constexpr std::size_t kOffset =
      (sizeof(Tag) + kAlignment - 1) / kAlignment * kAlignment;

  int id_;
};

// A memory resource with the same countdown and a live count of its own;
// two resources are equal only if they are one. Its blocks, too, come one
// each from the global aligned operator new.
class CountingResource : public std::pmr::memory_resource {
 public:
  long long live() const { return live_; }

 private:
  void* do_allocate(std::size_t bytes, std::size_t alignment) override {
    count_down();
    void* p = ::operator new (bytes, std::align_val_t{alignment});
    ++live_;
    return p;
  }
  void do_deallocate(void* p, std::size_t, std::size_t alignment) override {
    --live_;
    ::operator delete (p, std::align_val_t{alignment});
  }
  bool do_is_equal(
      const std::pmr::memory_resource& other) const noexcept override {
    return this == &other;
  }

  long long live_ = 0;
};

}  // namespace test_allocator

#endif  // LINKED_STACK_TESTS_TEST_ALLOCATOR_HPP
