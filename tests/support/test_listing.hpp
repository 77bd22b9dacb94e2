// SPDX-License-Identifier: BSL-1.0
// The test list as CTest's names are made from it. GoogleTest's own listing
// (--gtest_list_tests) follows a typed suite's name with "# TypeParam = ...",
// and CMake's test discovery (3.25) then names the suite's tests after that
// whole line when a name generator named the instantiations, not after the
// generated name: 230 columns where 90 say it all. Listed here without the
// comments, each test is named Suite/Instance.Test.
#ifndef LINKED_STACK_TESTS_TEST_LISTING_HPP
#define LINKED_STACK_TESTS_TEST_LISTING_HPP

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace test_listing {

// With --gtest_list_tests and no filter, lists every test as GoogleTest
// would, less the comments, and returns true: the caller then exits. A
// filtered listing is left to GoogleTest, which applies the filter.
inline bool list_without_comments() {
#ifdef GTEST_FLAG_GET
  const bool listing = GTEST_FLAG_GET(list_tests);
  const std::string filter = GTEST_FLAG_GET(filter);
#else
  const bool listing = ::testing::GTEST_FLAG(list_tests);
  const std::string filter = ::testing::GTEST_FLAG(filter);
#endif
  if (!listing || filter != "*") {
    return false;
  }
  const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
  for (int i = 0; i < unit.total_test_suite_count(); ++i) {
    const ::testing::TestSuite& suite = *unit.GetTestSuite(i);
    std::printf("%s.\n", suite.name());
    for (int j = 0; j < suite.total_test_count(); ++j) {
      std::printf("  %s\n", suite.GetTestInfo(j)->name());
    }
  }
  std::fflush(stdout);
  return true;
}

}  // namespace test_listing

#endif  // LINKED_STACK_TESTS_TEST_LISTING_HPP
