// SPDX-License-Identifier: BSL-1.0
// An element type whose copy can be made to fail, for the failure-safety tests
// and the fuzzer: every copy or move of one counts down a shared countdown and
// throws CopyFailure when it runs out; every instance counts itself alive, so
// that an element leaked or destroyed twice shows in fragile::live.
#ifndef LINKED_STACK_TESTS_FRAGILE_HPP
#define LINKED_STACK_TESTS_FRAGILE_HPP

#include <cstddef>
#include <ostream>

namespace fragile {

// What a Fragile copy or move throws when the countdown runs out.
struct CopyFailure {};

// Shared by every Fragile type: 0 means copies never fail; k means the kth
// copy or move from now throws.
inline int copies_until_failure = 0;
// Fragile instances alive, of every alignment.
inline long live = 0;

inline void fail_nth_copy(int n) { copies_until_failure = n; }
inline void disarm() { copies_until_failure = 0; }

// Counts one copy or move, throwing if it is the armed one.
inline void count_copy() {
  if (copies_until_failure > 0 && --copies_until_failure == 0) {
    throw CopyFailure();
  }
}

// Aligned as asked, so that over-aligned nodes are exercised too. A move can
// fail as a copy can: a stack that moves elements (from an rvalue, or into
// another allocator) must survive that as well.
template <std::size_t Alignment>
struct alignas(Alignment) AlignedFragile {
  int id;

  explicit AlignedFragile(int i) noexcept : id(i) { ++live; }
  AlignedFragile(const AlignedFragile& other) : id(other.id) {
    count_copy();
    ++live;
  }
  AlignedFragile(AlignedFragile&& other) : id(other.id) {
    count_copy();
    ++live;
  }
  AlignedFragile& operator=(const AlignedFragile&) = default;
  ~AlignedFragile() { --live; }

  bool operator==(const AlignedFragile& other) const { return id == other.id; }
  bool operator!=(const AlignedFragile& other) const { return id != other.id; }
  friend std::ostream& operator<<(std::ostream& out, const AlignedFragile& f) {
    return out << "Fragile(" << f.id << ")";
  }
};

using Fragile = AlignedFragile<alignof(int)>;

// Disarms the copy fault when it goes, also when an assertion leaves a test
// early.
struct Guard {
  Guard() = default;
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;
  ~Guard() { disarm(); }
};

}  // namespace fragile

#endif  // LINKED_STACK_TESTS_FRAGILE_HPP
