// SPDX-License-Identifier: BSL-1.0
// What the fuzzer knows of the global blocks a harness's pools hold (the
// registries, the pools made for moved-from stacks, and the blocks their
// nodes are cut from). No model counts them: they
// are measured around each operation on the harness, and held to what the
// pool promises. Popping, clearing, reading and swapping leave them as they
// were; and a push onto a stack whose pool, shared with no other stack, holds
// a node the stack popped takes that node, not a new block.
#ifndef LINKED_STACK_FUZZ_POOL_LEDGER_HPP
#define LINKED_STACK_FUZZ_POOL_LEDGER_HPP

#include <array>
#include <cstddef>

#include "record.hpp"
#include "require.hpp"
#include "support/count_new.hpp"

namespace stack_fuzz {

class PoolLedger {
 public:
  // The blocks measured so far.
  long blocks() const { return blocks_; }
  void set_blocks(long blocks) { blocks_ = blocks; }

  // Around each operation on the harness. element_blocks is what the models
  // account for the elements' own blocks: the rest of the change is the
  // pools'.
  void begin(long element_blocks) {
    before_ = count_new::Snapshot();
    element_blocks_ = element_blocks;
    keep_ = false;
  }
  void end(long element_blocks) {
    const long change = static_cast<long>(before_.new_outstanding()) -
                        (element_blocks - element_blocks_);
    require(!keep_ || change == 0,
            "an operation that keeps the pools' blocks took or released one");
    blocks_ += change;
  }

  // The running operation must leave the pools' blocks as they were.
  void keep() { keep_ = true; }

  // Nodes stack a gave back to its pool, while no other stack shared it.
  void released(int a, std::size_t n) { free_[a] += n; }
  // Whether stack a's pool certainly holds one of those: if so, it is taken.
  bool take_released(int a) {
    if (free_[a] == 0) {
      return false;
    }
    --free_[a];
    return true;
  }
  // Stack a's pool changed, or its free nodes went elsewhere.
  void forget(int a) { free_[a] = 0; }

 private:
  count_new::Snapshot before_;
  long element_blocks_ = 0;
  bool keep_ = false;
  long blocks_ = 0;
  std::array<std::size_t, kStacks> free_{};
};

}  // namespace stack_fuzz

#endif  // LINKED_STACK_FUZZ_POOL_LEDGER_HPP
