// The system-monitor family: the computer's processors, memory, disks, networks,
// processes, services, start-up entries, windows and graphics adapters for the
// system-monitor build's page. Each row decodes its arguments in table order; the
// registry runs the system-monitor guard. Rows that read /proc and /sys run on the
// family's own worker, and rows that wait for outside programs on a second one, each
// group one call after another in page order: the window never waits for either, and a
// program that hangs never holds the rows that read the system.
#include <unistd.h>

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "main/family.h"
#include "orvel/base/env.h"
#include "ov/args.h"
#include "sysmon/app_windows.h"
#include "sysmon/gpu_sampler.h"
#include "sysmon/process_kill.h"
#include "sysmon/process_priority.h"
#include "sysmon/process_rows.h"
#include "sysmon/run_command.h"
#include "sysmon/services.h"
#include "sysmon/snapshot.h"
#include "sysmon/startup_entries.h"
#include "sysmon/system_model.h"
#include "sysmon/user_list.h"

namespace orvel {
namespace {

using nlohmann::json;
using sysmon::SystemModel;

constexpr std::string_view kBusy = "busy";

uint32_t own_pid() { return static_cast<uint32_t>(::getpid()); }

// A failure inside a body is answered with its message instead of ending the process; a
// model lock held at that moment is marked broken by its unwinding. Anything thrown that
// is no std::exception is not caught here.
std::string thrown_message(std::optional<std::string_view> message) {
  if (!message) throw;
  return std::string(*message);
}

template <class F>
Action answer(F fn) {
  return reply_now([job = Job(std::move(fn))] { return run_job(job, thrown_message); });
}

ov::Result<Action> sysmon_snapshot(ov::CommandCall& call) {
  OV_TRY(state, ov::args::state<SystemMonitorState>(call, "state"));
  return answer([state]() -> ov::Result<json> {
    auto model = state->model().lock();
    if (!model) return ov::fail(std::string(kBusy));
    return sysmon::take_snapshot(**model, SystemModel::Clock::now());
  });
}

ov::Result<Action> sysmon_processes(ov::CommandCall& call) {
  OV_TRY(state, ov::args::state<SystemMonitorState>(call, "state"));
  return answer([state]() -> ov::Result<json> {
    auto model = state->model().lock();
    if (!model) return ov::fail(std::string(kBusy));
    SystemModel& m = **model;
    m.processes.refresh(m.root);
    auto passwd = sysmon::read_small(m.root.path("/etc/passwd"), 16 << 20);
    auto users = sysmon::parse_passwd(passwd.value_or(""));
    return json{{"processes", sysmon::process_rows(m.processes, users)}, {"self", own_pid()}};
  });
}

ov::Result<Action> sysmon_kill(ov::CommandCall& call) {
  OV_TRY(state, ov::args::state<SystemMonitorState>(call, "state"));
  OV_TRY(pid, ov::args::u32(call, "pid"));
  OV_TRY(tree, ov::args::opt_bool(call, "tree"));
  return answer([state, pid, tree = tree.value_or(false)]() -> ov::Result<json> {
    const uint32_t self = own_pid();
    auto model = state->model().lock();
    if (!model) return ov::fail(std::string(kBusy));
    SystemModel& m = **model;
    const sysmon::SystemRoot& root = m.root;
    OV_TRY(outcome, sysmon::refresh_and_end(root, m.processes, pid, tree, self, [&root](const sysmon::ProcessEntry& e) {
             return sysmon::signal_entry(root, e);
           }));
    return json{{"asked", outcome.asked}, {"ended", outcome.ended}};
  });
}

ov::Result<Action> sysmon_priority(ov::CommandCall& call) {
  OV_TRY(pid, ov::args::u32(call, "pid"));
  OV_TRY(level, ov::args::text(call, "level"));
  return answer([pid, level = std::move(level)]() -> ov::Result<json> {
    if (auto set = sysmon::set_priority(pid, level, own_pid()); !set) return ov::fail(set.error());
    return nullptr;
  });
}

ov::Result<Action> sysmon_services(ov::CommandCall&) {
  return answer([]() -> ov::Result<json> { return json{{"services", sysmon::list_services()}}; });
}

ov::Result<Action> sysmon_startup(ov::CommandCall&) {
  return answer([]() -> ov::Result<json> {
    return json{{"startup", sysmon::list_startup_entries(base::env_text("HOME").value_or(""), sysmon::SystemRoot())}};
  });
}

ov::Result<Action> sysmon_app_windows(ov::CommandCall&) {
  return answer([]() -> ov::Result<json> { return json{{"pids", sysmon::application_window_owners()}}; });
}

ov::Result<Action> sysmon_run(ov::CommandCall& call) {
  OV_TRY(cmd, ov::args::text(call, "cmd"));
  return answer([cmd = std::move(cmd)]() -> ov::Result<json> {
    if (auto started = sysmon::run_command_line(cmd); !started) return ov::fail(started.error());
    return nullptr;
  });
}

ov::Result<Action> sysmon_gpus(ov::CommandCall& call) {
  // The sample comes from the graphics cache; the state is asked for all the same, so the
  // builds without the model answer its error.
  if (auto state = ov::args::state<SystemMonitorState>(call, "state"); !state) return ov::fail(state.error());
  return answer([]() -> ov::Result<json> {
    auto& sampler = sysmon::GpuSampler::shared();
    sampler.start_once();
    return sampler.latest();
  });
}

constexpr CommandRow kRows[] = {
    {"sysmon_snapshot", Runs::Ordered, Check::GuardAfter, sysmon_snapshot},
    {"sysmon_processes", Runs::Ordered, Check::GuardAfter, sysmon_processes},
    {"sysmon_kill", Runs::Ordered, Check::GuardAfter, sysmon_kill},
    {"sysmon_priority", Runs::Ordered, Check::GuardAfter, sysmon_priority},
    {"sysmon_services", Runs::OrderedPrograms, Check::GuardFirst, sysmon_services},
    {"sysmon_startup", Runs::OrderedPrograms, Check::GuardFirst, sysmon_startup},
    {"sysmon_app_windows", Runs::OrderedPrograms, Check::GuardFirst, sysmon_app_windows},
    {"sysmon_run", Runs::OrderedPrograms, Check::GuardAfter, sysmon_run},
    // A copy of the latest graphics sample: nothing to wait for.
    {"sysmon_gpus", Runs::Main, Check::GuardAfter, sysmon_gpus},
};

// The system model, read in full once at start, and the graphics sampler.
void register_system_model(const ov::AppHandle& app) {
  app.manage(std::make_shared<SystemMonitorState>(sysmon::make_system_model(sysmon::SystemRoot())));
  sysmon::GpuSampler::shared().start_once();
}

}  // namespace

const Family& sysmon_family() {
  static const Family family{
      .name = "sysmon",
      .panel = {"app/system-monitor", "system monitor commands are only available in the System Monitor app"},
      .own_page_error = {},
      .rows = kRows,
      .setup = register_system_model,
  };
  return family;
}

}  // namespace orvel
