// SPDX-License-Identifier: BSL-1.0
// The reference implementation each stack under test is held to: its
// elements as a std::vector of value indices, its back the top, and the
// allocator the stack must have. Each of its operations does to the model
// what the stack operation of the same name must do to a stack, following the
// allocator's propagation traits.
#ifndef LINKED_STACK_FUZZ_MODEL_HPP
#define LINKED_STACK_FUZZ_MODEL_HPP

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "allocators.hpp"
#include "elements.hpp"
#include "require.hpp"
#include "support/malloc_allocator.hpp"

namespace stack_fuzz {

using ::MallocAllocator;

// A model's elements, from the bottom up; back() is the top.
using Ids = std::vector<Id, MallocAllocator<Id>>;

template <typename A>
class ModelStack {
  using T = typename A::value_type;
  using Traits = std::allocator_traits<A>;

 public:
  static constexpr bool kCopyPropagates =
      Traits::propagate_on_container_copy_assignment::value;
  static constexpr bool kMovePropagates =
      Traits::propagate_on_container_move_assignment::value;
  static constexpr bool kSwapPropagates =
      Traits::propagate_on_container_swap::value;

  explicit ModelStack(const A& allocator, Ids ids = Ids())
      : ids_(std::move(ids)) {
    allocator_.emplace(allocator);
  }

  const Ids& ids() const { return ids_; }
  const A& allocator() const { return *allocator_; }
  std::size_t size() const { return ids_.size(); }
  bool empty() const { return ids_.empty(); }
  Id top() const { return ids_.back(); }

  // The largest size() the stack can reach: what the allocator allows for
  // nodes, at most INT_MAX.
  std::size_t max_size() const {
    constexpr std::size_t kInts = std::numeric_limits<int>::max();
    using Nodes =
        typename Traits::template rebind_traits<linked_stack::Node<T>>;
    const typename Traits::template rebind_alloc<linked_stack::Node<T>> nodes(
        allocator());
    return std::min<std::size_t>(kInts, Nodes::max_size(nodes));
  }

  void push(Id id) { ids_.push_back(id); }
  // Pushes stack b's elements in the order its iterators visit them, top
  // first: its top ends deepest.
  void push_each_of(const Ids& b) {
    const Ids pushed(b.rbegin(), b.rend());  // b may be ids_
    ids_.insert(ids_.end(), pushed.begin(), pushed.end());
  }
  // On an empty stack too: a no-op.
  void pop() {
    if (!ids_.empty()) {
      ids_.pop_back();
    }
  }
  void clear() { ids_.clear(); }

  // A copy construction's result, whose allocator is made (the harness
  // checks that it is the one select_on_container_copy_construction gives).
  ModelStack copy(const A& made) const { return ModelStack(made, ids_); }

  // A move construction's result, with allocator, or with this model's own:
  // it takes every element, and leaves this model empty.
  ModelStack take(const A& allocator) {
    ModelStack taken(allocator, std::move(ids_));
    ids_.clear();
    return taken;
  }
  ModelStack take() { return take(allocator()); }

  // from may be this model: self-assignment changes nothing.
  void copy_assign(const ModelStack& from) {
    assign_allocator(from.allocator(), kCopyPropagates);
    ids_ = from.ids_;
  }

  // Assigning a braced list: the list's elements, with this model's
  // allocator kept.
  void assign_list(const Ids& ids) { ids_ = ids; }

  // Takes from's elements, leaving it empty; from may be this model.
  void move_assign(ModelStack& from) {
    if (&from == this) {
      return;
    }
    assign_allocator(from.allocator(), kMovePropagates);
    ids_ = std::move(from.ids_);
    from.ids_.clear();
  }

  // Models whose allocators neither propagate on swap nor compare equal are
  // never swapped: that ends the program, by design.
  bool can_swap(const ModelStack& other) const {
    return kSwapPropagates || allocator() == other.allocator();
  }

  void swap(ModelStack& other) {
    std::swap(ids_, other.ids_);
    if (kSwapPropagates) {
      const A mine = allocator();
      allocator_.emplace(other.allocator());
      other.allocator_.emplace(mine);
    }
  }

  // The heap blocks the model accounts for: the elements' own, and a node
  // per element where each node is a global block.
  long heap_blocks() const {
    const long nodes =
        AllocatorKind<A>::kNodeBlocks ? static_cast<long>(ids_.size()) : 0;
    return nodes + element_blocks();
  }

  long element_blocks() const {
    long blocks = 0;
    for (Id id : ids_) {
      blocks += Element<T>::heap_blocks(id);
    }
    return blocks;
  }

 private:
  // A copy first: from may be this model's own allocator.
  void assign_allocator(const A& from, bool propagates) {
    if (propagates) {
      const A copy = from;
      allocator_.emplace(copy);
    }
  }

  Ids ids_;
  std::optional<A> allocator_;  // optional: some allocators do not assign
};

template <typename S>
bool has_allocator(const S& s, const typename S::allocator_type& a) {
  return AllocatorKind<typename S::allocator_type>::same(s.get_allocator(), a);
}

// A stack against a model's elements: size, emptiness, the elements from the
// top down through const iterators, and top().
template <typename S>
void check_elements(const S& s, const Ids& ids) {
  using T = typename S::value_type;
  require(s.size() == static_cast<int>(ids.size()), "size() differs");
  require(s.empty() == ids.empty(), "empty() differs");
  auto it = s.cbegin();
  for (auto id = ids.rbegin(); id != ids.rend(); ++id, ++it) {
    require(it != s.cend(), "traversal ends early");
    require(Element<T>::is(*it, *id), "an element differs");
  }
  require(it == s.cend(), "traversal runs past the bottom");
  if (!ids.empty()) {
    require(&s.top() == &*s.begin(), "top() is not the first element");
  }
}

// A stack against its model: the elements and the allocator.
template <typename S>
void check_stack(const S& s, const ModelStack<typename S::allocator_type>& m) {
  check_elements(s, m.ids());
  require(has_allocator(s, m.allocator()), "get_allocator() differs");
}

}  // namespace stack_fuzz

#endif  // LINKED_STACK_FUZZ_MODEL_HPP
