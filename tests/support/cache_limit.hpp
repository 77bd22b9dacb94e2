// SPDX-License-Identifier: BSL-1.0
// A bound on every thread's cache of free pool blocks for one test, for the
// test programs that otherwise keep the caches empty.
#ifndef LINKED_STACK_TESTS_CACHE_LIMIT_HPP
#define LINKED_STACK_TESTS_CACHE_LIMIT_HPP

#include <cstddef>

#include "linked_stack_pool.hpp"

// The bound is set when made; when it goes, the bound is 0 again and the
// calling thread's cache is emptied.
class CacheLimit {
 public:
  explicit CacheLimit(std::size_t bytes) {
    linked_stack::set_pool_cache_limit(bytes);
  }
  CacheLimit(const CacheLimit&) = delete;
  CacheLimit& operator=(const CacheLimit&) = delete;
  ~CacheLimit() { linked_stack::set_pool_cache_limit(0); }
};

#endif  // LINKED_STACK_TESTS_CACHE_LIMIT_HPP
