// Time per element of Stack<T> beside its peers and the bare node chains, for
// three patterns: push N then destroy, push N then pop N, and one push and one
// pop at a steady depth N. Each case checks what it built, so a smoke run
// fails on a wrong result rather than timing it.
//
// Each pattern's function has the name of its cases' first part: bench/run
// counts the instructions executed inside it by that name.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "peers.hpp"

namespace {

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

template <typename C, typename T>
void fill(C& c, int n) {
  for (int i = 0; i < n; ++i) {
    c.push(element<T>(i));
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
  for (auto _ : state) {
    C c;
    fill<C, T>(c, n);
    if (c.top() != element<T>(n - 1)) {
      state.SkipWithError("wrong top after the pushes");
      break;
    }
    benchmark::ClobberMemory();
  }  // destroyed here, inside the timed loop
  set_elements(state, n);
}

template <typename C, typename T>
void push_pop(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    C c;
    fill<C, T>(c, n);
    for (int i = 0; i < n; ++i) {
      c.pop();
    }
    if (c.size() != 0) {
      state.SkipWithError("not empty after the pops");
      break;
    }
    benchmark::ClobberMemory();
  }
  set_elements(state, n);
}

template <typename C, typename T>
void steady(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  C c;
  fill<C, T>(c, n);
  const T pushed = element<T>(n);
  for (auto _ : state) {
    c.push(pushed);
    // The new node escapes, so the compiler may not elide the allocation
    // and release of a node that is pushed and at once popped.
    benchmark::DoNotOptimize(&c.top());
    c.pop();
    benchmark::ClobberMemory();
  }
  if (c.size() != n || c.top() != element<T>(n - 1)) {
    state.SkipWithError("depth changed");
  }
  set_elements(state, 1);  // one push and pop pair each
}

// With --iterations=K, every case runs exactly K iterations instead of as
// many as its time allows: for counting instructions per element, as the
// difference between two such runs.
benchmark::IterationCount fixed_iterations = 0;

template <typename C, typename T>
void register_container(const std::string& name) {
  using Case = void (*)(benchmark::State&);
  const struct {
    const char* pattern;
    Case run;
    benchmark::TimeUnit unit;
  } cases[] = {
      {"push_destroy", push_destroy<C, T>, benchmark::kMicrosecond},
      {"push_pop", push_pop<C, T>, benchmark::kMicrosecond},
      {"steady", steady<C, T>, benchmark::kNanosecond},
  };
  for (const auto& c : cases) {
    benchmark::internal::Benchmark* b =
        benchmark::RegisterBenchmark(
            (std::string(c.pattern) + "/" + name).c_str(), c.run)
            ->RangeMultiplier(10)
            ->Range(1000, 10000000)
            ->Unit(c.unit);
    if (fixed_iterations > 0) {
      b->Iterations(fixed_iterations);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string iterations_flag = "--iterations=";
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]).rfind(iterations_flag, 0) == 0) {
      fixed_iterations = std::stoll(argv[i] + iterations_flag.size());
      std::copy(argv + i + 1, argv + argc, argv + i);  // not Benchmark's own
      --argc;
      --i;
    }
  }
  // The one roster: the report and the CI smoke run list these cases from
  // the binary (--benchmark_list_tests) rather than naming them again.
  register_container<Stack<int>, int>("Stack<int>");
  register_container<CountedChain<int>, int>("counted_chain<int>");
  register_container<BareChain<int>, int>("bare_chain<int>");
  register_container<ForwardListStack<int>, int>("forward_list<int>");
  register_container<DequeStack<int>, int>("stack<deque<int>>");
  register_container<VectorStack<int>, int>("stack<vector<int>>");
  register_container<Stack<const char*>, const char*>("Stack<const char*>");
  register_container<CountedChain<const char*>, const char*>(
      "counted_chain<const char*>");
  register_container<BareChain<const char*>, const char*>(
      "bare_chain<const char*>");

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
