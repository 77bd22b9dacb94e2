// SPDX-License-Identifier: BSL-1.0
// Over-aligned nodes shared between two translation units that included
// different headers first (the other one is cstdint_first.cpp): both must
// take the same allocation path, so that every node is aligned and released
// by the function that matches the one that allocated it.
#include "linked_stack.hpp"
// The header comes first here; GoogleTest, which includes <cstdint>, after.
#include <gtest/gtest.h>

#include <vector>

#include "shared_element.hpp"
#include "support/stack_test_util.hpp"

namespace {

using linked_stack::Stack;

TEST(AlignmentAcrossUnits, EveryNodeIsAlignedWhicheverUnitPushedIt) {
  Stack<Wide> s;
  push_from_cstdint_first_unit(s, 0, 50);
  for (int i = 50; i < 100; ++i) {
    s.emplace(i);
  }
  ASSERT_EQ(s.size(), 100);
  int misaligned = 0;
  for (const Wide& w : s) {
    misaligned += is_aligned(w) ? 0 : 1;
  }
  EXPECT_EQ(misaligned, 0) << "of 100, seen from the header-first unit";
  EXPECT_EQ(misaligned_in_cstdint_first_unit(s), 0)
      << "of 100, seen from the <cstdint>-first unit";
}

TEST(AlignmentAcrossUnits, EitherUnitReleasesWhatTheOtherAllocated) {
  Stack<Wide> s;
  push_from_cstdint_first_unit(s, 0, 10);  // bottom ten, from that unit
  for (int i = 10; i < 20; ++i) {
    s.emplace(i);  // top ten, from this one
  }
  // Each unit pops nodes the other allocated: five of this unit's from
  // there, then the rest of this unit's and five of that one's from here.
  pop_from_cstdint_first_unit(s, 5);
  for (int i = 0; i < 10; ++i) {
    s.pop();
  }
  EXPECT_EQ(top_first(s, &Wide::id), (std::vector<int>{4, 3, 2, 1, 0}));
  push_from_cstdint_first_unit(s, 100, 3);
  EXPECT_EQ(top_first(s, &Wide::id),
            (std::vector<int>{102, 101, 100, 4, 3, 2, 1, 0}));
}  // destroyed here: this unit releases what both allocated

}  // namespace
