// SPDX-License-Identifier: BSL-1.0
// Every public member of Stack, called and checked over int, std::string and
// an over-aligned element, with the default allocator, a stateful one that
// propagates, one that does not, and the polymorphic one. One source for two
// tests: compiled under the strictest warnings g++ and clang++ have (a user's
// build sees the header's warnings as its own), and built and run with
// exceptions off. The program's own code keeps to the same warnings.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <memory_resource>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "../support/id_allocator.hpp"
#include "linked_stack.hpp"
#include "linked_stack_pmr.hpp"
#include "linked_stack_pool.hpp"

namespace {

// A stateful allocator: allocators compare equal when their ids do, so two
// stacks can hold unequal ones. P says whether it follows the contents on
// copy assignment, move assignment and swap. It has no default constructor,
// as many stateful allocators have none.
template <typename T, typename P>
using IdAllocator = test_allocator::IdAllocator<
    T,
    test_allocator::Constructed<P, test_allocator::DefaultConstruction::kNone>>;

// An element aligned beyond what plain operator new guarantees anywhere.
struct alignas(64) Wide {
  int value;
  friend bool operator==(const Wide& a, const Wide& b) {
    return a.value == b.value;
  }
};

// Counts and names the checks that fail.
class Checks {
 public:
  void operator()(bool ok, const char* what) {
    if (!ok) {
      std::fprintf(stderr, "every_member: %s: %s\n", type_, what);
      ++failed_;
    }
  }
  void set_type(const char* type) { type_ = type; }
  int failed() const { return failed_; }

 private:
  const char* type_ = "";
  int failed_ = 0;
};

// Whether s holds exactly the given elements, top first.
template <typename T, typename A>
bool holds(const linked_stack::Stack<T, A>& s, std::vector<T> top_first) {
  return s.size() == static_cast<int>(top_first.size()) &&
         std::equal(s.begin(), s.end(), top_first.begin(), top_first.end());
}

// The iterators: both kinds, every operator, and the conversion.
template <typename T, typename A>
void iterators(Checks& check, linked_stack::Stack<T, A>& s, const T (&v)[3]) {
  using Stack = linked_stack::Stack<T, A>;
  const Stack& cs = s;
  typename Stack::iterator it = s.begin();
  check(*it == v[2], "iterator operator*");
  check(it.operator->() == std::addressof(s.top()), "iterator operator->");
  typename Stack::iterator before = it++;
  check(before == s.begin() && before != it, "iterator postfix ++, ==, !=");
  check(*++it == v[0], "iterator prefix ++");
  check(++it == s.end(), "iterator reaches end()");
  typename Stack::const_iterator c = s.begin();  // iterator to const_iterator
  check(c == cs.begin() && c == s.cbegin(), "const_iterator from iterator");
  check(*c == v[2] && c.operator->() == std::addressof(cs.top()),
        "const_iterator operator* and operator->");
  typename Stack::const_iterator c_before = c++;
  check(c_before != c && *c == v[1], "const_iterator postfix ++, !=");
  check(++(++c) == cs.end() && c == s.cend(), "const_iterator reaches end()");
  check(std::distance(s.cbegin(), s.cend()) == 3, "cbegin() to cend()");
  *s.begin() = v[0];  // an iterator writes through
  check(s.top() == v[0], "write through an iterator");
  s.top() = v[2];
}

// Construction in every form; alloc is what each stack is given.
template <typename T, typename A>
void constructors(Checks& check, const T (&v)[3], const A& alloc) {
  using Stack = linked_stack::Stack<T, A>;
  if constexpr (std::is_default_constructible_v<A>) {
    const Stack empty;
    check(empty.empty() && empty.size() == 0, "default constructor");
  }
  const Stack with_allocator(alloc);
  check(with_allocator.empty() && with_allocator.get_allocator() == alloc,
        "allocator constructor");
  const Stack list({v[0], v[1], v[2]}, alloc);
  check(holds(list, {v[2], v[1], v[0]}), "list constructor");
  const std::vector<T> source(std::begin(v), std::end(v));
  const Stack pair(source.begin(), source.end(), alloc);
  check(holds(pair, {v[2], v[1], v[0]}), "iterator-pair constructor");
  const Stack pointers(std::begin(v), std::end(v), alloc);
  check(pointers == pair, "iterator-pair constructor over pointers");
#if defined(__cpp_lib_ranges) && __cpp_lib_ranges >= 201911L
  const Stack counted(std::counted_iterator(std::begin(v), 2),
                      std::default_sentinel, alloc);
  check(holds(counted, {v[1], v[0]}), "iterator and sentinel constructor");
#endif
  const Stack copy(list);
  check(copy == list, "copy constructor");
  const Stack extended_copy(list, alloc);
  check(extended_copy == list && extended_copy.get_allocator() == alloc,
        "allocator-extended copy constructor");
}

// Moves in both forms, between equal allocators and between alloc and
// other, which may be unequal.
template <typename T, typename A>
void moves(Checks& check, const T (&v)[3], const A& alloc, const A& other) {
  using Stack = linked_stack::Stack<T, A>;
  Stack source({v[0], v[1], v[2]}, alloc);
  Stack moved(std::move(source));
  check(holds(moved, {v[2], v[1], v[0]}) && source.empty(), "move constructor");
  Stack same(std::move(moved), alloc);
  check(holds(same, {v[2], v[1], v[0]}) && moved.empty(),
        "allocator-extended move constructor, equal allocators");
  Stack across(std::move(same), other);
  check(holds(across, {v[2], v[1], v[0]}) && same.empty() &&
            across.get_allocator() == other,
        "allocator-extended move constructor, other allocator");
  Stack target({v[0]}, alloc);
  target = std::move(across);
  check(holds(target, {v[2], v[1], v[0]}) && across.empty(), "move assignment");
  Stack copy_target({v[1]}, other);
  copy_target = target;
  check(copy_target == target, "copy assignment");
  const A kept = copy_target.get_allocator();
  copy_target = {v[0], v[1]};
  check(holds(copy_target, {v[1], v[0]}) && copy_target.get_allocator() == kept,
        "initializer-list assignment");
}

// The element members, swap and the comparisons.
template <typename T, typename A>
void modifiers(Checks& check, const T (&v)[3], const A& alloc) {
  using Stack = linked_stack::Stack<T, A>;
  Stack s(alloc);
  s.push(v[0]);  // push(const T&)
  T moved_from = v[1];
  s.push(std::move(moved_from));  // push(T&&)
  const T& placed = s.emplace(v[2]);
  check(std::addressof(placed) == std::addressof(s.top()),
        "emplace returns the top");
  check(holds(s, {v[2], v[1], v[0]}), "push, push, emplace");
  const Stack& cs = s;
  check(cs.top() == v[2] && !cs.empty() && cs.size() == 3, "const members");
  check(s.max_size() > 0 && cs.max_size() == s.max_size(), "max_size");
  iterators(check, s, v);
  s.pop();
  check(holds(s, {v[1], v[0]}), "pop");
#if defined(__cpp_lib_ranges) && __cpp_lib_ranges >= 201911L
  std::vector<T> range{v[2], v[1]};
  s.push_range(range);
  check(holds(s, {v[1], v[2], v[1], v[0]}), "push_range");
#endif
  Stack other({v[0]}, alloc);
  s.swap(other);
  check(holds(s, {v[0]}), "member swap");
  swap(s, other);
  check(holds(other, {v[0]}), "free swap");
  check(s != other && !(s == other), "== and !=");
  s.clear();
  check(s.empty() && s.size() == 0 && s.begin() == s.end(), "clear");
  s.pop();  // on an empty stack: nothing
  check(s.empty(), "pop of an empty stack");
}

template <typename T, typename A>
void every_member(Checks& check, const char* type, const T (&v)[3],
                  const A& alloc, const A& other) {
  check.set_type(type);
  constructors(check, v, alloc);
  moves(check, v, alloc, other);
  modifiers(check, v, alloc);
}

using test_allocator::NonPropagating;
using test_allocator::Propagating;

template <typename T>
void over_allocators(Checks& check, const char* type, const T (&v)[3]) {
  every_member(check, type, v, std::allocator<T>(), std::allocator<T>());
  every_member(check, type, v, IdAllocator<T, NonPropagating>(1),
               IdAllocator<T, NonPropagating>(2));
  every_member(check, type, v, IdAllocator<T, Propagating>(1),
               IdAllocator<T, Propagating>(2));
  std::pmr::monotonic_buffer_resource resource;
  every_member(check, type, v, std::pmr::polymorphic_allocator<T>(&resource),
               std::pmr::polymorphic_allocator<T>());
  every_member(check, type, v, linked_stack::pool_allocator<T>(),
               linked_stack::pool_allocator<T>());
}

int run_all() {
  Checks check;
  const int ints[3] = {1, 2, 3};
  over_allocators(check, "int", ints);
  const std::string strings[3] = {"one", std::string(40, 't'), "three"};
  over_allocators(check, "std::string", strings);
  const Wide wides[3] = {{1}, {2}, {3}};
  over_allocators(check, "Wide", wides);
  return check.failed();
}

}  // namespace

int main() {
  const int failed = run_all();
  if (failed != 0) {
    std::fprintf(stderr, "every_member: %d checks failed\n", failed);
    return 1;
  }
  std::puts("every_member: every check passed");
  return 0;
}
