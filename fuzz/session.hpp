// SPDX-License-Identifier: BSL-1.0
// Every stack one input works on: a harness for each stack kind and element
// type, the failures armed, and what the heap must hold across them all.
#ifndef LINKED_STACK_FUZZ_SESSION_HPP
#define LINKED_STACK_FUZZ_SESSION_HPP

#include <cstddef>
#include <tuple>
#include <utility>

#include "allocators.hpp"
#include "elements.hpp"
#include "faults.hpp"
#include "harness.hpp"
#include "operations.hpp"
#include "record.hpp"
#include "require.hpp"
#include "support/count_new.hpp"
#include "support/fragile.hpp"
#include "support/test_allocator.hpp"

namespace stack_fuzz {

// The harnesses of the stacks of one kind, one per element type.
template <template <typename> class StackOf, typename... T>
std::tuple<Harness<StackOf<T>>...> harnesses_of(std::tuple<T...>*);

// Every kind's harnesses, kind by kind, in the order Record numbers them:
// the harness of record r is the (r.kind * kTypes + r.type)th.
template <template <typename> class... StackOf>
auto harnesses_over(StackKindList<StackOf...>*) -> decltype(std::tuple_cat(
    harnesses_of<StackOf>(static_cast<ElementTypes*>(nullptr))...));

using Harnesses = decltype(harnesses_over(static_cast<StackKinds*>(nullptr)));
static_assert(std::tuple_size_v<Harnesses> == kKinds * kTypes);

class Session {
 public:
  void apply(const Record& r) {
    switch (r.op) {
      case Op::kArmAllocationFailure:
        return faults_.arm_allocation(r.failure_point());
      case Op::kArmAllocatorFailure:
        return faults_.arm_allocator(r.failure_point());
      case Op::kArmCopyFailure:
        return faults_.arm_copy(r.failure_point());
      default:
        return visit<0>(r.kind * kTypes + r.type, r);
    }
  }

  // The stacks against their models, and the heap, the test allocators'
  // blocks and elements and the live Fragile instances against what the
  // models account for since start.
  void check(const count_new::Snapshot& start) const {
    long blocks = 0;
    long fragiles = 0;
    long test_allocator_nodes = 0;
    std::apply(
        [&](const auto&... harness) {
          ((harness.check(), blocks += harness.heap_blocks(),
            fragiles += harness.fragile_elements(),
            test_allocator_nodes += harness.test_allocator_nodes()),
           ...);
        },
        harnesses_);
    require(start.new_outstanding() == blocks,
            "the heap holds other blocks than the models account for");
    require(fragile::live == fragiles,
            "live Fragile instances differ from the elements held");
    require(test_allocator::live_blocks() == test_allocator_nodes,
            "the test allocators hold other blocks than the models' nodes");
    require(test_allocator_elements() == test_allocator_nodes,
            "the test allocators built other elements than the models hold");
    require(test_allocator::state.foreign_releases == 0,
            "a node went back to an allocator unequal to its own");
  }

 private:
  template <std::size_t I>
  void visit(std::size_t index, const Record& r) {
    if constexpr (I < std::tuple_size_v<Harnesses>) {
      if (index == I) {
        auto& harness = std::get<I>(harnesses_);
        return harness.measure([&] { stack_fuzz::apply(harness, r); });
      }
      visit<I + 1>(index, r);
    }
  }

  template <std::size_t... I>
  static Harnesses make_harnesses(const Context& context,
                                  std::index_sequence<I...>) {
    return Harnesses((static_cast<void>(I), context)...);
  }

  Faults faults_;
  Resources resources_;  // outlives every stack drawing on it
  Harnesses harnesses_ =
      make_harnesses({faults_, resources_},
                     std::make_index_sequence<std::tuple_size_v<Harnesses>>());
};

}  // namespace stack_fuzz

#endif  // LINKED_STACK_FUZZ_SESSION_HPP
