/*
 * Checks that next_session_id gives the number after the last one, goes from the largest 32-bit
 * value to 1 rather than 0, and steps over the ids its callback reports as in use.
 */
#include <gtest/gtest.h>

#include <set>

#include "terminal/pty_sessions.h"

namespace orvel::terminal {
namespace {

TEST(NextSessionId, CountsFromOneSkippingZeroAndIdsInUse) {
  struct Case {
    uint32_t last;
    std::set<uint32_t> taken;
    uint32_t expected;
  };
  // After UINT32_MAX with 1, 2 and 4 taken, the search passes 0, 1 and 2 and ends at 3.
  for (const Case& c : std::vector<Case>{
           {0, {}, 1},
           {1, {1}, 2},
           {7, {1, 2}, 8},
           {UINT32_MAX - 1, {}, UINT32_MAX},
           {UINT32_MAX, {}, 1},
           {UINT32_MAX, {1, 2, 4}, 3},
           {UINT32_MAX - 1, {UINT32_MAX, 1}, 2},
       }) {
    auto id = next_session_id(c.last, [&](uint32_t v) { return c.taken.contains(v); });
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(*id, c.expected) << "after " << c.last;
  }
}

}  // namespace
}  // namespace orvel::terminal
