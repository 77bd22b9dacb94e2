// SPDX-License-Identifier: BSL-1.0
// main() of the test programs: GoogleTest's, but for the listing CTest reads
// (support/test_listing.hpp says why).
#include <gtest/gtest.h>

#include "support/test_listing.hpp"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (test_listing::list_without_comments()) {
    return 0;
  }
  return RUN_ALL_TESTS();
}
