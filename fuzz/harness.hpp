// SPDX-License-Identifier: BSL-1.0
// A harness: the three stacks of one element type and stack kind, each beside
// its model, and what they must hold between them.
#ifndef LINKED_STACK_FUZZ_HARNESS_HPP
#define LINKED_STACK_FUZZ_HARNESS_HPP

#include <array>
#include <type_traits>

#include "allocators.hpp"
#include "elements.hpp"
#include "faults.hpp"
#include "model.hpp"
#include "record.hpp"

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

  explicit Harness(const Context& context)
      : Harness(context.faults, AllocatorKind<A>::starting(context.resources)) {
  }

  S& stack(int i) { return stacks_[i]; }
  const S& stack(int i) const { return stacks_[i]; }
  Model& model(int i) { return models_[i]; }
  const Model& model(int i) const { return models_[i]; }

  // Runs a stack operation with the armed failures live; see Faults::run.
  template <typename Operation>
  bool run(Operation operation) {
    return faults_.run(operation);
  }

  void check() const {
    for (int i = 0; i < kStacks; ++i) {
      check_stack(stacks_[i], models_[i]);
    }
  }

  long heap_blocks() const {
    long blocks = 0;
    for (const Model& m : models_) {
      blocks += m.heap_blocks();
    }
    return blocks;
  }

  long fragile_elements() const {
    return std::is_same_v<T, Fragile> ? elements() : 0;
  }

  long test_allocator_nodes() const {
    return AllocatorKind<A>::kTestAllocatorNodes ? elements() : 0;
  }

 private:
  Harness(Faults& faults, const std::array<A, kStacks>& allocators)
      : faults_(faults),
        stacks_{S(allocators[0]), S(allocators[1]), S(allocators[2])},
        models_{Model(allocators[0]), Model(allocators[1]),
                Model(allocators[2])} {}

  long elements() const {
    long n = 0;
    for (const Model& m : models_) {
      n += static_cast<long>(m.size());
    }
    return n;
  }

  Faults& faults_;
  std::array<S, kStacks> stacks_;
  std::array<Model, kStacks> models_;
};

}  // namespace stack_fuzz

#endif  // LINKED_STACK_FUZZ_HARNESS_HPP
