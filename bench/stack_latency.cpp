// SPDX-License-Identifier: BSL-1.0
// Tail latency of push, and the cost of letting go. One container and one N
// per process, so that no earlier run's heap is left behind:
//
//   stack_latency CONTAINER N   pushes N ints in batches of kBatch, timing
//                               each batch; prints one JSON object
//   stack_latency --list        prints the containers, one a line
//
// Each batch is timed with std::chrono::steady_clock into an array written
// in full before the first push, so that recording a sample never faults a
// page in. Then the filled container is destroyed, timed, and so is the next
// unrelated allocation (malloc of 4096 bytes), which pays for whatever
// consolidation the release left to the allocator. The kernel's share of
// the pushes (page faults, mostly) is taken from getrusage, where it exists.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#if __has_include(<sys/resource.h>)
#include <sys/resource.h>
#endif

#include "peers.hpp"

namespace {

constexpr std::size_t kBatch = 8;  // pushes per timed sample
using Clock = std::chrono::steady_clock;

std::int64_t ns_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(b - a).count();
}

// Where the next allocation's pointer goes, so that the call is not elided.
void* volatile sink = nullptr;

// The clock's own cost: the median of back-to-back readings' differences.
std::int64_t clock_cost() {
  std::vector<std::int64_t> d(1001);
  for (auto& x : d) {
    const Clock::time_point a = Clock::now();
    x = ns_between(a, Clock::now());
  }
  std::nth_element(d.begin(), d.begin() + 500, d.end());
  return d[500];
}

// The sample at quantile q of sorted samples: the least one that at least
// a fraction q of them do not exceed.
std::int64_t quantile(const std::vector<std::int64_t>& sorted, double q) {
  const auto rank = static_cast<std::size_t>(std::ceil(q * sorted.size()));
  return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

// The process's system time in ns and its page faults so far; zeros where
// getrusage is missing.
struct Kernel {
  long long system_ns = 0;
  long long faults = 0;
};
Kernel kernel_so_far() {
  Kernel k;
#if __has_include(<sys/resource.h>)
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  k.system_ns = u.ru_stime.tv_sec * 1000000000LL + u.ru_stime.tv_usec * 1000LL;
  k.faults = u.ru_minflt + u.ru_majflt;
#endif
  return k;
}

template <typename C>
void measure(const char* name, std::size_t n) {
  std::vector<std::int64_t> samples(n / kBatch);
  std::memset(samples.data(), 1, samples.size() * sizeof samples[0]);
  const std::int64_t clock_ns = clock_cost();
  std::optional<C> c(std::in_place);
  int value = 0;
  const Kernel before = kernel_so_far();
  for (auto& sample : samples) {
    const Clock::time_point start = Clock::now();
    for (std::size_t i = 0; i < kBatch; ++i) {
      c->push(value++);
    }
    sample = ns_between(start, Clock::now());
  }
  const Kernel after = kernel_so_far();
  const bool built = c->size() == value && c->top() == value - 1;
  const Clock::time_point destroy = Clock::now();
  c.reset();
  const Clock::time_point allocate = Clock::now();
  sink = std::malloc(4096);
  const Clock::time_point done = Clock::now();
  std::free(sink);
  std::sort(samples.begin(), samples.end());
  std::printf(
      "{\"container\": \"%s\", \"n\": %zu, \"batch\": %zu, \"built\": %s, "
      "\"clock_ns\": %lld, \"p50\": %lld, \"p99\": %lld, \"p999\": %lld, "
      "\"max\": %lld, \"destroy_ns\": %lld, \"next_malloc_ns\": %lld, "
      "\"push_system_ns\": %lld, \"push_faults\": %lld}\n",
      name, n, kBatch, built ? "true" : "false",
      static_cast<long long>(clock_ns),
      static_cast<long long>(quantile(samples, 0.5)),
      static_cast<long long>(quantile(samples, 0.99)),
      static_cast<long long>(quantile(samples, 0.999)),
      static_cast<long long>(samples.back()),
      static_cast<long long>(ns_between(destroy, allocate)),
      static_cast<long long>(ns_between(allocate, done)),
      after.system_ns - before.system_ns, after.faults - before.faults);
}

// The containers measured: the one list, which --list prints.
const struct {
  const char* name;
  void (*run)(const char*, std::size_t);
} kContainers[] = {
    {"Stack<int>", measure<linked_stack::Stack<int>>},
    {"pool::Stack<int>", measure<PoolStack<int>>},
    {"Stack<int, free_list>", measure<FreeListStack<int>>},
    {"stack<vector<int>>", measure<VectorStack<int>>},
    {"stack<deque<int>>", measure<DequeStack<int>>},
    {"pmr::Stack<int> pool",
     measure<PmrStack<int, std::pmr::unsynchronized_pool_resource>>},
    {"pmr::Stack<int> monotonic",
     measure<PmrStack<int, std::pmr::monotonic_buffer_resource>>},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
    for (const auto& c : kContainers) {
      std::printf("%s\n", c.name);
    }
    return 0;
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: stack_latency CONTAINER N | --list\n");
    return 2;
  }
  const std::size_t n = std::strtoull(argv[2], nullptr, 10);
  for (const auto& c : kContainers) {
    if (argv[1] == std::string(c.name) && n >= kBatch) {
      c.run(c.name, n);
      return 0;
    }
  }
  std::fprintf(stderr, "stack_latency: no container %s, or N below %zu\n",
               argv[1], kBatch);
  return 2;
}
