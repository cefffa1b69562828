// Jobs that answer calls: what a throw out of a job is answered with, inline and from the
// blocking pool.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <string>

#include "main/family.h"

namespace orvel {
namespace {

using nlohmann::json;

// The failure text names what was thrown, so a test sees which branch made it.
std::string named(std::optional<std::string_view> message) {
  return message ? "threw: " + std::string(*message) : std::string("threw something else");
}

TEST(RunJob, AThrowBecomesTheFailureText) {
  EXPECT_EQ(run_job([]() -> ov::Result<json> { return json(7); }, named), json(7));
  EXPECT_EQ(run_job([]() -> ov::Result<json> { return ov::fail("no"); }, named).error(), "no");
  EXPECT_EQ(run_job([]() -> ov::Result<json> { throw std::runtime_error("boom"); }, named).error(), "threw: boom");
  EXPECT_EQ(run_job([]() -> ov::Result<json> { throw 7; }, named).error(), "threw something else");
  // A failure text may leave a throw uncaught by throwing it on.
  auto rethrow = [](std::optional<std::string_view> message) -> std::string {
    if (!message) throw;
    return std::string(*message);
  };
  EXPECT_THROW(run_job([]() -> ov::Result<json> { throw 7; }, rethrow), int);
}

struct Answer {
  bool ok;
  std::string json_text;
};

// What `job` answers from the blocking pool. The text for a job dropped unrun is given
// too: it must not replace the job's own answer.
Answer pool_answer(Job job) {
  auto answered = std::make_shared<std::promise<Answer>>();
  std::future<Answer> answer = answered->get_future();
  answer_from_blocking_pool(ov::Responder([answered](bool ok, std::string text) {
                              answered->set_value({ok, std::move(text)});
                            }),
                            std::move(job), named, "dropped");
  if (answer.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return {false, "no answer"};
  return answer.get();
}

TEST(AnswerFromBlockingPool, RepliesOrAnswersTheFailureText) {
  struct Case {
    const char* name;
    Job job;
    bool ok;
    std::string json_text;
  };
  const Case cases[] = {
      {"value", []() -> ov::Result<json> { return json("ok"); }, true, R"("ok")"},
      {"failure", []() -> ov::Result<json> { return ov::fail("busy"); }, false, R"("busy")"},
      {"std_exception", []() -> ov::Result<json> { throw std::length_error("too long"); }, false,
       R"("threw: too long")"},
      {"other_throw", []() -> ov::Result<json> { throw 1.5; }, false, R"("threw something else")"},
  };
  for (const Case& c : cases) {
    const Answer answer = pool_answer(c.job);
    EXPECT_EQ(answer.ok, c.ok) << c.name;
    EXPECT_EQ(answer.json_text, c.json_text) << c.name;
  }
}

}  // namespace
}  // namespace orvel
