// Built and run only for the 32-bit Windows target: the data model the
// program assumes there (4-byte pointers, 32-bit int) and that the demo is a
// 32-bit x86 console executable, read from its PE header.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "linked_stack.hpp"

#ifndef DEMO_EXECUTABLE
#error "DEMO_EXECUTABLE must name the demo's .exe"
#endif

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

std::uint32_t read_le(const std::vector<unsigned char>& bytes,
                      std::size_t offset, int width) {
  std::uint32_t v = 0;
  for (int i = width - 1; i >= 0; --i) {
    v = (v << 8) | bytes.at(offset + i);
  }
  return v;
}

TEST(TargetExecutable, DemoIsA32BitX86ConsoleProgram) {
  std::ifstream file(DEMO_EXECUTABLE, std::ios::binary);
  ASSERT_TRUE(file) << "cannot open " << DEMO_EXECUTABLE;
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)),
                                         std::istreambuf_iterator<char>());

  ASSERT_GE(bytes.size(), 0x40u);
  ASSERT_EQ(read_le(bytes, 0, 2), 0x5A4Du);  // "MZ"
  const std::size_t pe = read_le(bytes, 0x3C, 4);
  ASSERT_EQ(read_le(bytes, pe, 4), 0x00004550u);  // "PE\0\0"

  const std::size_t coff = pe + 4;
  EXPECT_EQ(read_le(bytes, coff, 2), 0x014Cu);  // IMAGE_FILE_MACHINE_I386
  const std::size_t optional = coff + 20;
  EXPECT_EQ(read_le(bytes, optional, 2), 0x010Bu);  // PE32, not PE32+
  // IMAGE_SUBSYSTEM_WINDOWS_CUI: a console program, given a console and
  // standard handles by the loader.
  EXPECT_EQ(read_le(bytes, optional + 68, 2), 3u);
}

}  // namespace
