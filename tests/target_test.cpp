// SPDX-License-Identifier: BSL-1.0
// Built and run only for the 32-bit Windows target: that the demo is a 32-bit
// x86 console executable that needs no runtime DLLs beside it, read from its
// PE headers, and that the wait wine_main.cpp makes before it returns sees
// GoogleTest's watcher threads end. The target's data model is
// data_model_test.cpp's.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "support/own_threads.hpp"

#ifndef DEMO_EXECUTABLE
#error "DEMO_EXECUTABLE must name the demo's .exe"
#endif

namespace {

std::uint32_t read_le(const std::vector<unsigned char>& bytes,
                      std::size_t offset, int width) {
  std::uint32_t v = 0;
  for (int i = width - 1; i >= 0; --i) {
    v = (v << 8) | bytes.at(offset + i);
  }
  return v;
}

// The demo's .exe, read whole.
std::vector<unsigned char> demo_image() {
  std::ifstream file(DEMO_EXECUTABLE, std::ios::binary);
  EXPECT_TRUE(file) << "cannot open " << DEMO_EXECUTABLE;
  return std::vector<unsigned char>((std::istreambuf_iterator<char>(file)),
                                    std::istreambuf_iterator<char>());
}

// Offsets of the PE headers in an image.
struct PeLayout {
  std::size_t coff;      // the COFF file header
  std::size_t optional;  // the optional header that follows it
};

PeLayout pe_layout(const std::vector<unsigned char>& bytes) {
  EXPECT_EQ(read_le(bytes, 0, 2), 0x5A4Du);  // "MZ"
  const std::size_t pe = read_le(bytes, 0x3C, 4);
  EXPECT_EQ(read_le(bytes, pe, 4), 0x00004550u);  // "PE\0\0"
  return {pe + 4, pe + 4 + 20};
}

TEST(TargetExecutable, DemoIsA32BitX86ConsoleProgram) {
  const std::vector<unsigned char> bytes = demo_image();
  ASSERT_GE(bytes.size(), 0x40u);
  const PeLayout pe = pe_layout(bytes);
  EXPECT_EQ(read_le(bytes, pe.coff, 2), 0x014Cu);  // IMAGE_FILE_MACHINE_I386
  EXPECT_EQ(read_le(bytes, pe.optional, 2), 0x010Bu);  // PE32, not PE32+
  // IMAGE_SUBSYSTEM_WINDOWS_CUI: a console program, given a console and
  // standard handles by the loader.
  EXPECT_EQ(read_le(bytes, pe.optional + 68, 2), 3u);
}

TEST(TargetExecutable, DemoNeedsNoRuntimeDllsBesideIt) {
  const std::vector<unsigned char> bytes = demo_image();
  ASSERT_GE(bytes.size(), 0x40u);
  const PeLayout pe = pe_layout(bytes);

  // Maps a relative virtual address to a file offset through the sections.
  const std::size_t sections =
      pe.optional + read_le(bytes, pe.coff + 16, 2);  // SizeOfOptionalHeader
  const unsigned section_count = read_le(bytes, pe.coff + 2, 2);
  auto file_offset = [&](std::uint32_t rva) -> std::size_t {
    for (unsigned i = 0; i < section_count; ++i) {
      const std::size_t h = sections + 40 * i;
      const std::uint32_t start = read_le(bytes, h + 12, 4);
      const std::uint32_t size = read_le(bytes, h + 16, 4);
      if (rva >= start && rva < start + size) {
        return read_le(bytes, h + 20, 4) + (rva - start);
      }
    }
    ADD_FAILURE() << "address " << rva << " is in no section";
    return 0;
  };

  // The import directory (data directory 1): one 20-byte descriptor per DLL,
  // its name's address at +12, ended by an all-zero descriptor.
  const std::uint32_t imports = read_le(bytes, pe.optional + 96 + 8, 4);
  ASSERT_NE(imports, 0u);
  std::vector<std::string> dlls;
  for (std::size_t d = file_offset(imports); read_le(bytes, d + 12, 4) != 0;
       d += 20) {
    std::string name;
    for (std::size_t c = file_offset(read_le(bytes, d + 12, 4));
         bytes.at(c) != 0; ++c) {
      name += static_cast<char>(bytes[c]);
    }
    dlls.push_back(name);
  }
  ASSERT_FALSE(dlls.empty());
  // Linked statically: no libstdc++, libgcc or winpthread DLL is needed, only
  // the system's own.
  for (const std::string& dll : dlls) {
    EXPECT_NE(dll.substr(0, 3), "lib") << dll;
  }
}

TEST(TargetExecutable, NoThreadOutlastsTheWaitForGoogleTestsWatchers) {
  const std::vector<DWORD> before = own_threads::ids();
  ASSERT_FALSE(before.empty()) << "no thread snapshot";
  // SCOPED_TRACE on a new thread starts a watcher thread for that thread;
  // the sleep keeps both alive when the wait begins.
  std::thread worker([] {
    SCOPED_TRACE("on a thread of its own");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  });
  own_threads::wait_for_all_but(before, 10000);
  EXPECT_EQ(own_threads::ids(), before);
  worker.join();
}

}  // namespace
