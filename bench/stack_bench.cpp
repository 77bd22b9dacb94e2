// SPDX-License-Identifier: BSL-1.0
// Time per element of Stack<T> beside its peers and the bare node chains, for
// four patterns: push N then destroy, push N then pop N, one push and one pop
// at a steady depth N, and the first fill of a process. Each case checks what
// it built, so a smoke run fails on a wrong result rather than timing it.
//
// Each pattern's function has the name of its cases' first part: bench/run
// counts the instructions executed inside it by that name.
//
// The roster below is the one list of containers: --roster prints it, with
// what the report compares each one with, as JSON.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <memory_resource>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "peers.hpp"

using linked_stack::Stack;

namespace {

// The element pushed i-th. A string is one made once and copied by each
// push: 32 characters, beyond the short-string buffer, so that each copy
// allocates, as a container of real text would.
template <typename T>
T element(int i);
template <>
int element<int>(int i) {
  return i;
}
template <>
const char* element<const char*>(int) {
  return "testtesttesttesttesttesttesttesttesttesttesttesttesttesttesttesttestt"
         "esttest";
}
template <>
const std::string& element<const std::string&>(int) {
  static const std::string text(32, 's');
  return text;
}
// What element<T> is called with: a reference for a class type, so that no
// temporary is made per push.
template <typename T>
using Pushed = std::conditional_t<std::is_class_v<T>, const T&, T>;

// Holds C where the compiler cannot follow it: in a heap object reached
// through a pointer that has escaped (through DoNotOptimize), as is a stack
// kept in another object or passed by reference. C's fields then live in
// memory, stored and reloaded around each allocation.
template <typename C>
class HeldByReference {
 public:
  HeldByReference() : owned_(std::make_unique<C>()), c_(owned_.get()) {
    benchmark::DoNotOptimize(c_);
  }
  template <typename V>
  void push(const V& v) {
    c_->push(v);
  }
  void pop() { c_->pop(); }
  decltype(auto) top() const { return c_->top(); }
  int size() const { return static_cast<int>(c_->size()); }

 private:
  std::unique_ptr<C> owned_;
  C* c_;
};

// Makes room for a depth of n where C takes its memory from a prefaulted
// buffer (the floors of peers.hpp), before any timed loop; else nothing.
template <typename C, typename = void>
struct Prepared {
  static void prepare(int) {}
};
template <typename C>
struct Prepared<C, std::void_t<decltype(C::prepare(std::size_t{}))>> {
  static void prepare(int n) { C::prepare(static_cast<std::size_t>(n)); }
};

template <typename C, typename T>
void fill(C& c, int n) {
  for (int i = 0; i < n; ++i) {
    c.push(element<Pushed<T>>(i));
  }
}

// Elements per iteration, so that the report divides by what the case did.
void set_elements(benchmark::State& state, int per_iteration) {
  state.SetItemsProcessed(state.iterations() * per_iteration);
  state.counters["elements_per_iteration"] = per_iteration;
}

template <typename C, typename T>
void push_destroy(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Prepared<C>::prepare(n);
  for (auto _ : state) {
    C c;
    fill<C, T>(c, n);
    if (c.top() != element<Pushed<T>>(n - 1)) {
      state.SkipWithError("wrong top after the pushes");
      break;
    }
    benchmark::ClobberMemory();
  }  // destroyed here, inside the timed loop
  set_elements(state, n);
}

// One round: a new container, N pushes, N pops; whether it ended empty.
template <typename C, typename T>
bool push_pop_round(int n) {
  C c;
  fill<C, T>(c, n);
  for (int i = 0; i < n; ++i) {
    c.pop();
  }
  const bool emptied = c.size() == 0;
  benchmark::ClobberMemory();
  return emptied;
}

// The pattern repeated, as a program that builds and drains a stack again
// and again does: two untimed rounds first, so that each timed one finds what
// the earlier ones left (the runtime's freed memory, the pool's cached
// blocks) for every container alike. A process's first fill is first_fill's.
// Two, because glibc raises its mmap threshold only at the first release of
// a mapped block, so the second round is the first to reuse the heap.
template <typename C, typename T>
void push_pop(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Prepared<C>::prepare(n);
  constexpr int kWarmUpRounds = 2;
  for (int r = 0; r < kWarmUpRounds; ++r) {
    if (!push_pop_round<C, T>(n)) {
      state.SkipWithError("not empty after the pops");
      return;
    }
  }
  for (auto _ : state) {
    if (!push_pop_round<C, T>(n)) {
      state.SkipWithError("not empty after the pops");
      break;
    }
  }
  set_elements(state, n);
}

template <typename C, typename T>
void steady(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Prepared<C>::prepare(n + 1);
  C c;
  fill<C, T>(c, n);
  const Pushed<T> pushed = element<Pushed<T>>(n);
  for (auto _ : state) {
    c.push(pushed);
    // The new node escapes, so the compiler may not elide the allocation
    // and release of a node that is pushed and at once popped.
    benchmark::DoNotOptimize(&c.top());
    c.pop();
    benchmark::ClobberMemory();
  }
  if (c.size() != n || c.top() != element<Pushed<T>>(n - 1)) {
    state.SkipWithError("depth changed");
  }
  set_elements(state, 1);  // one push and pop pair each
}

// N pushes into a new container, its destruction untimed. bench/run runs one
// iteration per process: the process's first fill, with nothing left by an
// earlier one (no block cached, no freed memory to reuse, no page faulted in).
template <typename C, typename T>
void first_fill(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Prepared<C>::prepare(n);
  for (auto _ : state) {
    // Made in place rather than in a std::optional, whose storage g++
    // takes for uninitialised here.
    alignas(C) unsigned char place[sizeof(C)];
    C* c = ::new (static_cast<void*>(place)) C;
    fill<C, T>(*c, n);
    const bool built = c->top() == element<Pushed<T>>(n - 1);
    benchmark::ClobberMemory();
    state.PauseTiming();
    c->~C();
    state.ResumeTiming();
    if (!built) {
      state.SkipWithError("wrong top after the pushes");
      break;
    }
  }
  set_elements(state, n);
}

// With --iterations=K, every case runs exactly K iterations instead of as
// many as its time allows: for counting instructions per element, as the
// difference between two such runs.
benchmark::IterationCount fixed_iterations = 0;

constexpr int kDeepest = 10000000;  // the largest N of every pattern

// A container of the roster and what the report does with it.
struct Row {
  std::string name;     // the cases' middle part
  std::string element;  // the element type
  std::string held;     // "value", or "reference" (through HeldByReference)
  // subject: Stack<T> with its default allocator; floor: the chain it is
  // held to; no_temp: the floor without temp; alloc_subject, alloc_floor and
  // alloc_no_temp: the same three over the free-list allocator; pool:
  // pool::Stack<T>; vector and deque: std::stack over each; chain_floor and
  // array_floor: the least a chain and a stack can cost; other: the rest.
  std::string role;
  std::string about;       // one line for the report
  bool timed = true;       // false: its instructions are counted, not its time
  int deepest = kDeepest;  // the largest N it is run at
};
// Each row with the patterns registered for it.
std::vector<std::pair<Row, std::vector<std::string>>> roster;

// A monotonic resource releases nothing before it dies: a steady run would
// grow without bound, so its containers take the first two patterns only.
enum class Steady { kRun, kSkip };

template <typename C, typename T>
void add(Row row, Steady with = Steady::kRun) {
  using Case = void (*)(benchmark::State&);
  // The steady state stops at 10^6: deeper, only its set-up grows, as the
  // pairs touch the top alone.
  const struct {
    const char* pattern;
    Case run;
    benchmark::TimeUnit unit;
    int deepest;
  } cases[] = {
      {"push_destroy", push_destroy<C, T>, benchmark::kMicrosecond, kDeepest},
      {"push_pop", push_pop<C, T>, benchmark::kMicrosecond, kDeepest},
      {"steady", steady<C, T>, benchmark::kNanosecond, kDeepest / 10},
      {"first_fill", first_fill<C, T>, benchmark::kMicrosecond, kDeepest},
  };
  std::vector<std::string> patterns;
  for (const auto& c : cases) {
    if (with == Steady::kSkip && c.run == &steady<C, T>) {
      continue;
    }
    patterns.emplace_back(c.pattern);
    benchmark::internal::Benchmark* b =
        benchmark::RegisterBenchmark((c.pattern + ("/" + row.name)).c_str(),
                                     c.run)
            ->RangeMultiplier(10)
            ->Range(1000, std::min(c.deepest, row.deepest))
            ->Unit(c.unit);
    if (fixed_iterations > 0) {
      b->Iterations(fixed_iterations);
    }
  }
  roster.emplace_back(std::move(row), std::move(patterns));
}

template <typename T>
void add_chains(const std::string& element, bool timed = true) {
  add<Stack<T>, T>({"Stack<" + element + ">", element, "value", "subject",
                    "this project's, with std::allocator", timed});
  add<CountedTempChain<T>, T>(
      {"counted_temp_chain<" + element + ">", element, "value", "floor",
       "a chain of nodes with Stack's three fields, head, temp and count, "
       "used as Stack uses them; no checks",
       timed});
  add<CountedChain<T>, T>({"counted_chain<" + element + ">", element, "value",
                           "no_temp", "the same chain without temp", timed});
  add<BareChain<T>, T>({"bare_chain<" + element + ">", element, "value",
                        "other", "a head pointer and nodes, no count", false});
}

void add_roster() {
  add_chains<int>("int");
  add<PoolStack<int>, int>({"pool::Stack<int>", "int", "value", "pool",
                            "linked_stack::pool::Stack: nodes from blocks of "
                            "its own pool"});
  add<VectorStack<int>, int>({"stack<vector<int>>", "int", "value", "vector",
                              "std::stack over std::vector"});
  add<DequeStack<int>, int>({"stack<deque<int>>", "int", "value", "deque",
                             "std::stack over std::deque"});
  add<PrefaultedChain<int>, int>(
      {"prefaulted_chain<int>", "int", "value", "chain_floor",
       "a head pointer and nodes taken in order from a buffer written before "
       "timing: no allocation, no page fault, no count"});
  add<ArrayStack<int>, int>({"array<int>", "int", "value", "array_floor",
                             "a count over an array written before timing: "
                             "no growth"});
  add<HeldByReference<PoolStack<int>>, int>(
      {"pool::Stack<int>&", "int", "reference", "pool",
       "pool::Stack<int> held by reference, as a stack kept in another "
       "object is"});
  add<HeldByReference<VectorStack<int>>, int>(
      {"stack<vector<int>>&", "int", "reference", "vector",
       "std::stack over std::vector, held so"});
  add<HeldByReference<Stack<int>>, int>(
      {"Stack<int>&", "int", "reference", "subject",
       "Stack<int> held by reference, in a heap object the compiler cannot "
       "see through",
       false});
  add<HeldByReference<CountedTempChain<int>>, int>(
      {"counted_temp_chain<int>&", "int", "reference", "floor",
       "the three-field chain, held so", false});
  add<HeldByReference<CountedChain<int>>, int>(
      {"counted_chain<int>&", "int", "reference", "no_temp",
       "the two-field chain, held so", false});
  add<ForwardListStack<int>, int>(
      {"forward_list<int>", "int", "value", "other", "std::forward_list"});
  add<FreeListStack<int>, int>(
      {"Stack<int, free_list>", "int", "value", "alloc_subject",
       "Stack over bench/free_list_allocator.hpp: nodes from a per-type "
       "free list of blocks"});
  add<FreeListTempChain<int>, int>(
      {"counted_temp_chain<int, free_list>", "int", "value", "alloc_floor",
       "the three-field chain over the free-list allocator, relinking "
       "through temp"});
  add<FreeListChain<int>, int>(
      {"counted_chain<int, free_list>", "int", "value", "alloc_no_temp",
       "the two-field chain over the free-list allocator, relinking through "
       "locals"});
  add<PmrStack<int, std::pmr::unsynchronized_pool_resource>, int>(
      {"pmr::Stack<int> pool", "int", "value", "other",
       "linked_stack::pmr::Stack over its own "
       "std::pmr::unsynchronized_pool_resource"});
  add<PmrForwardListStack<int, std::pmr::unsynchronized_pool_resource>, int>(
      {"pmr::forward_list<int> pool", "int", "value", "other",
       "std::pmr::forward_list over its own "
       "std::pmr::unsynchronized_pool_resource",
       false});
  add<PmrStack<int, std::pmr::monotonic_buffer_resource>, int>(
      {"pmr::Stack<int> monotonic", "int", "value", "other",
       "linked_stack::pmr::Stack over its own "
       "std::pmr::monotonic_buffer_resource"},
      Steady::kSkip);
  add<PmrForwardListStack<int, std::pmr::monotonic_buffer_resource>, int>(
      {"pmr::forward_list<int> monotonic", "int", "value", "other",
       "std::pmr::forward_list over its own "
       "std::pmr::monotonic_buffer_resource",
       false},
      Steady::kSkip);
  add_chains<const char*>("const char*", false);
  add<PoolStack<std::string>, std::string>(
      {"pool::Stack<std::string>", "std::string", "value", "pool",
       "pool::Stack of 32-character strings (each copy allocates); to "
       "N = 10^6",
       true, kDeepest / 10});
  add<VectorStack<std::string>, std::string>(
      {"stack<vector<std::string>>", "std::string", "value", "vector",
       "std::stack over std::vector, of the same strings", true,
       kDeepest / 10});
  add<Stack<std::string>, std::string>(
      {"Stack<std::string>", "std::string", "value", "other",
       "Stack with std::allocator, of the same strings", true, kDeepest / 10});
}

// The roster as JSON, one row a line; no name or text needs escaping.
void print_roster() {
  std::printf("[\n");
  for (std::size_t i = 0; i < roster.size(); ++i) {
    const Row& r = roster[i].first;
    std::string patterns;
    for (const std::string& p : roster[i].second) {
      patterns += (patterns.empty() ? "\"" : ", \"") + p + "\"";
    }
    std::printf(
        "  {\"name\": \"%s\", \"element\": \"%s\", \"held\": \"%s\", "
        "\"role\": \"%s\", \"about\": \"%s\", \"timed\": %s, "
        "\"patterns\": [%s]}%s\n",
        r.name.c_str(), r.element.c_str(), r.held.c_str(), r.role.c_str(),
        r.about.c_str(), r.timed ? "true" : "false", patterns.c_str(),
        i + 1 < roster.size() ? "," : "");
  }
  std::printf("]\n");
}

// Takes the flags that are this program's own out of argv: --iterations=K
// and --roster (which it returns).
bool own_flags(int& argc, char** argv) {
  const std::string iterations_flag = "--iterations=";
  bool roster_asked = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind(iterations_flag, 0) == 0) {
      fixed_iterations = std::stoll(arg.substr(iterations_flag.size()));
    } else if (arg == "--roster") {
      roster_asked = true;
    } else {
      continue;
    }
    std::copy(argv + i + 1, argv + argc, argv + i);
    --argc;
    --i;
  }
  return roster_asked;
}

}  // namespace

int main(int argc, char** argv) {
  const bool roster_asked = own_flags(argc, argv);
  add_roster();
  if (roster_asked) {
    print_roster();
    return 0;
  }
  // What built this binary, for the report: set by CMake from the build.
  benchmark::AddCustomContext("compiler", LINKED_STACK_BENCH_COMPILER);
  benchmark::AddCustomContext("flags", LINKED_STACK_BENCH_FLAGS);

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
