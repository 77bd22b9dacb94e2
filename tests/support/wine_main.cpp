// SPDX-License-Identifier: BSL-1.0
// main() of the test programs run under wine; its listing for CTest is
// support/gtest_main.cpp's.
//
// On Windows, GoogleTest's per-thread storage (SCOPED_TRACE uses it) starts a
// watcher thread that waits for the thread it serves to end, and wine 8 can
// die of SIGSEGV as a process ends while one of its threads is blocked so:
// about once in 400 exits. The tests therefore run on a worker thread, whose
// watchers end soon after it does, and main returns once they have.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "support/own_threads.hpp"
#include "support/test_listing.hpp"

int main(int argc, char** argv) {
  const std::vector<DWORD> main_only{GetCurrentThreadId()};
  int result = 1;
  std::thread([&] {
    testing::InitGoogleTest(&argc, argv);
    result = test_listing::list_without_comments() ? 0 : RUN_ALL_TESTS();
  }).join();
  own_threads::wait_for_all_but(main_only, 10000);
  return result;
}
