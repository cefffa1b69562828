// The output budget follows the receiver's pace, with simulated time: the receiver takes
// events of a given size in at a given rate, and its idle time does not count.
#include "terminal/output_pace.h"

#include <gtest/gtest.h>

namespace {

using orvel::terminal::kBacklogCeiling;
using orvel::terminal::kBacklogFloor;
using orvel::terminal::kBacklogStart;
using orvel::terminal::kBacklogTime;
using orvel::terminal::OutputPace;
using Clock = OutputPace::Clock;
using namespace std::chrono_literals;

// A receiver kept busy: `events` events of `bytes` each, three in hand at any time, each
// taken in after `per_event`. Returns the time after the last.
Clock::time_point feed(OutputPace& pace, Clock::time_point t, int events, size_t bytes, Clock::duration per_event) {
  size_t backlog = 0;
  for (int i = 0; i < 3; ++i) {
    pace.emitted(backlog, t);
    backlog += bytes;
  }
  for (int i = 0; i < events; ++i) {
    t += per_event;
    backlog -= bytes;
    pace.delivered(bytes, backlog, t);
    pace.emitted(backlog, t);
    backlog += bytes;
  }
  for (; backlog > 0; backlog -= bytes) {
    t += per_event;
    pace.delivered(bytes, backlog - bytes, t);
  }
  return t;
}

size_t budget_for(double bytes_per_second) {
  return static_cast<size_t>(bytes_per_second * std::chrono::duration<double>(kBacklogTime).count());
}

TEST(OutputPace, TheBudgetIsWhatTheReceiverTakesInWithinItsTime) {
  struct Case {
    const char* what;
    size_t bytes;
    std::chrono::microseconds per_event;
    size_t low, high;  // where the budget must lie
  };
  const Case cases[] = {
      // One-character lines: a widget takes about 4 MB/s of them.
      {"slow lines", 64 * 1024, 16384us, budget_for(4e6) * 9 / 10, budget_for(4e6) * 11 / 10},
      // A listing: about 36 MB/s.
      {"long lines", 64 * 1024, 1820us, budget_for(36e6) * 9 / 10, budget_for(36e6) * 11 / 10},
      {"faster than any ceiling", 64 * 1024, 100us, kBacklogCeiling, kBacklogCeiling},
      {"a crawl", 4 * 1024, 50000us, kBacklogFloor, kBacklogFloor},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    OutputPace pace;
    EXPECT_EQ(pace.budget(), kBacklogStart) << "before any pace is known";
    feed(pace, Clock::now(), 400, c.bytes, c.per_event);
    EXPECT_GE(pace.budget(), c.low);
    EXPECT_LE(pace.budget(), c.high);
  }
}

TEST(OutputPace, IdleTimeIsNotThePace) {
  OutputPace pace;
  auto t = feed(pace, Clock::now(), 40, 64 * 1024, 1820us);
  const size_t busy = pace.budget();
  // Short bursts with long pauses between them, taken in at the same speed.
  for (int i = 0; i < 20; ++i) {
    t += 1s;
    t = feed(pace, t, 2, 64 * 1024, 1820us);
  }
  EXPECT_GE(pace.budget(), busy * 9 / 10);
}

TEST(OutputPace, ANewKindOfTextShowsWithinAFewSamples) {
  OutputPace pace;
  auto t = feed(pace, Clock::now(), 100, 64 * 1024, 1820us);
  ASSERT_GT(pace.budget(), budget_for(30e6));
  // Then `yes`: the same events take nine times as long; within a tenth of a second of
  // it the budget is down to near its new pace.
  feed(pace, t, 7, 64 * 1024, 16384us);
  EXPECT_LE(pace.budget(), budget_for(4e6) * 3 / 2);
}

}  // namespace
