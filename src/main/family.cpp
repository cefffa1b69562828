#include "main/family.h"

#include <exception>
#include <memory>

#include "orvel/build_settings.h"
#include "ov/runtime.h"

namespace orvel {
namespace {

// Inside a handler: the failure text of the exception being handled.
std::string failure_of_thrown(const FailureText& failure_text) {
  try {
    throw;
  } catch (const std::exception& e) {
    return failure_text(e.what());
  } catch (...) {
    return failure_text(std::nullopt);
  }
}

// The call's responder while its job waits on the pool; rejects with `dropped` when the
// job is destroyed unrun (a no-op once answered).
struct PoolAnswer {
  ov::Responder responder;
  std::optional<std::string> dropped;
  ~PoolAnswer() {
    if (dropped) responder.reject(*dropped);
  }
};

}  // namespace

bool build_is(std::string_view panel_path) {
  return std::string_view(BUILTIN_START_URL).find(panel_path) != std::string_view::npos;
}

std::string panicked_text(std::string_view what, std::optional<std::string_view> message) {
  std::string text = std::string(what) + " panicked";
  if (message) text += " with message \"" + std::string(*message) + "\"";
  return text;
}

ov::Result<nlohmann::json> run_job(const Job& job, const FailureText& failure_text) {
  try {
    return job();
  } catch (...) {
    return ov::fail(failure_of_thrown(failure_text));
  }
}

void answer_from_blocking_pool(ov::Responder responder, Job job, FailureText failure_text,
                               std::optional<std::string> dropped) {
  auto answer = std::make_shared<PoolAnswer>(std::move(responder), std::move(dropped));
  ov::spawn_blocking([answer, job = std::move(job), failure_text = std::move(failure_text)] {
    try {
      answer->responder.reply(job());
    } catch (...) {
      answer->responder.reject(failure_of_thrown(failure_text));
    }
  });
}

}  // namespace orvel
