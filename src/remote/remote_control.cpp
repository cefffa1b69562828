#include "remote/remote_control.h"

#include <string>

#include "orvel/base/process.h"
#include "remote/engine_info.h"
#include "remote/engine_search.h"
#include "remote/password_rules.h"

namespace orvel::remote {

using nlohmann::json;

namespace {

// "exit N", "signal N" or "timed out", for a program that did not succeed.
std::string how_it_ended(const base::WaitOutcome& outcome) {
  if (outcome.timed_out) return "timed out";
  const bool exited = outcome.status.kind == base::ExitStatus::Kind::Exited;
  return (exited ? "exit " : "signal ") + std::to_string(outcome.status.value);
}

ov::Result<json> null_unless_failed(const base::WaitOutcome& outcome, std::string_view what) {
  if (!outcome.timed_out && outcome.status.success()) return nullptr;
  return ov::fail(std::string(what) + " (" + how_it_ended(outcome) + ")");
}

}  // namespace

RemoteControl RemoteControl::for_this_program() { return RemoteControl(engine_candidates(running_executable())); }

ov::Result<json> RemoteControl::start() const {
  const base::Command command{.program = "systemctl", .args = {"--user", "start", std::string(kServiceUnit)}};
  OV_TRY(outcome, base::run_and_wait(command, base::Streams::Inherit, m_timeouts.service_start));
  return null_unless_failed(outcome, "remote desktop not started");
}

ov::Result<json> RemoteControl::set_password(std::string_view password) const {
  if (!password_acceptable(password)) return ov::fail(std::string(kBadPasswordError));
  const auto engine = find_engine(m_candidates);
  if (!engine) return ov::fail(std::string(kEngineNotInstalledError));
  // The engine takes the password as an argument: that is its interface.
  const base::Command command{.program = "pkexec", .args = {engine->string(), "--password", std::string(password)}};
  // No time-out: pkexec waits for the person to answer its prompt.
  OV_TRY(outcome, base::run_and_wait(command, base::Streams::Inherit));
  return null_unless_failed(outcome, "password not set");
}

ov::Result<json> RemoteControl::new_password() const {
  const auto engine = find_engine(m_candidates);
  if (!engine) return ov::fail(std::string(kEngineNotInstalledError));
  OV_TRY(text, run_engine_flag(*engine, kNewPasswordFlag, m_timeouts.engine));
  return json(std::move(text));
}

ov::Result<json> RemoteControl::info() const {
  const auto engine = find_engine(m_candidates);
  if (!engine) return not_installed_info();
  OV_TRY(text, run_engine_flag(*engine, kInfoFlag, m_timeouts.engine));
  return info_from_output(text);
}

}  // namespace orvel::remote
