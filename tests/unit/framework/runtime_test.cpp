// The blocking pool when the system refuses it a thread.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

#include "orvel/test_support/no_room_for_a_thread.h"
#include "ov/runtime.h"

namespace ov {
namespace {

using namespace std::chrono_literals;

TEST(BlockingPool, ARefusedThreadIsLoggedAndTheJobRunsWithTheNextOne) {
  auto first = std::make_shared<std::promise<void>>();
  auto second = std::make_shared<std::promise<void>>();
  {
    orvel::test_support::NoRoomForAThread cap;
    if (!cap.refuses()) GTEST_SKIP() << "a thread starts all the same";
    ::testing::internal::CaptureStderr();
    spawn_blocking([first] { first->set_value(); });
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "framework: a blocking-pool thread did not start: Resource temporarily unavailable (os error 11)\n");
  spawn_blocking([second] { second->set_value(); });
  EXPECT_EQ(first->get_future().wait_for(10s), std::future_status::ready) << "the waiting job runs too";
  EXPECT_EQ(second->get_future().wait_for(10s), std::future_status::ready);
}

}  // namespace
}  // namespace ov
