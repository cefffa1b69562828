// The reply handle on its own: every call it holds is answered exactly once, also when it
// is dropped, moved from or replaced unanswered.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ov/command.h"

namespace {

struct Answer {
  bool ok;
  std::string json;
  bool operator==(const Answer&) const = default;
};

ov::Responder recording(std::vector<Answer>& answers) {
  return ov::Responder([&answers](bool ok, std::string json) { answers.push_back({ok, std::move(json)}); });
}

const Answer kDropped{false, "\"the command was dropped without a reply\""};

TEST(Responder, DroppedUnansweredRejectsOnce) {
  std::vector<Answer> answers;
  { ov::Responder dropped = recording(answers); }
  EXPECT_EQ(answers, std::vector<Answer>{kDropped});
}

TEST(Responder, OnlyTheFirstAnswerCounts) {
  std::vector<Answer> answers;
  {
    ov::Responder r = recording(answers);
    r.resolve({{"n", 1}});
    r.reject("late");
    r.reply(ov::Result<nlohmann::json>(2));
    EXPECT_TRUE(r.answered());
  }
  EXPECT_EQ(answers, (std::vector<Answer>{{true, "{\"n\":1}"}}));
}

TEST(Responder, MovingHandsOnTheCallAndReplacingRejectsTheOldOne) {
  std::vector<Answer> first, second;
  ov::Responder a = recording(first);
  ov::Responder b = std::move(a);
  EXPECT_TRUE(a.answered());  // the moved-from handle holds nothing
  a.resolve(1);
  EXPECT_TRUE(first.empty());
  b = recording(second);  // b's call was still open: it is rejected, not lost
  EXPECT_EQ(first, std::vector<Answer>{kDropped});
  b.reject("no");
  EXPECT_EQ(second, (std::vector<Answer>{{false, "\"no\""}}));
}

}  // namespace
