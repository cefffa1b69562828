// The remote-desktop family: the panel's control of the remote-desktop engine. Every row
// waits for a program (the engine, systemctl, or pkexec and the person at its prompt), so
// each runs on the blocking pool and the task workers stay free for the other families.
#include <nlohmann/json.hpp>

#include "main/family.h"
#include "ov/args.h"
#include "remote/remote_control.h"

namespace orvel {
namespace {

using nlohmann::json;

const remote::RemoteControl& control() {
  static const auto* control = new remote::RemoteControl(remote::RemoteControl::for_this_program());
  return *control;
}

ov::Result<Action> rd_info(ov::CommandCall&) {
  return reply_now([] { return control().info(); });
}

ov::Result<Action> rd_start(ov::CommandCall&) {
  return reply_now([] { return control().start(); });
}

ov::Result<Action> rd_new_password(ov::CommandCall&) {
  return reply_now([] { return control().new_password(); });
}

ov::Result<Action> rd_set_password(ov::CommandCall& call) {
  OV_TRY(password, ov::args::text(call, "password"));
  return reply_now([password = std::move(password)] { return control().set_password(password); });
}

constexpr CommandRow kRows[] = {
    {"orvel_rd_info", Runs::Blocking, Check::GuardFirst, rd_info},
    {"orvel_rd_start", Runs::Blocking, Check::GuardFirst, rd_start},
    {"orvel_rd_new_password", Runs::Blocking, Check::GuardFirst, rd_new_password},
    {"orvel_rd_set_password", Runs::Blocking, Check::GuardAfter, rd_set_password},
};

}  // namespace

const Family& remote_family() {
  static const Family family{
      .name = "remote",
      .panel = {"app/remote-desktop", "not the remote-desktop app"},
      .own_page_error = {},
      .rows = kRows,
      .setup = nullptr,
  };
  return family;
}

}  // namespace orvel
