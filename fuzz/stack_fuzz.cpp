// SPDX-License-Identifier: BSL-1.0
// A differential fuzzer for Stack<T, Allocator>, a libFuzzer target. Each
// input (record.hpp) is read as a sequence of operations (operations.hpp) on
// three stacks of each element type (elements.hpp) and stack kind
// (allocators.hpp), every stack held beside its model (model.hpp) in a
// harness (harness.hpp); the session (session.hpp) holds them all.
//
// After every operation each stack must match its model (size, emptiness,
// elements from the top down, allocator) and the heap must hold exactly the
// blocks the models account for: one node per element, plus a block per long
// string. An operation that an injected failure (faults.hpp) stops must leave
// its stack as it was. When the input ends every stack is destroyed, and then
// nothing may remain: no block, no Fragile instance, and no element built
// through a test allocator. Any mismatch aborts, which libFuzzer reports as a
// crash with the input that caused it.
#include <cstddef>
#include <cstdint>

#include "allocators.hpp"
#include "record.hpp"
#include "require.hpp"
#include "session.hpp"
#include "support/count_new.hpp"
#include "support/fragile.hpp"

namespace {

using namespace stack_fuzz;

// Runs each record of the input on the session's stacks, and checks them all
// after each.
void run_records(const std::uint8_t* data, std::size_t size,
                 const count_new::Snapshot& start) {
  Session session;
  for_each_record(data, size, [&](const Record& r) {
    session.apply(r);
    session.check(start);
  });
}  // every stack is destroyed here

void check_nothing_remains(const count_new::Snapshot& start) {
  require(start.new_outstanding() == 0, "blocks outlive every stack");
  require(fragile::live == 0, "Fragile instances outlive every stack");
  require(test_allocator_elements() == 0,
          "elements built through a test allocator outlive every stack");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const count_new::Snapshot start;
  run_records(data, size, start);
  // The pool stacks' blocks outlive them in the thread's cache, for the next
  // input's pools: released here, so that the input ends with nothing held.
  linked_stack::trim_pool_cache();
  check_nothing_remains(start);
  return 0;
}
