// Destruction of a very long chain on a thread with a small call stack: the
// release walk must run at constant call depth, where a recursive one would
// overflow long before the end.
#include <gtest/gtest.h>
#include <pthread.h>

#include "linked_stack.hpp"

namespace {

constexpr int kNodes = 3000000;
constexpr std::size_t kThreadStack = 128 * 1024;

struct Job {
  int size_before_destruction = -1;
  bool destroyed = false;
};

void* build_and_destroy(void* arg) {
  Job& job = *static_cast<Job*>(arg);
  {
    Stack<int> s;
    for (int i = 0; i < kNodes; ++i) {
      s.push(i);
    }
    job.size_before_destruction = s.size();
  }  // ~Stack releases all kNodes nodes here, on the small stack
  job.destroyed = true;
  return nullptr;
}

TEST(StackDestruction, ReleasesThreeMillionNodesOnA128KiBThreadStack) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, kThreadStack), 0);

  Job job;
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attr, build_and_destroy, &job), 0);
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
  pthread_attr_destroy(&attr);

  EXPECT_EQ(job.size_before_destruction, kNodes);
  EXPECT_TRUE(job.destroyed);
}

}  // namespace
