// SPDX-License-Identifier: BSL-1.0
// Runs a function on a new thread whose call stack has a given size, and waits
// for it to end, or several such functions at once: through the POSIX threads
// API on POSIX systems, through the Windows API on Windows, which need not have
// pthreads.
#ifndef LINKED_STACK_TESTS_THREAD_WITH_STACK_HPP
#define LINKED_STACK_TESTS_THREAD_WITH_STACK_HPP

#include <gtest/gtest.h>

#include <cstddef>
#include <exception>
#include <functional>
#include <utility>
#include <vector>

#ifdef _WIN32
#include "support/windows.hpp"
#else
#include <pthread.h>
#endif

namespace thread_with_stack {

// The job handed to the new thread, and whatever exception escaped it.
struct Call {
  std::function<void()> job;
  std::exception_ptr error;

  void run() noexcept {  // an exception must not unwind out of a thread entry
    try {
      job();
    } catch (...) {
      error = std::current_exception();
    }
  }
};

inline ::testing::AssertionResult failed(const char* what, unsigned long code) {
  return ::testing::AssertionFailure() << what << " failed: error " << code;
}

#ifdef _WIN32

inline DWORD WINAPI entry(LPVOID call) {
  static_cast<Call*>(call)->run();
  return 0;
}

using Thread = HANDLE;

inline ::testing::AssertionResult start(Call& call, std::size_t stack_bytes,
                                        Thread& thread) {
  // With the flag the size is the stack's whole reservation; without it, only
  // what is committed at first, and the stack could grow to the default 1 MiB.
  thread = CreateThread(nullptr, stack_bytes, entry, &call,
                        STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) {
    return failed("CreateThread", GetLastError());
  }
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult join(Thread thread) {
  const DWORD waited = WaitForSingleObject(thread, INFINITE);
  const DWORD wait_error = GetLastError();
  CloseHandle(thread);
  if (waited != WAIT_OBJECT_0) {
    return failed("WaitForSingleObject",
                  waited == WAIT_FAILED ? wait_error : waited);
  }
  return ::testing::AssertionSuccess();
}

#else

inline void* entry(void* call) {
  static_cast<Call*>(call)->run();
  return nullptr;
}

using Thread = pthread_t;

inline ::testing::AssertionResult start(Call& call, std::size_t stack_bytes,
                                        Thread& thread) {
  pthread_attr_t attr;
  int error = pthread_attr_init(&attr);
  if (error != 0) {
    return failed("pthread_attr_init", error);
  }
  error = pthread_attr_setstacksize(&attr, stack_bytes);
  const char* step = "pthread_attr_setstacksize";
  if (error == 0) {
    error = pthread_create(&thread, &attr, entry, &call);
    step = "pthread_create";
  }
  pthread_attr_destroy(&attr);  // a created thread keeps its own settings
  if (error != 0) {
    return failed(step, error);
  }
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult join(Thread thread) {
  const int error = pthread_join(thread, nullptr);
  if (error != 0) {
    return failed("pthread_join", error);
  }
  return ::testing::AssertionSuccess();
}

#endif

inline ::testing::AssertionResult start_and_join(Call& call,
                                                 std::size_t stack_bytes) {
  Thread thread;
  ::testing::AssertionResult started = start(call, stack_bytes, thread);
  if (!started) {
    return started;
  }
  return join(thread);
}

// Runs job on a new thread with a call stack of stack_bytes and waits for it.
// Fails, for the caller's assertion, if the thread cannot be created or
// waited for; an exception that escaped job is rethrown here.
inline ::testing::AssertionResult run(std::size_t stack_bytes,
                                      std::function<void()> job) {
  Call call{std::move(job), nullptr};
  ::testing::AssertionResult result = start_and_join(call, stack_bytes);
  if (result && call.error) {
    std::rethrow_exception(call.error);
  }
  return result;
}

// Runs every job at once, each on a new thread with a call stack of
// stack_bytes, and waits for all of them. Fails, for the caller's assertion,
// if a thread cannot be created or waited for (those already started are
// still waited for); the first exception that escaped a job is rethrown here.
inline ::testing::AssertionResult run_together(
    std::size_t stack_bytes, std::vector<std::function<void()>> jobs) {
  std::vector<Call> calls;
  calls.reserve(jobs.size());
  for (std::function<void()>& job : jobs) {
    calls.push_back(Call{std::move(job), nullptr});
  }
  std::vector<Thread> threads(calls.size());
  ::testing::AssertionResult result = ::testing::AssertionSuccess();
  std::size_t started = 0;
  while (started < calls.size()) {
    result = start(calls[started], stack_bytes, threads[started]);
    if (!result) {
      break;
    }
    ++started;
  }
  for (std::size_t i = 0; i < started; ++i) {
    ::testing::AssertionResult joined = join(threads[i]);
    if (result && !joined) {
      result = joined;
    }
  }
  for (const Call& call : calls) {
    if (result && call.error) {
      std::rethrow_exception(call.error);
    }
  }
  return result;
}

}  // namespace thread_with_stack

#endif  // LINKED_STACK_TESTS_THREAD_WITH_STACK_HPP
