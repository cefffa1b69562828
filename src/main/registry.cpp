#include "main/registry.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "main/own_page.h"
#include "orvel/base/work_queue.h"
#include "ov/runtime.h"

// Each family defines `const Family& <name>_family();` in its own folder and is listed
// here once.
#define ORVEL_FAMILIES(X) \
  X(store)                \
  X(ready)                \
  X(gate)                 \
  X(terminal)             \
  X(signin)               \
  X(files)                \
  X(sysmon)               \
  X(remote)               \
  X(windows)

namespace orvel {

#define ORVEL_DECLARE_FAMILY(name) const Family& name##_family();
ORVEL_FAMILIES(ORVEL_DECLARE_FAMILY)
#undef ORVEL_DECLARE_FAMILY

namespace {

struct Entry {
  const Family* family;
  const CommandRow* row;
};

const std::unordered_map<std::string_view, Entry>& table() {
  static const auto* rows = [] {
    auto* map = new std::unordered_map<std::string_view, Entry>();
    for (const Family* family : families())
      for (const CommandRow& row : family->rows) map->emplace(row.name, Entry{family, &row});
    return map;
  }();
  return *rows;
}

// One worker thread per family and kind of ordered rows, started at the first such call
// and kept for the life of the process.
base::WorkQueue& ordered_worker(const Family* family, Runs runs) {
  static std::mutex mutex;
  static auto* workers = new std::map<std::pair<const Family*, Runs>, std::unique_ptr<base::WorkQueue>>();
  std::lock_guard lock(mutex);
  auto& worker = (*workers)[{family, runs}];
  if (!worker) worker = std::make_unique<base::WorkQueue>(1);
  return *worker;
}

ov::Status panel_check(const Family& family) {
  if (family.panel.path.empty() || build_is(family.panel.path)) return {};
  return ov::fail(std::string(family.panel.error));
}

// Decoding, the row's check and the body, in that order; the first failure is the reply.
void run_checks_and_body(const Family& family, const CommandRow& row, ov::CommandCall& call) {
  const Check check = row.check;
  if (check == Check::GuardFirst)
    if (auto guard = panel_check(family); !guard) return call.reject(guard.error());
  auto action = row.body(call);
  if (!action) return call.reject(action.error());
  if (check == Check::GuardAfter)
    if (auto guard = panel_check(family); !guard) return call.reject(guard.error());
  if (check == Check::OwnPageAfter && !is_own_page(call)) return call.reject(family.own_page_error);
  action->run(call.responder());
}

}  // namespace

void run_command_row(const Family& family, const CommandRow& row, ov::CommandCall& call) {
  auto ran = run_job(
      [&]() -> ov::Result<nlohmann::json> {
        run_checks_and_body(family, row, call);
        return nullptr;
      },
      [&row](std::optional<std::string_view> message) {
        return panicked_text("command " + std::string(row.name), message);
      });
  // A body that handed the responder on and then threw has been answered by its drop.
  if (!ran && !call.responder().answered()) call.reject(ran.error());
}

std::span<const Family* const> families() {
#define ORVEL_LIST_FAMILY(name) &name##_family(),
  static const Family* const list[] = {ORVEL_FAMILIES(ORVEL_LIST_FAMILY)};
#undef ORVEL_LIST_FAMILY
  return list;
}

bool invoke_handler(ov::CommandCall& call) {
  auto it = table().find(call.name());
  if (it == table().end()) return false;
  const Entry entry = it->second;
  if (entry.row->runs == Runs::Main) {
    run_command_row(*entry.family, *entry.row, call);
    return true;
  }
  auto owned = std::make_shared<ov::CommandCall>(std::move(call));
  auto work = [entry, owned] { run_command_row(*entry.family, *entry.row, *owned); };
  switch (entry.row->runs) {
    case Runs::Task:
      ov::spawn_task(std::move(work));
      break;
    case Runs::Blocking:
      ov::spawn_blocking(std::move(work));
      break;
    case Runs::Ordered:
    case Runs::OrderedPrograms:
      ordered_worker(entry.family, entry.row->runs).push(std::move(work));
      break;
    case Runs::Main:  // ran above
      break;
  }
  return true;
}

std::vector<std::string> shell_events() {
  std::vector<std::string> names;
  for (const Family* family : families())
    for (std::string_view name : family->events) names.emplace_back(name);
  return names;
}

void setup_families(const ov::AppHandle& app) {
  for (const Family* family : families())
    if (family->setup && panel_check(*family)) family->setup(app);
}

}  // namespace orvel
