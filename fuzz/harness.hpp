// SPDX-License-Identifier: BSL-1.0
// A harness: the three stacks of one element type and stack kind, each beside
// its model, and what they must hold between them.
#ifndef LINKED_STACK_FUZZ_HARNESS_HPP
#define LINKED_STACK_FUZZ_HARNESS_HPP

#include <array>
#include <cstddef>
#include <memory>
#include <type_traits>

#include "allocators.hpp"
#include "elements.hpp"
#include "faults.hpp"
#include "model.hpp"
#include "pool_ledger.hpp"
#include "record.hpp"
#include "support/count_new.hpp"

namespace stack_fuzz {

// What every harness is made with: the failures to inject, and the
// resources its polymorphic allocators, if it has them, draw on.
struct Context {
  Faults& faults;
  Resources& resources;
};

template <typename S>
class Harness {
 public:
  using Stack = S;
  using T = typename S::value_type;
  using A = typename S::allocator_type;
  using Model = ModelStack<A>;
  using Kind = AllocatorKind<A>;
  // Nodes in pools' blocks, which the ledger measures.
  static constexpr bool kPooled = !Kind::kNodeBlocks;

  explicit Harness(const Context& context)
      : Harness(context, count_new::Snapshot()) {}

  S& stack(int i) { return stacks_[i]; }
  const S& stack(int i) const { return stacks_[i]; }
  Model& model(int i) { return models_[i]; }
  const Model& model(int i) const { return models_[i]; }

  // Runs a stack operation with the armed failures live; see Faults::run.
  template <typename Operation>
  bool run(Operation operation) {
    return faults_.run(operation);
  }

  // Runs one operation on the harness, measuring what its pools take.
  template <typename Operation>
  void measure(Operation operation) {
    if constexpr (kPooled) {
      pools_.begin(element_blocks());
      operation();
      pools_.end(element_blocks());
    } else {
      operation();
    }
  }

  // Whether made is what select_on_container_copy_construction gives for a
  // copy of a stack with allocator source.
  bool is_selected(const A& made, const A& source) const {
    if constexpr (Kind::kFresh) {
      return is_fresh(made);
    } else {
      using Traits = std::allocator_traits<A>;
      return Kind::same(made,
                        Traits::select_on_container_copy_construction(source));
    }
  }

  // Whether made is what a default-made allocator is.
  bool is_default(const A& made) const {
    if constexpr (Kind::kFresh) {
      return is_fresh(made);
    } else {
      return Kind::same(made, A());
    }
  }

  // What an operation tells the pool ledger; nothing for kinds without
  // pools.

  // The running operation keeps the pools' blocks.
  void keeps_blocks() {
    if constexpr (kPooled) pools_.keep();
  }
  // Stack a gives n nodes back to its pool.
  void releases(int a, std::size_t n) {
    if constexpr (kPooled) {
      if (!shared(a)) pools_.released(a, n);
    }
  }
  // Stack a's next push takes a node it gave back: no new block.
  void reuses_node(int a) {
    if constexpr (kPooled) {
      if (!shared(a) && pools_.take_released(a)) pools_.keep();
    }
  }
  // Stacks a and b may have other pools, or have used their free nodes.
  void exchanged(int a, int b) {
    if constexpr (kPooled) {
      pools_.forget(a);
      pools_.forget(b);
    }
  }

  void check() const {
    for (int i = 0; i < kStacks; ++i) {
      check_stack(stacks_[i], models_[i]);
    }
    if constexpr (kPooled) {
      require(pools_.blocks() >= pools(), "a pool holds no block of its own");
    }
  }

  long heap_blocks() const {
    long blocks = kPooled ? pools_.blocks() : 0;
    for (const Model& m : models_) {
      blocks += m.heap_blocks();
    }
    return blocks;
  }

  long fragile_elements() const {
    return std::is_same_v<T, Fragile> ? elements() : 0;
  }

  long test_allocator_nodes() const {
    return Kind::kTestAllocatorNodes ? elements() : 0;
  }

 private:
  // What the starting allocators took is the pools' first blocks.
  Harness(const Context& context, const count_new::Snapshot& before)
      : Harness(context.faults, Kind::starting(context.resources)) {
    pools_.set_blocks(static_cast<long>(before.new_outstanding()));
  }

  Harness(Faults& faults, const std::array<A, kStacks>& allocators)
      : faults_(faults),
        stacks_{S(allocators[0]), S(allocators[1]), S(allocators[2])},
        models_{Model(allocators[0]), Model(allocators[1]),
                Model(allocators[2])} {}

  // Whether made is unequal to every allocator a stack here has.
  bool is_fresh(const A& made) const {
    for (const Model& m : models_) {
      if (made == m.allocator()) return false;
    }
    return true;
  }

  // Whether another stack here has an allocator equal to stack a's.
  bool shared(int a) const {
    for (int i = 0; i < kStacks; ++i) {
      if (i != a && models_[i].allocator() == models_[a].allocator()) {
        return true;
      }
    }
    return false;
  }

  // The distinct allocators the stacks have.
  long pools() const {
    long n = 0;
    for (int i = 0; i < kStacks; ++i) {
      bool first = true;
      for (int j = 0; j < i; ++j) {
        first = first && !(models_[j].allocator() == models_[i].allocator());
      }
      n += first ? 1 : 0;
    }
    return n;
  }

  long elements() const {
    long n = 0;
    for (const Model& m : models_) {
      n += static_cast<long>(m.size());
    }
    return n;
  }

  long element_blocks() const {
    long blocks = 0;
    for (const Model& m : models_) {
      blocks += m.element_blocks();
    }
    return blocks;
  }

  Faults& faults_;
  std::array<S, kStacks> stacks_;
  std::array<Model, kStacks> models_;
  PoolLedger pools_;  // pooled kinds only
};

}  // namespace stack_fuzz

#endif  // LINKED_STACK_FUZZ_HARNESS_HPP
