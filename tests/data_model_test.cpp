// Built and run wherever the build has a 32-bit data model (the Windows
// target, and g++ -m32 natively, under the sanitizers): the one the program
// assumes there, 4-byte pointers and 32-bit int, and its nodes at that size.
#include <gtest/gtest.h>

#include <climits>

#include "linked_stack.hpp"

namespace {

TEST(TargetDataModel, PointersAreFourBytesAndIntIs32Bits) {
  EXPECT_EQ(sizeof(void*), 4u);
  EXPECT_EQ(sizeof(const char*), 4u);
  EXPECT_EQ(sizeof(int) * CHAR_BIT, 32u);
  EXPECT_EQ(INT_MAX, 2147483647);
  // Two 4-byte fields, no padding: the node the demo allocates 200,006 times.
  EXPECT_EQ(sizeof(Node<int>), 8u);
  EXPECT_EQ(sizeof(Node<const char*>), 8u);
}

}  // namespace
