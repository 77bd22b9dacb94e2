// SPDX-License-Identifier: BSL-1.0
// A bound on every thread's cache of free pool blocks for the length of one
// test.
#ifndef LINKED_STACK_TESTS_POOL_CACHE_HPP
#define LINKED_STACK_TESTS_POOL_CACHE_HPP

#include <cstddef>

#include "linked_stack_pool.hpp"

namespace pool_cache {

// Sets the bound; when it ends, the one before comes back and the calling
// thread's cache is emptied, so that no test leaves a block cached for the
// next one in the same program.
class CacheLimit {
 public:
  explicit CacheLimit(std::size_t bytes)
      : before_(linked_stack::pool_cache_limit()) {
    linked_stack::set_pool_cache_limit(bytes);
  }
  CacheLimit(const CacheLimit&) = delete;
  CacheLimit& operator=(const CacheLimit&) = delete;
  ~CacheLimit() {
    linked_stack::set_pool_cache_limit(before_);
    linked_stack::trim_pool_cache();
  }

 private:
  std::size_t before_;
};

}  // namespace pool_cache

#endif  // LINKED_STACK_TESTS_POOL_CACHE_HPP
