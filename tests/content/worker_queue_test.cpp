/*
 * Fills the queue before the worker thread exists, so that what it accepts or refuses does not
 * depend on timing, then starts the thread and waits for the item queued last to signal.
 */
#include "content/worker_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace kv {
namespace {

std::promise<void>* g_done = nullptr;
int g_runs_a = 0, g_runs_b = 0;
void* g_last_arg = nullptr;

void WorkA(void* a, void*) {
  ++g_runs_a;
  g_last_arg = a;
}
void WorkB(void*, void*) {
  ++g_runs_b;
  g_done->set_value();
}
int g_filler_sum = 0;
// Each N makes a different function, so the fillers are not refused as duplicates of one another.
template <int N>
void Filler(void*, void*) {
  g_filler_sum += N;
}

TEST(WorkerQueue, DeduplicatesLimitsAndRunsInOrder) {
  ASSERT_FALSE(WorkerThreadRunning());
  std::promise<void> done;
  g_done = &done;
  int first = 1, second = 2;
  EXPECT_TRUE(QueueWork(WorkA, &first, nullptr));
  EXPECT_FALSE(QueueWork(WorkA, &second, nullptr));  // already pending
  EXPECT_FALSE(QueueWork(nullptr, nullptr, nullptr));
  // Eight distinct fillers fit, then the queue is full at ten.
  WorkCallback fillers[] = {Filler<1>, Filler<2>, Filler<3>, Filler<4>,
                            Filler<5>, Filler<6>, Filler<7>, Filler<8>};
  for (auto f : fillers) EXPECT_TRUE(QueueWork(f, nullptr, nullptr));
  EXPECT_TRUE(QueueWork(WorkB, nullptr, nullptr));
  EXPECT_EQ(PendingWork(), 10u);
  EXPECT_FALSE(QueueWork(Filler<9>, nullptr, nullptr));

  StartWorkerThread();
  // WorkB was queued last, so its signal means the earlier items have run and their globals can be
  // read. The fillers add up to 1+2+...+8 = 36.
  ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(g_runs_a, 1);
  EXPECT_EQ(g_runs_b, 1);
  EXPECT_EQ(g_last_arg, &first);
  EXPECT_EQ(g_filler_sum, 36);
  StopWorkerThread();
  EXPECT_FALSE(WorkerThreadRunning());
}

}  // namespace
}  // namespace kv
