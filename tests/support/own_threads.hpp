// SPDX-License-Identifier: BSL-1.0
// This process's threads on Windows, listed from a system snapshot, and a
// wait for the ones a caller did not expect to end.
#ifndef LINKED_STACK_TESTS_OWN_THREADS_HPP
#define LINKED_STACK_TESTS_OWN_THREADS_HPP

#include <algorithm>
#include <iterator>
#include <vector>

#include "support/windows.hpp"
// After <windows.h>, whose types it uses.
#include <tlhelp32.h>

namespace own_threads {

// The ids of this process's threads, sorted; empty if no snapshot is had.
inline std::vector<DWORD> ids() {
  std::vector<DWORD> found;
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) {
    return found;
  }
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more;
       more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) {
      found.push_back(entry.th32ThreadID);
    }
  }
  CloseHandle(snapshot);
  std::sort(found.begin(), found.end());
  return found;
}

// Waits until no thread but those of keep (sorted) is left, or until
// timeout_ms have passed: a thread that never ends delays, never hangs, the
// caller.
inline void wait_for_all_but(const std::vector<DWORD>& keep, DWORD timeout_ms) {
  const ULONGLONG deadline = GetTickCount64() + timeout_ms;
  for (;;) {
    std::vector<DWORD> others;
    const std::vector<DWORD> now = ids();
    std::set_difference(now.begin(), now.end(), keep.begin(), keep.end(),
                        std::back_inserter(others));
    const ULONGLONG time = GetTickCount64();
    if (others.empty() || time >= deadline) {
      return;
    }
    const HANDLE thread = OpenThread(SYNCHRONIZE, FALSE, others.front());
    if (thread != nullptr) {
      WaitForSingleObject(thread, static_cast<DWORD>(deadline - time));
      CloseHandle(thread);
    } else {
      Sleep(1);  // ended between the snapshot and the open
    }
  }
}

}  // namespace own_threads

#endif  // LINKED_STACK_TESTS_OWN_THREADS_HPP
