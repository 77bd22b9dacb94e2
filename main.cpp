// SPDX-License-Identifier: BSL-1.0
// Drives an integer stack and a text stack through one fixed run and writes
// five lines to standard output. Reads no arguments, input, environment or
// files: every run writes the same bytes. If standard output cannot be
// written (a full device, a pipe whose reader has gone), it says so on
// standard error and exits 1.
#include <csignal>
#include <cstdlib>
#include <iostream>

#include "linked_stack.hpp"

using linked_stack::Stack;

namespace {

// "사이즈: " (size, a colon, a blank) in the Korean code page EUC-KR / CP949.
// Written as escapes so that no source or console encoding can change it.
constexpr const char kSizeLabel[] =
    "\xBB\xE7"
    "\xC0\xCC"
    "\xC1\xEE"
    ": ";

// "test" 19 times: 76 characters.
constexpr const char kLongText[] =
    "testtesttesttesttesttesttesttesttesttesttesttesttesttesttesttesttesttest"
    "test";
static_assert(sizeof(kLongText) == 76 + 1, "the long text is 76 characters");

constexpr int kBulkPushes = 100000;

}  // namespace

// Inlines every call main makes, where the compiler can: it would not inline
// the stacks' members into run-once code for speed, and each left as a call
// keeps the stack's fields in memory around every allocation. A request
// only: a call it cannot inline stays a call.
#if defined(__GNUC__)
#define DEMO_FLATTEN __attribute__((flatten))
#else
#define DEMO_FLATTEN
#endif

DEMO_FLATTEN int main() {
#if defined(SIGPIPE)
  // A write to a pipe nobody reads then fails, which the check at the end
  // reports, rather than ending the program silently by the signal.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  Stack<int> numbers;
  numbers.pop();  // empty: a no-op, so the size below is 1
  numbers.push(7);
  std::cout << kSizeLabel << numbers.size() << std::endl;

  numbers.push(13);
  std::cout << numbers.top() << std::endl;
  numbers.pop();

  numbers.push(9);
  std::cout << numbers.top() << std::endl;
  std::cout << numbers.top() << std::endl;
  numbers.pop();

  for (int i = 0; i < kBulkPushes; ++i) {
    numbers.push(i);
  }

  Stack<const char*> texts;
  texts.push("bob");
  texts.push("Alice");
  std::cout << texts.top() << std::endl;
  texts.pop();

  texts.push("Eve");
  for (int i = 0; i < kBulkPushes; ++i) {
    texts.push(kLongText);
  }

  // Every line was flushed by std::endl, so a failed write (a full device, a
  // closed pipe) shows in the stream's state by now.
  if (!std::cout) {
    std::cerr << "linked_stack_demo: standard output could not be written"
              << std::endl;
    return EXIT_FAILURE;
  }
  return EXIT_SUCCESS;
}
