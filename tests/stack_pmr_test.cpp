// SPDX-License-Identifier: BSL-1.0
// linked_stack::pmr::Stack over a monotonic buffer resource with a fixed
// buffer and no upstream: every node comes from the buffer, so the stack's
// work takes nothing from the global allocation functions (replaced here by
// counting ones), and running out of buffer is a std::bad_alloc that leaves
// the stack as it was.
#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <memory_resource>
#include <new>
#include <type_traits>
#include <utility>

#include "linked_stack_pmr.hpp"
#include "support/count_new.hpp"

using linked_stack::Node;

namespace {

using count_new::Snapshot;
using IntStack = linked_stack::pmr::Stack<int>;

static_assert(std::is_same_v<
              IntStack,
              linked_stack::Stack<int, std::pmr::polymorphic_allocator<int>>>);

// A buffer for kNodes nodes, and a resource that hands it out and then fails.
class FixedBuffer {
 public:
  static constexpr std::size_t kNodes = 200;

  std::pmr::memory_resource* resource() { return &resource_; }

 private:
  alignas(std::max_align_t) std::byte buffer_[kNodes * sizeof(Node<int>)];
  std::pmr::monotonic_buffer_resource resource_{
      buffer_, sizeof buffer_, std::pmr::null_memory_resource()};
};

TEST(PmrStack, WorksInAFixedBufferWithoutAnyGlobalAllocation) {
  FixedBuffer buffer;
  const Snapshot before;
  {
    IntStack s(buffer.resource());
    for (int i = 0; i < 40; ++i) {
      s.push(i);
    }
    s.emplace(40);
    s.pop();
    const int lvalue = 41;
    s.push(lvalue);
    s.push(s.top());
    IntStack copy(s, buffer.resource());  // the allocator-extended copy
    IntStack assigned(buffer.resource());
    assigned = copy;
    IntStack moved(std::move(copy), buffer.resource());
    assigned = std::move(moved);
    swap(assigned, s);  // equal resources: nothing is exchanged but nodes
    const int values[] = {3, 1, 4, 1, 5};
    IntStack ranged(std::begin(values), std::end(values), buffer.resource());
    IntStack listed({1, 2, 3}, buffer.resource());
    EXPECT_TRUE(assigned == s);
    EXPECT_EQ(ranged.top(), 5);
    EXPECT_EQ(listed.top(), 3);
    EXPECT_EQ(s.size(), 42);
    EXPECT_EQ(s.top(), 41);
    EXPECT_EQ(s.get_allocator().resource(), buffer.resource());
    s.clear();
  }
  EXPECT_EQ(before.new_allocations(), 0);
  EXPECT_EQ(before.new_releases(), 0);
}

TEST(PmrStack, RunningOutOfTheBufferThrowsBadAllocAndChangesNothing) {
  FixedBuffer buffer;
  const Snapshot before;
  IntStack s(buffer.resource());
  int pushed = 0;
  try {
    for (;; ++pushed) {
      s.push(pushed);
    }
  } catch (const std::bad_alloc&) {
  }
  // A monotonic resource may spend a little of its buffer on itself.
  EXPECT_GT(pushed, static_cast<int>(FixedBuffer::kNodes) / 2);
  EXPECT_LE(pushed, static_cast<int>(FixedBuffer::kNodes));
  EXPECT_EQ(s.size(), pushed);
  EXPECT_EQ(s.top(), pushed - 1);
  EXPECT_THROW(s.emplace(-1), std::bad_alloc);
  EXPECT_EQ(s.size(), pushed);
  EXPECT_EQ(s.top(), pushed - 1);
  EXPECT_EQ(before.new_allocations(), 0);
}

}  // namespace
