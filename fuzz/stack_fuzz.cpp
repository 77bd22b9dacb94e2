// A differential fuzzer for Stack<T>, a libFuzzer target. Each input is read
// as a sequence of operations on three stacks of each of three element types
// (int; std::string, some long enough to own a heap block; Fragile, whose
// copy can be made to fail and whose nodes are over-aligned), every stack
// mirrored on a model: a std::vector of value indices, its back the top.
//
// After every operation each stack must match its model (size, emptiness,
// elements from the top down) and the heap must hold exactly the blocks the
// models account for: one node per element, plus a block per long string.
// An operation that an injected failure stops must leave its stack as it was.
// When the input ends every stack is destroyed, and then nothing may remain:
// no block and no Fragile instance. Any mismatch aborts, which libFuzzer
// reports as a crash with the input that caused it.
//
// An input is a run of three-byte records, [operation][where][argument]:
//   operation  an Op, modulo their number
//   where      element type (where % 3), stack a (where / 3 % 3) and stack b
//              (where / 9 % 3), the operation's target and source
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
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "linked_stack.hpp"
#include "support/count_new.hpp"
#include "support/fragile.hpp"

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
  static int& emplace(Stack<int>& s, Id id) { return s.emplace(make(id)); }
  static long heap_blocks(Id) { return 0; }
};

template <>
struct Element<std::string> {
  static std::string make(Id id) { return kTexts[id]; }
  static bool is(const std::string& v, Id id) { return v == kTexts[id]; }
  // Constructs the string from the text in place, in the new node.
  static std::string& emplace(Stack<std::string>& s, Id id) {
    return s.emplace(kTexts[id]);
  }
  // A string made or copied from a text longer than its own buffer holds one
  // block; moving it hands that block over.
  static long heap_blocks(Id id) {
    return std::strlen(kTexts[id]) > std::string().capacity() ? 1 : 0;
  }
};

template <>
struct Element<Fragile> {
  static Fragile make(Id id) { return Fragile(id); }
  static bool is(const Fragile& v, Id id) { return v.id == id; }
  static Fragile& emplace(Stack<Fragile>& s, Id id) {
    return s.emplace(int{id});
  }
  static long heap_blocks(Id) { return 0; }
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
template <typename T>
void check_matches(const Stack<T>& s, const Model& model) {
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

// Failures the input armed: the kth allocation, or the kth element copy, from
// now. They count down only while a stack operation runs, never while the
// harness makes values or checks, and stay armed until they fire.
class Faults {
 public:
  void arm_allocation(int k) { allocations_left_ = k; }
  void arm_copy(int k) { copies_left_ = k; }

  // Runs operation with the armed failures live. Returns whether it
  // completed; false means an injected failure fired and propagated.
  template <typename Operation>
  bool run(Operation operation) {
    count_new::counter.fail_nth(allocations_left_);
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
        (copies_left_ > 0 && fragile::copies_until_failure == 0);
    allocations_left_ = count_new::counter.fail_countdown;
    copies_left_ = fragile::copies_until_failure;
    count_new::counter.disarm();
    fragile::copies_until_failure = 0;
    require(completed || fired, "an operation failed with nothing injected");
    require(!completed || !fired, "an operation swallowed a failure");
    return completed;
  }

 private:
  long allocations_left_ = 0;  // 0: disarmed
  int copies_left_ = 0;        // 0: disarmed
};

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
  kCount
};

struct Record {
  Op op;
  int type;  // 0: int, 1: std::string, 2: Fragile
  int a;     // the stack operated on
  int b;     // the other stack, where there is one
  std::uint8_t argument;
};

constexpr std::size_t kRecordSize = 3;
constexpr int kStacks = 3;
constexpr int kTypes = 3;
// Pushes onto a stack this deep are skipped: deep stacks find nothing more,
// and the checks after every operation stay cheap.
constexpr std::size_t kMaxDepth = 64;
// Failure points run from 1 to this: enough to reach into a copy of a full
// stack of long strings, two allocations per element.
constexpr int kMaxFailurePoint = 2 * kMaxDepth;

// Reads the record at bytes, as the header comment lays it out.
Record decode(const std::uint8_t* bytes) {
  const int where = bytes[1];
  return {static_cast<Op>(bytes[0] % static_cast<int>(Op::kCount)),
          where % kTypes, where / kTypes % kStacks,
          where / (kTypes * kStacks) % kStacks, bytes[2]};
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

// Three stacks of one element type and their models.
template <typename T>
class Harness {
 public:
  explicit Harness(Faults& faults) : faults_(faults) {}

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
      case Op::kArmAllocationFailure:
      case Op::kArmCopyFailure:
      case Op::kCount:
        return;  // not stack operations
    }
  }

  void check() const {
    for (int i = 0; i < kStacks; ++i) {
      check_matches(stacks_[i], models_[i]);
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

 private:
  bool full(int a) const { return models_[a].size() >= kMaxDepth; }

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
    Stack<T>& s = stacks_[a];
    const Stack<T>& view = s;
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

  // Constructs in a temporary, then moves that into stack a: a failed
  // construction leaves stack a alone.
  void copy_construct(int a, int b) {
    if (faults_.run([&] {
          Stack<T> copy(stacks_[b]);
          stacks_[a] = std::move(copy);
          check_matches(copy, Model());  // moved-from: empty
        })) {
      models_[a] = models_[b];
    }
  }

  // a == b included: self-assignment changes nothing.
  void copy_assign(int a, int b) {
    if (faults_.run([&] { stacks_[a] = stacks_[b]; })) {
      models_[a] = models_[b];
    }
  }

  void move_construct(int a, int b) {
    Stack<T> taken(std::move(stacks_[b]));
    const Model moved = models_[b];
    models_[b].clear();
    check_matches(stacks_[b], models_[b]);  // moved-from: empty
    check_matches(taken, moved);
    stacks_[a] = std::move(taken);
    models_[a] = moved;
  }

  // a == b included: self-assignment changes nothing.
  void move_assign(int a, int b) {
    stacks_[a] = std::move(stacks_[b]);
    if (a != b) {
      models_[a] = models_[b];
      models_[b].clear();
    }
  }

  void swap_member(int a, int b) {
    stacks_[a].swap(stacks_[b]);
    std::swap(models_[a], models_[b]);
  }

  // The free swap, found by argument-dependent lookup.
  void swap_free(int a, int b) {
    swap(stacks_[a], stacks_[b]);
    std::swap(models_[a], models_[b]);
  }

  // The mutable iterators (postfix increment, conversion to const_iterator)
  // must visit the elements the const ones do.
  void traverse(int a) {
    Stack<T>& s = stacks_[a];
    auto c = s.cbegin();
    for (auto it = s.begin(); it != s.end(); ++c) {
      require(c != s.cend(), "mutable traversal runs longer");
      const typename Stack<T>::const_iterator converted = it;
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

  // Three values, the last one ending on top.
  void construct_from_list(int a, Id id) {
    const Id ids[] = {id, static_cast<Id>((id + 1) % kValues),
                      static_cast<Id>((id + 9) % kValues)};
    const std::initializer_list<T> list = {Element<T>::make(ids[0]),
                                           Element<T>::make(ids[1]),
                                           Element<T>::make(ids[2])};
    if (faults_.run([&] { stacks_[a] = Stack<T>(list); })) {
      models_[a].assign(std::begin(ids), std::end(ids));
    }
  }

  // From a vector of stack b's values, bottom first: a copy of stack b.
  void construct_from_range(int a, int b) {
    const Model source = models_[b];
    std::vector<T> values;
    for (Id id : source) {
      values.push_back(Element<T>::make(id));
    }
    if (faults_.run(
            [&] { stacks_[a] = Stack<T>(values.begin(), values.end()); })) {
      models_[a] = source;
    }
  }

  // From stack b's own iterators, top first: stack b upside down.
  void construct_reversed(int a, int b) {
    const Model reversed(models_[b].rbegin(), models_[b].rend());
    const Stack<T>& source = stacks_[b];
    if (faults_.run(
            [&] { stacks_[a] = Stack<T>(source.begin(), source.end()); })) {
      models_[a] = reversed;
    }
  }

  Faults& faults_;
  std::array<Stack<T>, kStacks> stacks_;
  std::array<Model, kStacks> models_;
};

// Every stack of one input, with its model, and the failures armed.
class Session {
 public:
  void apply(const Record& r) {
    const int k = r.argument % kMaxFailurePoint + 1;
    switch (r.op) {
      case Op::kArmAllocationFailure:
        return faults_.arm_allocation(k);
      case Op::kArmCopyFailure:
        return faults_.arm_copy(k);
      default:
        break;
    }
    switch (r.type) {
      case 0:
        return ints_.apply(r);
      case 1:
        return strings_.apply(r);
      default:
        return fragiles_.apply(r);
    }
  }

  // The stacks against their models, and the heap and the live Fragile
  // instances against what the models account for since start.
  void check(const count_new::Snapshot& start) const {
    ints_.check();
    strings_.check();
    fragiles_.check();
    require(start.new_outstanding() == ints_.heap_blocks() +
                                           strings_.heap_blocks() +
                                           fragiles_.heap_blocks(),
            "the heap holds other blocks than the models account for");
    require(fragile::live == fragiles_.elements(),
            "live Fragile instances differ from the elements held");
  }

 private:
  Faults faults_;
  Harness<int> ints_{faults_};
  Harness<std::string> strings_{faults_};
  Harness<Fragile> fragiles_{faults_};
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
