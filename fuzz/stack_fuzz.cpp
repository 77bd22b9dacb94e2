// SPDX-License-Identifier: BSL-1.0
// A differential fuzzer for Stack<T, Allocator>, a libFuzzer target. Each
// input is read as a sequence of operations on three stacks of each of three
// element types (int; std::string, some long enough to own a heap block;
// Fragile, whose copy can be made to fail and whose nodes are over-aligned)
// over each of five allocators (std::allocator; the tests' stateful
// allocator propagating on everything, on nothing, or always equal; and
// polymorphic_allocator over counting memory resources), every stack mirrored
// on a model: a std::vector of value indices, its back the top, and the
// allocator the stack should have. Of each three stacks the first two start
// with equal allocators and the third with an unequal one.
//
// After every operation each stack must match its model (size, emptiness,
// elements from the top down, allocator) and the heap must hold exactly the
// blocks the models account for: one node per element, plus a block per long
// string. An operation that an injected failure stops must leave its stack
// as it was. When the input ends every stack is destroyed, and then nothing
// may remain: no block and no Fragile instance. Any mismatch aborts, which
// libFuzzer reports as a crash with the input that caused it.
//
// An input is a run of three-byte records, [operation][where][argument]:
//   operation  an Op, modulo their number
//   where      element type (where % 3), stack a (where / 3 % 3), stack b
//              (where / 9 % 3), the operation's target and source, and
//              allocator (where / 27 % 5, 0 the default one)
//   argument   a value index (modulo kValues) or a failure point k
// A trailing partial record is ignored.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <memory_resource>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "linked_stack.hpp"
#include "linked_stack_pmr.hpp"
#include "support/count_new.hpp"
#include "support/fragile.hpp"
#include "support/test_allocator.hpp"

namespace {

using linked_stack::Stack;

// Stops the run; libFuzzer reports it as a crash and saves the input.
void require(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "stack_fuzz: %s\n", what);
    std::abort();
  }
}

// --- Element types and values ------------------------------------------------

// An element whose copy can be made to fail, and which counts its live
// instances, so that an element leaked or destroyed twice shows. Over-aligned,
// so that its nodes take the stack's aligned allocation path; the others'
// take the plain one.
using Fragile = fragile::AlignedFragile<2 * alignof(std::max_align_t)>;

// Elements are made from value indices below kValues; distinct indices give
// unequal values. Few values, so that equal stacks arise.
constexpr int kValues = 16;
using Id = std::uint8_t;

// Empty, short texts a std::string holds in itself, and long ones it keeps in
// a heap block of its own.
constexpr const char* kTexts[kValues] = {
    "",
    "a",
    "bob",
    "Alice",
    "Mallory",
    "fifteen letters",
    "sixteen letters!",
    "a text of thirty-three characters",
    "Trent",
    "a text long enough to need its own heap block",
    "Eve",
    "another heap-allocated text, not a short one",
    "Peggy",
    "twenty-three characters",
    "Victor",
    "the longest text of all: it runs well past any short-string buffer"};

// How the harness makes, recognises and emplaces the element for a value
// index, and how many heap blocks that element owns besides its node.
template <typename T>
struct Element;

template <>
struct Element<int> {
  static int make(Id id) { return 1000 - 37 * id; }
  static bool is(int v, Id id) { return v == make(id); }
  template <typename S>
  static int& emplace(S& s, Id id) {
    return s.emplace(make(id));
  }
  static long heap_blocks(Id) { return 0; }
  static constexpr bool kMoveKeepsValue = true;
};

template <>
struct Element<std::string> {
  static std::string make(Id id) { return kTexts[id]; }
  static bool is(const std::string& v, Id id) { return v == kTexts[id]; }
  // Constructs the string from the text in place, in the new node.
  template <typename S>
  static std::string& emplace(S& s, Id id) {
    return s.emplace(kTexts[id]);
  }
  // A string made or copied from a text longer than its own buffer holds one
  // block; moving it hands that block over.
  static long heap_blocks(Id id) {
    return std::strlen(kTexts[id]) > std::string().capacity() ? 1 : 0;
  }
  // A moved-from string holds some valid value, not necessarily its own.
  static constexpr bool kMoveKeepsValue = false;
};

template <>
struct Element<Fragile> {
  static Fragile make(Id id) { return Fragile(id); }
  static bool is(const Fragile& v, Id id) { return v.id == id; }
  template <typename S>
  static Fragile& emplace(S& s, Id id) {
    return s.emplace(int{id});
  }
  static long heap_blocks(Id) { return 0; }
  static constexpr bool kMoveKeepsValue = true;
};

// --- The model ---------------------------------------------------------------

// Takes memory from malloc directly, so that the model never shows in the
// replaced operator new's counts: those then see the stacks' blocks only.
template <typename T>
struct MallocAllocator {
  using value_type = T;
  MallocAllocator() = default;
  template <typename U>
  MallocAllocator(const MallocAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (void* p = std::malloc(n * sizeof(T))) {
      return static_cast<T*>(p);
    }
    throw std::bad_alloc();
  }
  void deallocate(T* p, std::size_t) noexcept { std::free(p); }
  friend bool operator==(MallocAllocator, MallocAllocator) { return true; }
  friend bool operator!=(MallocAllocator, MallocAllocator) { return false; }
};

// A model stack: the value indices from the bottom up; back() is the top.
using Model = std::vector<Id, MallocAllocator<Id>>;

// Every check of a stack against its model: size, emptiness, the elements
// from the top down through const iterators, and top().
template <typename S>
void check_matches(const S& s, const Model& model) {
  using T = typename S::value_type;
  require(s.size() == static_cast<int>(model.size()), "size() differs");
  require(s.empty() == model.empty(), "empty() differs");
  auto it = s.cbegin();
  for (auto id = model.rbegin(); id != model.rend(); ++id, ++it) {
    require(it != s.cend(), "traversal ends early");
    require(Element<T>::is(*it, *id), "an element differs");
  }
  require(it == s.cend(), "traversal runs past the bottom");
  if (!model.empty()) {
    require(&s.top() == &*s.begin(), "top() is not the first element");
  }
}

// --- Injected failures -------------------------------------------------------

// Failures the input armed: the kth allocation from the global operator new,
// the kth through a test allocator or counting resource, or the kth element
// copy, from now. They count down only while a stack operation runs, never
// while the harness makes values or checks, and stay armed until they fire.
class Faults {
 public:
  void arm_allocation(int k) { allocations_left_ = k; }
  void arm_allocator(int k) { allocator_left_ = k; }
  void arm_copy(int k) { copies_left_ = k; }

  // Runs operation with the armed failures live. Returns whether it
  // completed; false means an injected failure fired and propagated.
  template <typename Operation>
  bool run(Operation operation) {
    count_new::counter.fail_nth(allocations_left_);
    test_allocator::fail_nth(allocator_left_);
    fragile::copies_until_failure = copies_left_;
    bool completed = true;
    try {
      operation();
    } catch (const std::bad_alloc&) {
      completed = false;
    } catch (const fragile::CopyFailure&) {
      completed = false;
    }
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
    require(completed || fired, "an operation failed with nothing injected");
    require(!completed || !fired, "an operation swallowed a failure");
    return completed;
  }

 private:
  long allocations_left_ = 0;  // 0: disarmed
  long allocator_left_ = 0;    // 0: disarmed
  int copies_left_ = 0;        // 0: disarmed
};

// --- Allocators --------------------------------------------------------------

using test_allocator::TestAllocator;

// The counting resources the polymorphic allocators draw on.
struct Resources {
  test_allocator::CountingResource first;
  test_allocator::CountingResource second;
};

// The allocators a harness's three stacks start with: the first two equal,
// the third unequal to them, wherever an allocator kind has unequal ones.
template <typename A>
struct StartingAllocators;

template <typename T>
struct StartingAllocators<std::allocator<T>> {
  static std::array<std::allocator<T>, 3> make(Resources&) { return {}; }
};

template <typename T, typename P>
struct StartingAllocators<TestAllocator<T, P>> {
  static std::array<TestAllocator<T, P>, 3> make(Resources&) {
    using A = TestAllocator<T, P>;
    return {A(1), A(1), A(2)};
  }
};

template <typename T>
struct StartingAllocators<std::pmr::polymorphic_allocator<T>> {
  static std::array<std::pmr::polymorphic_allocator<T>, 3> make(Resources& r) {
    using A = std::pmr::polymorphic_allocator<T>;
    return {A(&r.first), A(&r.first), A(&r.second)};
  }
};

// What every harness is made with: the failures to inject, and the
// resources its polymorphic allocators, if it has them, draw on.
struct Context {
  Faults& faults;
  Resources& resources;
};

// Whether a stack has the allocator its model says: the same test allocator
// id (the always-equal kind compares equal whatever the ids), otherwise an
// equal allocator.
template <typename A>
bool same_allocator(const A& a, const A& b) {
  return a == b;
}
template <typename T, typename P>
bool same_allocator(const TestAllocator<T, P>& a,
                    const TestAllocator<T, P>& b) {
  return a.id() == b.id();
}

template <typename A>
constexpr bool kTestAllocator = false;
template <typename T, typename P>
constexpr bool kTestAllocator<TestAllocator<T, P>> = true;

// --- Operations --------------------------------------------------------------

enum class Op : std::uint8_t {
  kPushCopy,
  kPushMove,
  kPushTop,
  kEmplace,
  kPop,
  kTop,
  kClear,
  kCopyConstruct,
  kCopyAssign,
  kMoveConstruct,
  kMoveAssign,
  kSwapMember,
  kSwapFree,
  kTraverse,
  kCompare,
  kConstructFromList,
  kConstructFromRange,
  kConstructReversed,
  kArmAllocationFailure,
  kArmCopyFailure,
  kArmAllocatorFailure,
  kCopyWithAllocator,
  kMoveWithAllocator,
  kCount
};

struct Record {
  Op op;
  int type;       // 0: int, 1: std::string, 2: Fragile
  int allocator;  // 0: std::allocator; see Session for the others
  int a;          // the stack operated on
  int b;          // the other stack, where there is one
  std::uint8_t argument;
};

constexpr std::size_t kRecordSize = 3;
constexpr int kStacks = 3;
constexpr int kTypes = 3;
constexpr int kAllocators = 5;
// Pushes onto a stack this deep are skipped: deep stacks find nothing more,
// and the checks after every operation stay cheap.
constexpr std::size_t kMaxDepth = 64;
// Failure points run from 1 to this: enough to reach into a copy of a full
// stack of long strings, two allocations per element.
constexpr int kMaxFailurePoint = 2 * kMaxDepth;

// Reads the record at bytes, as the header comment lays it out.
Record decode(const std::uint8_t* bytes) {
  const int where = bytes[1];
  constexpr int kPlaces = kTypes * kStacks * kStacks;
  return {static_cast<Op>(bytes[0] % static_cast<int>(Op::kCount)),
          where % kTypes,
          where / kPlaces % kAllocators,
          where / kTypes % kStacks,
          where / (kTypes * kStacks) % kStacks,
          bytes[2]};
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

// Three stacks of one element type over one allocator kind, their models, and
// the allocator each should have.
template <typename S>
class Harness {
  using T = typename S::value_type;
  using A = typename S::allocator_type;
  using Traits = std::allocator_traits<A>;
  static constexpr bool kCopyPropagates =
      Traits::propagate_on_container_copy_assignment::value;
  static constexpr bool kMovePropagates =
      Traits::propagate_on_container_move_assignment::value;
  static constexpr bool kSwapPropagates =
      Traits::propagate_on_container_swap::value;

 public:
  explicit Harness(const Context& context)
      : Harness(context.faults,
                StartingAllocators<A>::make(context.resources)) {}

  Harness(Faults& faults, const std::array<A, kStacks>& allocators)
      : faults_(faults),
        stacks_{S(allocators[0]), S(allocators[1]), S(allocators[2])} {
    for (int i = 0; i < kStacks; ++i) {
      allocators_[i].emplace(allocators[i]);
    }
  }

  void apply(const Record& r) {
    const Id id = r.argument % kValues;
    switch (r.op) {
      case Op::kPushCopy:
        return push_copy(r.a, id);
      case Op::kPushMove:
        return push_move(r.a, id);
      case Op::kPushTop:
        return push_top(r.a);
      case Op::kEmplace:
        return emplace(r.a, id);
      case Op::kPop:
        return pop(r.a);
      case Op::kTop:
        return top(r.a);
      case Op::kClear:
        return clear(r.a);
      case Op::kCopyConstruct:
        return copy_construct(r.a, r.b);
      case Op::kCopyAssign:
        return copy_assign(r.a, r.b);
      case Op::kMoveConstruct:
        return move_construct(r.a, r.b);
      case Op::kMoveAssign:
        return move_assign(r.a, r.b);
      case Op::kSwapMember:
        return swap_member(r.a, r.b);
      case Op::kSwapFree:
        return swap_free(r.a, r.b);
      case Op::kTraverse:
        return traverse(r.a);
      case Op::kCompare:
        return compare(r.a, r.b);
      case Op::kConstructFromList:
        return construct_from_list(r.a, id);
      case Op::kConstructFromRange:
        return construct_from_range(r.a, r.b);
      case Op::kConstructReversed:
        return construct_reversed(r.a, r.b);
      case Op::kCopyWithAllocator:
        return copy_with_allocator(r.a, r.b);
      case Op::kMoveWithAllocator:
        return move_with_allocator(r.a, r.b);
      case Op::kArmAllocationFailure:
      case Op::kArmCopyFailure:
      case Op::kArmAllocatorFailure:
      case Op::kCount:
        return;  // not stack operations
    }
  }

  void check() const {
    for (int i = 0; i < kStacks; ++i) {
      check_matches(stacks_[i], models_[i]);
      require(same_allocator(stacks_[i].get_allocator(), *allocators_[i]),
              "get_allocator() differs");
    }
  }

  // The heap blocks the models account for: a node per element and the
  // element's own blocks.
  long heap_blocks() const {
    long blocks = 0;
    for (const Model& m : models_) {
      for (Id id : m) {
        blocks += 1 + Element<T>::heap_blocks(id);
      }
    }
    return blocks;
  }

  long elements() const {
    long n = 0;
    for (const Model& m : models_) {
      n += static_cast<long>(m.size());
    }
    return n;
  }

  long fragile_elements() const {
    return std::is_same_v<T, Fragile> ? elements() : 0;
  }

  // Every node of a stack over a test allocator is one of its blocks.
  long test_allocator_nodes() const {
    return kTestAllocator<A> ? elements() : 0;
  }

 private:
  bool full(int a) const { return models_[a].size() >= kMaxDepth; }

  // The allocator stack a has once another stack's, with allocator from,
  // is assigned to it.
  const A& assigned_allocator(int a, const A& from, bool propagates) const {
    return propagates ? from : *allocators_[a];
  }

  // Stack b after an element-by-element move out of it failed: its elements
  // stay, the moved ones in whatever state T's move leaves them.
  void after_failed_move(int b) {
    if (!Element<T>::kMoveKeepsValue) {
      stacks_[b].clear();
      models_[b].clear();
    }
  }

  void push_copy(int a, Id id) {
    if (full(a)) return;
    const T value = Element<T>::make(id);
    if (faults_.run([&] { stacks_[a].push(value); })) {
      models_[a].push_back(id);
    }
  }

  void push_move(int a, Id id) {
    if (full(a)) return;
    T value = Element<T>::make(id);
    if (faults_.run([&] { stacks_[a].push(std::move(value)); })) {
      models_[a].push_back(id);
    }
  }

  // push(top()): the argument is an element of the same stack.
  void push_top(int a) {
    if (models_[a].empty() || full(a)) return;
    if (faults_.run([&] { stacks_[a].push(stacks_[a].top()); })) {
      models_[a].push_back(models_[a].back());
    }
  }

  void emplace(int a, Id id) {
    if (full(a)) return;
    const T* placed = nullptr;
    if (faults_.run([&] { placed = &Element<T>::emplace(stacks_[a], id); })) {
      models_[a].push_back(id);
      require(placed == &stacks_[a].top(), "emplace returned another element");
    }
  }

  void pop(int a) {
    stacks_[a].pop();  // on an empty stack too: a no-op
    if (!models_[a].empty()) {
      models_[a].pop_back();
    }
  }

  // Both top()s; on an empty stack, both must throw std::out_of_range. Run
  // with no failure armed: the exception's message may allocate.
  void top(int a) {
    S& s = stacks_[a];
    const S& view = s;
    if (models_[a].empty()) {
      require(throws_out_of_range([&] { (void)s.top(); }) &&
                  throws_out_of_range([&] { (void)view.top(); }),
              "top() of an empty stack did not throw std::out_of_range");
      return;
    }
    require(&s.top() == &view.top(), "the two top()s differ");
    require(Element<T>::is(view.top(), models_[a].back()), "top() differs");
  }

  void clear(int a) {
    stacks_[a].clear();
    models_[a].clear();
  }

  // Constructs in a temporary, with the allocator stack b's selects for a
  // copy, then moves that into stack a: a failure leaves stack a alone.
  void copy_construct(int a, int b) {
    const A selected =
        Traits::select_on_container_copy_construction(*allocators_[b]);
    if (faults_.run([&] {
          S copy(stacks_[b]);
          require(same_allocator(copy.get_allocator(), selected),
                  "a copy has another allocator than the selected one");
          stacks_[a] = std::move(copy);
          check_matches(copy, Model());  // moved-from: empty
        })) {
      models_[a] = models_[b];
      allocators_[a].emplace(assigned_allocator(a, selected, kMovePropagates));
    }
  }

  // a == b included: self-assignment changes nothing.
  void copy_assign(int a, int b) {
    if (faults_.run([&] { stacks_[a] = stacks_[b]; })) {
      models_[a] = models_[b];
      allocators_[a].emplace(
          assigned_allocator(a, *allocators_[b], kCopyPropagates));
    }
  }

  // The move constructor never fails; assigning the result to stack a may,
  // where the allocators differ and do not propagate.
  void move_construct(int a, int b) {
    S taken(std::move(stacks_[b]));
    const Model moved = models_[b];
    const A from = *allocators_[b];
    models_[b].clear();
    check_matches(stacks_[b], models_[b]);  // moved-from: empty
    check_matches(taken, moved);
    require(same_allocator(taken.get_allocator(), from),
            "a moved stack has another allocator");
    if (faults_.run([&] { stacks_[a] = std::move(taken); })) {
      models_[a] = moved;
      allocators_[a].emplace(assigned_allocator(a, from, kMovePropagates));
    }
  }

  // a == b included: self-assignment changes nothing.
  void move_assign(int a, int b) {
    if (a == b) {
      stacks_[a] = std::move(stacks_[b]);
      return;
    }
    if (faults_.run([&] { stacks_[a] = std::move(stacks_[b]); })) {
      models_[a] = models_[b];
      models_[b].clear();
      allocators_[a].emplace(
          assigned_allocator(a, *allocators_[b], kMovePropagates));
    } else {
      after_failed_move(b);
    }
  }

  // Stacks whose allocators neither propagate on swap nor compare equal are
  // never swapped: that ends the program, by design.
  bool can_swap(int a, int b) const {
    return kSwapPropagates || *allocators_[a] == *allocators_[b];
  }

  void swapped(int a, int b) {
    std::swap(models_[a], models_[b]);
    if (kSwapPropagates) {
      const A first = *allocators_[a];
      allocators_[a].emplace(*allocators_[b]);
      allocators_[b].emplace(first);
    }
  }

  void swap_member(int a, int b) {
    if (!can_swap(a, b)) return;
    stacks_[a].swap(stacks_[b]);
    swapped(a, b);
  }

  // The free swap, found by argument-dependent lookup.
  void swap_free(int a, int b) {
    if (!can_swap(a, b)) return;
    swap(stacks_[a], stacks_[b]);
    swapped(a, b);
  }

  // The mutable iterators (postfix increment, conversion to const_iterator)
  // must visit the elements the const ones do.
  void traverse(int a) {
    S& s = stacks_[a];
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

  void compare(int a, int b) const {
    const bool equal = models_[a] == models_[b];
    require((stacks_[a] == stacks_[b]) == equal, "== differs");
    require((stacks_[a] != stacks_[b]) == !equal, "!= differs");
  }

  // Three values, the last one ending on top, in a stack with a
  // default-made allocator (unequal to every other test allocator), moved
  // into stack a.
  void construct_from_list(int a, Id id) {
    const Id ids[] = {id, static_cast<Id>((id + 1) % kValues),
                      static_cast<Id>((id + 9) % kValues)};
    const std::initializer_list<T> list = {Element<T>::make(ids[0]),
                                           Element<T>::make(ids[1]),
                                           Element<T>::make(ids[2])};
    if (faults_.run([&] { stacks_[a] = S(list); })) {
      models_[a].assign(std::begin(ids), std::end(ids));
      allocators_[a].emplace(assigned_allocator(a, A(), kMovePropagates));
    }
  }

  // From a vector of stack b's values, bottom first, with stack a's
  // allocator: a copy of stack b.
  void construct_from_range(int a, int b) {
    const Model source = models_[b];
    std::vector<T> values;
    for (Id id : source) {
      values.push_back(Element<T>::make(id));
    }
    if (faults_.run([&] {
          stacks_[a] =
              S(values.begin(), values.end(), stacks_[a].get_allocator());
        })) {
      models_[a] = source;
    }
  }

  // From stack b's own iterators, top first, with stack b's allocator: stack
  // b upside down.
  void construct_reversed(int a, int b) {
    const Model reversed(models_[b].rbegin(), models_[b].rend());
    const S& source = stacks_[b];
    const A from = *allocators_[b];
    if (faults_.run(
            [&] { stacks_[a] = S(source.begin(), source.end(), from); })) {
      models_[a] = reversed;
      allocators_[a].emplace(assigned_allocator(a, from, kMovePropagates));
    }
  }

  // The allocator-extended copy, with stack a's allocator, moved into stack
  // a.
  void copy_with_allocator(int a, int b) {
    if (faults_.run([&] {
          S copy(stacks_[b], stacks_[a].get_allocator());
          stacks_[a] = std::move(copy);
        })) {
      models_[a] = models_[b];
    }
  }

  // The allocator-extended move out of stack b, with stack a's allocator:
  // the nodes change hands only where the allocators are equal.
  void move_with_allocator(int a, int b) {
    if (a == b) return;
    if (faults_.run([&] {
          S moved(std::move(stacks_[b]), stacks_[a].get_allocator());
          check_matches(stacks_[b], Model());  // moved-from: empty
          stacks_[a] = std::move(moved);
        })) {
      models_[a] = models_[b];
      models_[b].clear();
    } else {
      after_failed_move(b);
    }
  }

  Faults& faults_;
  std::array<S, kStacks> stacks_;
  std::array<Model, kStacks> models_;
  std::array<std::optional<A>, kStacks> allocators_;
};

// The stacks of each element type over each allocator kind, in the order
// Record::allocator numbers them.
template <typename T>
using DefaultStack = Stack<T>;
template <typename T>
using PropagatingStack =
    Stack<T, TestAllocator<T, test_allocator::Propagating>>;
template <typename T>
using NonPropagatingStack =
    Stack<T, TestAllocator<T, test_allocator::NonPropagating>>;
template <typename T>
using AlwaysEqualStack =
    Stack<T, TestAllocator<T, test_allocator::AlwaysEqual>>;
template <typename T>
using PmrStack = linked_stack::pmr::Stack<T>;

template <template <typename> class... StackOf>
using HarnessesOver = decltype(std::tuple_cat(
    std::declval<
        std::tuple<Harness<StackOf<int>>, Harness<StackOf<std::string>>,
                   Harness<StackOf<Fragile>>>>()...));
using Harnesses =
    HarnessesOver<DefaultStack, PropagatingStack, NonPropagatingStack,
                  AlwaysEqualStack, PmrStack>;
static_assert(std::tuple_size_v<Harnesses> == kAllocators * kTypes);

// Every stack of one input, with its model, and the failures armed.
class Session {
 public:
  void apply(const Record& r) {
    const int k = r.argument % kMaxFailurePoint + 1;
    switch (r.op) {
      case Op::kArmAllocationFailure:
        return faults_.arm_allocation(k);
      case Op::kArmAllocatorFailure:
        return faults_.arm_allocator(k);
      case Op::kArmCopyFailure:
        return faults_.arm_copy(k);
      default:
        break;
    }
    visit<0>(r.allocator * kTypes + r.type, r);
  }

  // The stacks against their models, and the heap, the test allocators'
  // blocks and the live Fragile instances against what the models account
  // for since start.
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
    require(test_allocator::state.foreign_releases == 0,
            "a node went back to an allocator unequal to its own");
  }

 private:
  template <std::size_t I>
  void visit(std::size_t index, const Record& r) {
    if constexpr (I < std::tuple_size_v<Harnesses>) {
      if (index == I) {
        return std::get<I>(harnesses_).apply(r);
      }
      visit<I + 1>(index, r);
    }
  }

  Faults faults_;
  Resources resources_;  // outlives every stack drawing on it
  Harnesses harnesses_ =
      make_harnesses({faults_, resources_},
                     std::make_index_sequence<std::tuple_size_v<Harnesses>>());

  template <std::size_t... I>
  static Harnesses make_harnesses(const Context& context,
                                  std::index_sequence<I...>) {
    return Harnesses((static_cast<void>(I), context)...);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const count_new::Snapshot start;
  {
    Session session;
    for (std::size_t at = 0; at + kRecordSize <= size; at += kRecordSize) {
      session.apply(decode(data + at));
      session.check(start);
    }
  }  // every stack is destroyed here
  require(start.new_outstanding() == 0, "blocks outlive every stack");
  require(fragile::live == 0, "Fragile instances outlive every stack");
  return 0;
}
