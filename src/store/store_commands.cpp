// The download and installer family: the store's downloads, installs and installed
// programs, and the shell's own update. It answers in every build. Each row decodes its
// arguments in table order; the optional `path` (the begin's answer) comes last and ties
// a call to the download it belongs to.
#include <atomic>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "main/family.h"
#include "ov/args.h"
#include "store/downloads.h"
#include "store/installed_apps.h"
#include "store/slots.h"
#include "store/store_install.h"
#include "store/update_install.h"

namespace orvel {
namespace {

using nlohmann::json;

constexpr std::string_view kUpdateProgress = "orvel://update-progress";
constexpr std::string_view kEvents[] = {kUpdateProgress};

// The runtime's text for a job that fails abnormally, numbered in the order the jobs were
// handed to the pool: "task N panicked", with the failure's message when it has one.
FailureText panicked_job() {
  static std::atomic<uint64_t> jobs{0};
  const uint64_t number = ++jobs;
  return [number](std::optional<std::string_view> message) {
    return panicked_text("task " + std::to_string(number), message);
  };
}

template <class Slot>
ov::Result<Action> begin_row(ov::CommandCall& call) {
  OV_TRY(slot, ov::args::state<Slot>(call, "slot"));
  OV_TRY(filename, ov::args::text(call, "filename"));
  OV_TRY(total, ov::args::opt_u64(call, "total"));
  return reply_now([=]() -> ov::Result<json> {
    OV_TRY(path, store::begin_download(*slot, filename, total));
    return json(path);
  });
}

ov::Result<Action> tarnik_chunk(ov::CommandCall& call) {
  OV_TRY(slot, ov::args::state<StoreDownloadSlot>(call, "slot"));
  OV_TRY(data, ov::args::text(call, "data"));
  OV_TRY(path, ov::args::opt_text(call, "path"));
  return reply_now([slot, data = std::move(data), path = std::move(path)]() -> ov::Result<json> {
    OV_TRY(count, store::append_chunk(*slot, data, path));
    return json(count.received);
  });
}

ov::Result<Action> tarnik_cancel(ov::CommandCall& call) {
  OV_TRY(slot, ov::args::state<StoreDownloadSlot>(call, "slot"));
  OV_TRY(path, ov::args::opt_text(call, "path"));
  return reply_now([=]() -> ov::Result<json> {
    OV_TRY_STATUS(store::cancel_download(*slot, path));
    return nullptr;
  });
}

ov::Result<Action> tarnik_install(ov::CommandCall& call) {
  OV_TRY(slot, ov::args::state<StoreDownloadSlot>(call, "slot"));
  OV_TRY(kind, ov::args::opt_text(call, "kind"));
  OV_TRY(path, ov::args::opt_text(call, "path"));
  return reply_later([=](ov::Responder responder) {
    auto taken = store::take_store_download(*slot, path);
    if (!taken) return responder.reject(taken.error());
    auto download = std::make_shared<store::TakenDownload>(std::move(*taken));
    answer_from_blocking_pool(
        std::move(responder),
        [download, kind = kind.value_or("")]() -> ov::Result<json> {
          OV_TRY(outcome, store::install_package(*download, kind));
          return store::outcome_json(outcome);
        },
        panicked_job());
  });
}

ov::Result<Action> tarnik_installed(ov::CommandCall&) {
  return reply_later([](ov::Responder responder) {
    answer_from_blocking_pool(
        std::move(responder),
        []() -> ov::Result<json> {
          json apps = json::array();
          for (const store::InstalledApp& app : store::list_installed()) apps.push_back(store::installed_app_json(app));
          return apps;
        },
        panicked_job());
  });
}

ov::Result<Action> tarnik_launch(ov::CommandCall& call) {
  OV_TRY(path, ov::args::text(call, "path"));
  return reply_now([path = std::move(path)]() -> ov::Result<json> {
    OV_TRY_STATUS(store::launch_program(path));
    return nullptr;
  });
}

ov::Result<Action> update_chunk(ov::CommandCall& call) {
  ov::AppHandle app = call.app();
  OV_TRY(slot, ov::args::state<UpdateDownloadSlot>(call, "slot"));
  OV_TRY(data, ov::args::text(call, "data"));
  OV_TRY(path, ov::args::opt_text(call, "path"));
  return reply_now([app, slot, data = std::move(data), path = std::move(path)]() -> ov::Result<json> {
    OV_TRY(count, store::append_chunk(*slot, data, path));
    // The slot's lock is released by now; the event may fail to reach a page unnoticed.
    app.emit_ordered(kUpdateProgress,
                     nlohmann::ordered_json{{"received", count.received},
                                            {"total", count.expected},
                                            {"percent", store::progress_percent(count.received, count.expected)}});
    return json(count.received);
  });
}

ov::Result<Action> update_install(ov::CommandCall& call) {
  ov::AppHandle app = call.app();
  OV_TRY(slot, ov::args::state<UpdateDownloadSlot>(call, "slot"));
  OV_TRY(path, ov::args::opt_text(call, "path"));
  return reply_now([=]() -> ov::Result<json> {
    OV_TRY(started, store::install_update(slot, path, [app] { app.exit(0); }));
    return json(started);
  });
}

constexpr CommandRow kRows[] = {
    {"orvel_tarnik_begin", Runs::Main, Check::None, begin_row<StoreDownloadSlot>},
    {"orvel_tarnik_chunk", Runs::Main, Check::None, tarnik_chunk},
    {"orvel_tarnik_cancel", Runs::Main, Check::None, tarnik_cancel},
    {"orvel_tarnik_install", Runs::Task, Check::None, tarnik_install},
    {"orvel_tarnik_installed", Runs::Task, Check::None, tarnik_installed},
    {"orvel_tarnik_launch", Runs::Main, Check::None, tarnik_launch},
    {"orvel_update_begin", Runs::Main, Check::None, begin_row<UpdateDownloadSlot>},
    {"orvel_update_chunk", Runs::Main, Check::None, update_chunk},
    {"orvel_update_install", Runs::Main, Check::None, update_install},
};

// Both slots exist in every build, the update's first.
void register_slots(const ov::AppHandle& app) {
  app.manage(std::make_shared<UpdateDownloadSlot>());
  app.manage(std::make_shared<StoreDownloadSlot>());
}

}  // namespace

const Family& store_family() {
  static const Family family{
      .name = "store", .panel = {}, .own_page_error = {}, .rows = kRows, .setup = register_slots, .events = kEvents};
  return family;
}

}  // namespace orvel
