// The lock that breaks for good when a holder fails, and the work queue's order,
// parallelism and refused threads, on real threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <vector>

#include "orvel/base/breakable_lock.h"
#include "orvel/base/work_queue.h"
#include "orvel/test_support/no_room_for_a_thread.h"

namespace orvel::base {
namespace {

using namespace std::chrono_literals;

TEST(BreakableLock, BrokenForGoodWhenAHolderFails) {
  BreakableLock<int> lock(1);
  {
    auto held = lock.lock();
    ASSERT_TRUE(held);
    **held = 2;
  }
  EXPECT_THROW(
      {
        auto held = lock.lock();
        **held = 3;
        throw std::runtime_error("holder failed");
      },
      std::runtime_error);
  EXPECT_FALSE(lock.lock());
  EXPECT_FALSE(lock.lock());
  EXPECT_TRUE(lock.broken());
}

TEST(BreakableLock, AMovedAccessHoldsTheLockOnce) {
  BreakableLock<int> lock(0);
  {
    auto held = lock.lock();
    ASSERT_TRUE(held);
    auto moved = std::move(*held);
    *moved = 5;
  }
  auto again = lock.lock();
  ASSERT_TRUE(again);
  EXPECT_EQ(**again, 5);
}

// Never destroyed: a queue's threads live as long as the process, as in the product.
TEST(WorkQueue, OneThreadRunsJobsInOrderOneAtATime) {
  static auto& queue = *new WorkQueue(1);
  static std::vector<int> order;
  static std::atomic<int> running{0}, most{0};
  std::promise<void> done;
  for (int i = 0; i < 50; ++i) {
    queue.push([i] {
      int now = ++running;
      most = std::max(most.load(), now);
      order.push_back(i);
      --running;
    });
  }
  queue.push([&done] { done.set_value(); });
  ASSERT_EQ(done.get_future().wait_for(10s), std::future_status::ready);
  std::vector<int> want(50);
  for (int i = 0; i < 50; ++i) want[i] = i;
  EXPECT_EQ(order, want);
  EXPECT_EQ(most.load(), 1);
}

TEST(WorkQueue, SeveralThreadsServeWaitingJobsSideBySide) {
  static auto& queue = *new WorkQueue(3);
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  std::atomic<int> started{0};
  std::vector<std::future<void>> finished;
  for (int i = 0; i < 3; ++i) {
    auto job = std::make_shared<std::promise<void>>();
    finished.push_back(job->get_future());
    queue.push([gate, job, &started] {
      ++started;
      gate.wait();
      job->set_value();
    });
  }
  for (int i = 0; i < 1000 && started.load() < 3; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(started.load(), 3) << "three blocked jobs run at once on three threads";
  release.set_value();
  for (auto& f : finished) EXPECT_EQ(f.wait_for(10s), std::future_status::ready);
}

TEST(WorkQueue, AThreadTheSystemRefusesIsLoggedAndTriedAgainWithTheNextJob) {
  static auto& queue = *new WorkQueue(1);
  std::promise<void> first, second;
  {
    orvel::test_support::NoRoomForAThread cap;
    if (!cap.refuses()) GTEST_SKIP() << "a thread starts all the same";
    ::testing::internal::CaptureStderr();
    queue.push([&first] { first.set_value(); });
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "base: a worker thread did not start: Resource temporarily unavailable (os error 11)\n");
  queue.push([&second] { second.set_value(); });
  EXPECT_EQ(first.get_future().wait_for(10s), std::future_status::ready) << "the waiting job runs too";
  EXPECT_EQ(second.get_future().wait_for(10s), std::future_status::ready);
}

}  // namespace
}  // namespace orvel::base
