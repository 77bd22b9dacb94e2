// SPDX-License-Identifier: BSL-1.0
// The stack operations an input's records name, each run on a harness's
// stacks and mirrored on their models. An operation that an injected failure
// stops leaves the models as they were: its stacks must be so too. Each also
// tells the harness what it does to the nodes' pools, where they have them.
#ifndef LINKED_STACK_FUZZ_OPERATIONS_HPP
#define LINKED_STACK_FUZZ_OPERATIONS_HPP

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>
#if __cplusplus >= 202002L && __has_include(<version>)
#include <version>
#endif

#include "elements.hpp"
#include "harness.hpp"
#include "model.hpp"
#include "record.hpp"
#include "require.hpp"

namespace stack_fuzz {
namespace operations {

// Pushes onto a stack kMaxDepth deep are skipped, and so are those onto a
// stack that holds max_size() elements but in max_size_push.
template <typename S>
bool full(const Harness<S>& h, int a) {
  return h.model(a).size() >= std::min(kMaxDepth, h.model(a).max_size());
}

// Runs push on stack a with the armed failures live; returns whether it
// completed, and sets refused if it threw std::length_error, which it must
// do exactly when the model says the push goes beyond max_size().
template <typename S, typename Push>
bool push_within_max_size(Harness<S>& h, int a, std::size_t pushed, Push push) {
  bool refused = false;
  const bool completed = h.run([&] {
    try {
      push();
    } catch (const std::length_error&) {
      refused = true;
    }
  });
  const auto& m = h.model(a);
  const bool beyond = pushed > m.max_size() - m.size();
  require(!completed || refused == beyond,
          refused ? "a push within max_size() threw std::length_error"
                  : "a push went beyond max_size()");
  return completed && !refused;
}

// Stack b after an element-by-element move out of it failed: its elements
// stay, the moved ones in whatever state T's move leaves them.
template <typename S>
void after_failed_move(Harness<S>& h, int b) {
  if (!Element<typename S::value_type>::kMoveKeepsValue) {
    h.stack(b).clear();
    h.model(b).clear();
  }
}

template <typename S>
void push_copy(Harness<S>& h, int a, Id id) {
  if (full(h, a)) return;
  h.reuses_node(a);
  const auto value = Element<typename S::value_type>::make(id);
  if (h.run([&] { h.stack(a).push(value); })) {
    h.model(a).push(id);
  }
}

template <typename S>
void push_move(Harness<S>& h, int a, Id id) {
  if (full(h, a)) return;
  h.reuses_node(a);
  auto value = Element<typename S::value_type>::make(id);
  if (h.run([&] { h.stack(a).push(std::move(value)); })) {
    h.model(a).push(id);
  }
}

// push(top()): the argument is an element of the same stack.
template <typename S>
void push_top(Harness<S>& h, int a) {
  if (h.model(a).empty() || full(h, a)) return;
  h.reuses_node(a);
  if (h.run([&] { h.stack(a).push(h.stack(a).top()); })) {
    h.model(a).push(h.model(a).top());
  }
}

template <typename S>
void emplace(Harness<S>& h, int a, Id id) {
  if (full(h, a)) return;
  h.reuses_node(a);
  const typename S::value_type* placed = nullptr;
  if (h.run([&] {
        placed = &Element<typename S::value_type>::emplace(h.stack(a), id);
      })) {
    h.model(a).push(id);
    require(placed == &h.stack(a).top(), "emplace returned another element");
  }
}

template <typename S>
void pop(Harness<S>& h, int a) {
  h.keeps_blocks();
  h.releases(a, h.model(a).empty() ? 0 : 1);
  h.stack(a).pop();  // on an empty stack too: a no-op
  h.model(a).pop();
}

template <typename F>
bool throws_out_of_range(F f) {
  try {
    f();
  } catch (const std::out_of_range&) {
    return true;
  }
  return false;
}

// Both top()s; on an empty stack, both must throw std::out_of_range. Run
// with no failure armed: the exception's message may allocate.
template <typename S>
void top(Harness<S>& h, int a) {
  h.keeps_blocks();
  S& s = h.stack(a);
  const S& view = s;
  if (h.model(a).empty()) {
    require(throws_out_of_range([&] { (void)s.top(); }) &&
                throws_out_of_range([&] { (void)view.top(); }),
            "top() of an empty stack did not throw std::out_of_range");
    return;
  }
  require(&s.top() == &view.top(), "the two top()s differ");
  require(Element<typename S::value_type>::is(view.top(), h.model(a).top()),
          "top() differs");
}

template <typename S>
void clear(Harness<S>& h, int a) {
  h.keeps_blocks();
  h.releases(a, h.model(a).size());
  h.stack(a).clear();
  h.model(a).clear();
}

// Constructs in a temporary, with the allocator stack b's selects for a
// copy, then moves that into stack a: a failure leaves stack a alone.
template <typename S>
void copy_construct(Harness<S>& h, int a, int b) {
  h.exchanged(a, a);
  std::optional<typename S::allocator_type> made;
  if (h.run([&] {
        S s(h.stack(b));
        made.emplace(s.get_allocator());
        require(h.is_selected(*made, h.model(b).allocator()),
                "a copy has another allocator than the selected one");
        h.stack(a) = std::move(s);
        check_elements(s, Ids());  // moved-from: empty
      })) {
    auto copy = h.model(b).copy(*made);
    h.model(a).move_assign(copy);
  }
}

// a == b included: self-assignment changes nothing.
template <typename S>
void copy_assign(Harness<S>& h, int a, int b) {
  h.exchanged(a, a);  // the copies are built in stack a's pool
  if (h.run([&] { h.stack(a) = h.stack(b); })) {
    h.model(a).copy_assign(h.model(b));
  }
}

// The move constructor never fails; assigning the result to stack a may,
// where the allocators differ and do not propagate.
template <typename S>
void move_construct(Harness<S>& h, int a, int b) {
  h.exchanged(a, b);
  S s(std::move(h.stack(b)));
  auto taken = h.model(b).take();
  check_elements(h.stack(b), h.model(b).ids());  // moved-from: empty
  check_elements(s, taken.ids());
  require(has_allocator(s, taken.allocator()),
          "a moved stack has another allocator");
  if (h.run([&] { h.stack(a) = std::move(s); })) {
    h.model(a).move_assign(taken);
  }
}

// a == b included: self-assignment changes nothing.
template <typename S>
void move_assign(Harness<S>& h, int a, int b) {
  h.exchanged(a, b);
  if (a == b) {
    h.stack(a) = std::move(h.stack(b));
    return;
  }
  if (h.run([&] { h.stack(a) = std::move(h.stack(b)); })) {
    h.model(a).move_assign(h.model(b));
  } else {
    after_failed_move(h, b);
  }
}

template <typename S>
void swap_member(Harness<S>& h, int a, int b) {
  h.keeps_blocks();
  h.exchanged(a, b);
  if (!h.model(a).can_swap(h.model(b))) return;
  h.stack(a).swap(h.stack(b));
  h.model(a).swap(h.model(b));
}

// The free swap, found by argument-dependent lookup.
template <typename S>
void swap_free(Harness<S>& h, int a, int b) {
  h.keeps_blocks();
  h.exchanged(a, b);
  if (!h.model(a).can_swap(h.model(b))) return;
  swap(h.stack(a), h.stack(b));
  h.model(a).swap(h.model(b));
}

// The mutable iterators (postfix increment, conversion to const_iterator)
// must visit the elements the const ones do.
template <typename S>
void traverse(Harness<S>& h, int a) {
  h.keeps_blocks();
  S& s = h.stack(a);
  auto c = s.cbegin();
  for (auto it = s.begin(); it != s.end(); ++c) {
    require(c != s.cend(), "mutable traversal runs longer");
    const typename S::const_iterator converted = it;
    require(converted == c && it.operator->() == &*c,
            "mutable and const traversal differ");
    require(&*it++ == &*c, "postfix increment yields another element");
  }
  require(c == s.cend(), "mutable traversal ends early");
}

template <typename S>
void compare(Harness<S>& h, int a, int b) {
  h.keeps_blocks();
  const bool equal = h.model(a).ids() == h.model(b).ids();
  require((h.stack(a) == h.stack(b)) == equal, "== differs");
  require((h.stack(a) != h.stack(b)) == !equal, "!= differs");
}

// Three values, the last one ending on top, in a stack with a default-made
// allocator (unequal to every other test allocator, a new pool), moved into
// stack a.
template <typename S>
void construct_from_list(Harness<S>& h, int a, Id id) {
  using E = Element<typename S::value_type>;
  const Id ids[] = {id, static_cast<Id>((id + 1) % kValues),
                    static_cast<Id>((id + 9) % kValues)};
  const std::initializer_list<typename S::value_type> list = {
      E::make(ids[0]), E::make(ids[1]), E::make(ids[2])};
  h.exchanged(a, a);
  std::optional<typename S::allocator_type> made;
  if (h.run([&] {
        S s(list);
        made.emplace(s.get_allocator());
        require(h.is_default(*made),
                "a list's stack has another allocator than a default-made one");
        h.stack(a) = std::move(s);
      })) {
    typename Harness<S>::Model listed{*made,
                                      Ids(std::begin(ids), std::end(ids))};
    h.model(a).move_assign(listed);
  }
}

// From a vector of stack b's values, bottom first, with stack a's allocator:
// a copy of stack b.
template <typename S>
void construct_from_range(Harness<S>& h, int a, int b) {
  h.exchanged(a, a);
  const Ids& source = h.model(b).ids();
  std::vector<typename S::value_type> values;
  for (Id id : source) {
    values.push_back(Element<typename S::value_type>::make(id));
  }
  if (h.run([&] {
        h.stack(a) =
            S(values.begin(), values.end(), h.stack(a).get_allocator());
      })) {
    typename Harness<S>::Model made(h.model(a).allocator(), source);
    h.model(a).move_assign(made);
  }
}

// From stack b's own iterators, top first, with stack b's allocator: stack b
// upside down.
template <typename S>
void construct_reversed(Harness<S>& h, int a, int b) {
  h.exchanged(a, b);
  const S& source = h.stack(b);
  const auto from = h.model(b).allocator();
  if (h.run([&] { h.stack(a) = S(source.begin(), source.end(), from); })) {
    const Ids& ids = h.model(b).ids();
    typename Harness<S>::Model made(from, Ids(ids.rbegin(), ids.rend()));
    h.model(a).move_assign(made);
  }
}

// The allocator-extended copy, with stack a's allocator, moved into stack a.
template <typename S>
void copy_with_allocator(Harness<S>& h, int a, int b) {
  h.exchanged(a, a);
  if (h.run([&] {
        S copy(h.stack(b), h.stack(a).get_allocator());
        h.stack(a) = std::move(copy);
      })) {
    typename Harness<S>::Model made(h.model(a).allocator(), h.model(b).ids());
    h.model(a).move_assign(made);
  }
}

// The allocator-extended move out of stack b, with stack a's allocator: the
// nodes change hands only where the allocators are equal.
template <typename S>
void move_with_allocator(Harness<S>& h, int a, int b) {
  h.exchanged(a, b);
  if (a == b) return;
  if (h.run([&] {
        S moved(std::move(h.stack(b)), h.stack(a).get_allocator());
        check_elements(h.stack(b), Ids());  // moved-from: empty
        h.stack(a) = std::move(moved);
      })) {
    auto moved = h.model(b).take(h.model(a).allocator());
    h.model(a).move_assign(moved);
  } else {
    after_failed_move(h, b);
  }
}

// Assigns a braced list of two values to stack a.
template <typename S>
void assign_list(Harness<S>& h, int a, Id id) {
  using E = Element<typename S::value_type>;
  const Id ids[] = {id, static_cast<Id>((id + 5) % kValues)};
  const std::initializer_list<typename S::value_type> list = {E::make(ids[0]),
                                                              E::make(ids[1])};
  h.exchanged(a, a);
  if (h.run([&] { h.stack(a) = list; })) {
    h.model(a).assign_list(Ids(std::begin(ids), std::end(ids)));
  }
}

// max_size(), and at max_size() a push, which must throw std::length_error
// before allocating and change nothing. Only a stack over an allocator with
// a small max_size() gets there.
template <typename S>
void max_size_push(Harness<S>& h, int a, Id id) {
  h.keeps_blocks();
  const S& s = h.stack(a);
  require(static_cast<std::size_t>(s.max_size()) == h.model(a).max_size(),
          "max_size() differs");
  if (h.model(a).size() != h.model(a).max_size()) return;
  const auto value = Element<typename S::value_type>::make(id);
  push_within_max_size(h, a, 1, [&] { h.stack(a).push(value); });
}

#if defined(__cpp_lib_ranges) && __cpp_lib_ranges >= 201911L
// Pushes stack b's elements onto stack a with push_range; stack b may be
// stack a. Beyond max_size(), it must throw std::length_error and change
// nothing.
template <typename S>
void push_range(Harness<S>& h, int a, int b) {
  const std::size_t pushed = h.model(b).size();
  if (h.model(a).size() + pushed > kMaxDepth) return;
  h.exchanged(a, b);
  if (push_within_max_size(h, a, pushed,
                           [&] { h.stack(a).push_range(h.stack(b)); })) {
    h.model(a).push_each_of(h.model(b).ids());
  }
}

// From an iterator and a sentinel of another type: the first n of stack b's
// values, bottom first, counted off a vector, with stack a's allocator,
// moved into stack a.
template <typename S>
void construct_from_sentinel(Harness<S>& h, int a, int b, int n) {
  h.exchanged(a, a);
  const Ids& source = h.model(b).ids();
  const std::size_t taken = static_cast<std::size_t>(n) % (source.size() + 1);
  std::vector<typename S::value_type> values;
  for (std::size_t i = 0; i < taken; ++i) {
    values.push_back(Element<typename S::value_type>::make(source[i]));
  }
  const auto counted = static_cast<std::ptrdiff_t>(taken);
  if (h.run([&] {
        h.stack(a) = S(std::counted_iterator(values.begin(), counted),
                       std::default_sentinel, h.stack(a).get_allocator());
      })) {
    typename Harness<S>::Model made(
        h.model(a).allocator(), Ids(source.begin(), source.begin() + counted));
    h.model(a).move_assign(made);
  }
}
#endif

}  // namespace operations

// Runs the stack operation r names on harness h. The records that arm a
// failure are no stack operations: the session takes them.
template <typename S>
void apply(Harness<S>& h, const Record& r) {
  using namespace operations;
  switch (r.op) {
    case Op::kPushCopy:
      return push_copy(h, r.a, r.value());
    case Op::kPushMove:
      return push_move(h, r.a, r.value());
    case Op::kPushTop:
      return push_top(h, r.a);
    case Op::kEmplace:
      return emplace(h, r.a, r.value());
    case Op::kPop:
      return pop(h, r.a);
    case Op::kTop:
      return top(h, r.a);
    case Op::kClear:
      return clear(h, r.a);
    case Op::kCopyConstruct:
      return copy_construct(h, r.a, r.b);
    case Op::kCopyAssign:
      return copy_assign(h, r.a, r.b);
    case Op::kMoveConstruct:
      return move_construct(h, r.a, r.b);
    case Op::kMoveAssign:
      return move_assign(h, r.a, r.b);
    case Op::kSwapMember:
      return swap_member(h, r.a, r.b);
    case Op::kSwapFree:
      return swap_free(h, r.a, r.b);
    case Op::kTraverse:
      return traverse(h, r.a);
    case Op::kCompare:
      return compare(h, r.a, r.b);
    case Op::kConstructFromList:
      return construct_from_list(h, r.a, r.value());
    case Op::kConstructFromRange:
      return construct_from_range(h, r.a, r.b);
    case Op::kConstructReversed:
      return construct_reversed(h, r.a, r.b);
    case Op::kCopyWithAllocator:
      return copy_with_allocator(h, r.a, r.b);
    case Op::kMoveWithAllocator:
      return move_with_allocator(h, r.a, r.b);
    case Op::kAssignList:
      return assign_list(h, r.a, r.value());
    case Op::kMaxSizePush:
      return max_size_push(h, r.a, r.value());
#if defined(__cpp_lib_ranges) && __cpp_lib_ranges >= 201911L
    case Op::kPushRange:
      return push_range(h, r.a, r.b);
    case Op::kConstructFromSentinel:
      return construct_from_sentinel(h, r.a, r.b, r.argument);
#else
    case Op::kPushRange:
    case Op::kConstructFromSentinel:
      return;  // C++20's
#endif
    case Op::kArmAllocationFailure:
    case Op::kArmCopyFailure:
    case Op::kArmAllocatorFailure:
    case Op::kCount:
      return;
  }
}

}  // namespace stack_fuzz

#endif  // LINKED_STACK_FUZZ_OPERATIONS_HPP
