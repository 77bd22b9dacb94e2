// SPDX-License-Identifier: BSL-1.0
// The failures an input injects into the stack operations it runs.
#ifndef LINKED_STACK_FUZZ_FAULTS_HPP
#define LINKED_STACK_FUZZ_FAULTS_HPP

#include <new>

#include "require.hpp"
#include "support/count_new.hpp"
#include "support/fragile.hpp"
#include "support/test_allocator.hpp"

namespace stack_fuzz {

// Failures the input armed: the kth allocation from the global operator new,
// the kth through a test allocator or counting resource, or the kth element
// copy, from now. They count down only while a stack operation runs, never
// while the fuzzer makes values or checks, and stay armed until they fire.
class Faults {
 public:
  void arm_allocation(int k) { allocations_left_ = k; }
  void arm_allocator(int k) { allocator_left_ = k; }
  void arm_copy(int k) { copies_left_ = k; }

  // Runs operation with the armed failures live. Returns whether it
  // completed; false means an injected failure fired and propagated. Either
  // way, a failure must have fired exactly when the operation failed.
  template <typename Operation>
  bool run(Operation operation) {
    arm();
    const bool completed = completes(operation);
    const bool fired = disarm();
    require(completed || fired, "an operation failed with nothing injected");
    require(!completed || !fired, "an operation swallowed a failure");
    return completed;
  }

 private:
  template <typename Operation>
  static bool completes(Operation& operation) {
    try {
      operation();
    } catch (const std::bad_alloc&) {
      return false;
    } catch (const fragile::CopyFailure&) {
      return false;
    }
    return true;
  }

  void arm() const {
    count_new::counter.fail_nth(allocations_left_);
    test_allocator::fail_nth(allocator_left_);
    fragile::copies_until_failure = copies_left_;
  }

  // Keeps what is left of each countdown, and returns whether one fired.
  bool disarm() {
    const bool fired =
        (allocations_left_ > 0 && count_new::counter.fail_countdown == 0) ||
        (allocator_left_ > 0 && test_allocator::state.fail_countdown == 0) ||
        (copies_left_ > 0 && fragile::copies_until_failure == 0);
    allocations_left_ = count_new::counter.fail_countdown;
    allocator_left_ = test_allocator::state.fail_countdown;
    copies_left_ = fragile::copies_until_failure;
    count_new::counter.disarm();
    test_allocator::disarm();
    fragile::copies_until_failure = 0;
    return fired;
  }

  long allocations_left_ = 0;  // 0: disarmed
  long allocator_left_ = 0;    // 0: disarmed
  int copies_left_ = 0;        // 0: disarmed
};

}  // namespace stack_fuzz

#endif  // LINKED_STACK_FUZZ_FAULTS_HPP
