// The window family: the calling window's operations, panel windows on the platform's
// host, and speech. It answers in every panel build.
#include <nlohmann/json.hpp>

#include "main/family.h"
#include "orvel/base/address.h"
#include "orvel/build_settings.h"
#include "ov/args.h"
#include "windows/app_window.h"
#include "windows/panel_window.h"
#include "windows/platform_address.h"
#include "windows/speech.h"
#include "windows/window_ctl.h"

namespace orvel {
namespace {

using nlohmann::json;
using windows::AddressRefusal;

// Runs on the main thread, so each operation acts at once and its own result is the
// reply: an operation on a window that closed meanwhile fails instead of reporting
// success, and two calls never interleave.
ov::Result<Action> orvel_window_ctl(ov::CommandCall& call) {
  OV_TRY(window, ov::args::window(call));
  OV_TRY(op_word, ov::args::text(call, "op"));
  OV_TRY(width, ov::args::opt_f64(call, "width"));
  OV_TRY(height, ov::args::opt_f64(call, "height"));
  return reply_now([window = std::move(window), op_word = std::move(op_word), width, height]() -> ov::Result<json> {
    auto op = windows::parse_window_op(op_word);
    if (!op) return ov::fail("orvel_window_ctl: unknown op");
    auto done = windows::run_window_op(window, *op, windows::held_size(windows::kWindowCtlSize, width, height));
    if (!done) return ov::fail(done.error());
    return json(nullptr);
  });
}

std::string open_window_refusal(AddressRefusal refusal) {
  switch (refusal) {
    case AddressRefusal::NoPanelAddress:
      return "orvel_open_window: no panel address";
    case AddressRefusal::BadAddress:
      return "orvel_open_window: bad address";
    case AddressRefusal::ForeignHost:
      break;
  }
  return "orvel_open_window: foreign host refused";
}

// On the main thread, so looking the label up and building its window are one step: two
// calls with one label open one window and bring it to the front once more.
ov::Result<Action> orvel_open_window(ov::CommandCall& call) {
  ov::AppHandle app = call.app();
  OV_TRY(url, ov::args::text(call, "url"));
  OV_TRY(width, ov::args::opt_f64(call, "width"));
  OV_TRY(height, ov::args::opt_f64(call, "height"));
  OV_TRY(label, ov::args::opt_text(call, "label"));
  OV_TRY(title, ov::args::opt_text(call, "title"));
  return reply_now([=]() -> ov::Result<json> {
    auto page = windows::platform_address(BUILTIN_START_URL, url);
    if (!page) return ov::fail(open_window_refusal(page.error()));
    const std::string wanted = windows::panel_label(label);
    if (auto existing = app.window(wanted)) {
      ov::ignore(existing->show(), "the window is there: the page is answered");
      ov::ignore(existing->set_focus(), "focus is only asked for");
      return json(nullptr);
    }
    // The page scripts hold a panel window to the build's own start address.
    const std::string start = base::parse_address(BUILTIN_START_URL)->text();
    OV_TRY(built, app.build_window(windows::panel_window_spec({*page, wanted, width, height, title}, start)));
    ov::ignore(built.set_focus(), "focus is only asked for");
    return json(nullptr);
  });
}

ov::Result<Action> orvel_open_app_window(ov::CommandCall& call) {
  OV_TRY(url, ov::args::text(call, "url"));
  return reply_now([url = std::move(url)]() -> ov::Result<json> {
    OV_TRY_STATUS(windows::open_app_window(url));
    return json(nullptr);
  });
}

// The first answer is kept for the life of the process; only the main thread asks.
ov::Result<Action> tts_available(ov::CommandCall&) {
  return reply_now([]() -> ov::Result<json> {
    static const bool available = windows::speech_available();
    return json(available);
  });
}

// Speaking and stopping run on the family's own worker, one call after another in the
// page's order, so a cancel that waits for the speech server never holds up a window.
ov::Result<Action> tts_speak(ov::CommandCall& call) {
  OV_TRY(text, ov::args::text(call, "text"));
  OV_TRY(lang, ov::args::opt_text(call, "lang"));
  OV_TRY(rate, ov::args::opt_f32(call, "rate"));
  return reply_now([text = std::move(text), lang = std::move(lang), rate]() -> ov::Result<json> {
    OV_TRY_STATUS(windows::speak(text, lang, rate));
    return json(nullptr);
  });
}

ov::Result<Action> tts_stop(ov::CommandCall&) {
  return reply_now([]() -> ov::Result<json> {
    windows::stop_speaking();
    return json(nullptr);
  });
}

const CommandRow kWindowRows[] = {
    {"orvel_window_ctl", Runs::Main, Check::None, orvel_window_ctl},
    {"orvel_open_window", Runs::Main, Check::None, orvel_open_window},
    {"orvel_open_app_window", Runs::Main, Check::None, orvel_open_app_window},
    {"tts_available", Runs::Main, Check::None, tts_available},
    {"tts_speak", Runs::Ordered, Check::None, tts_speak},
    {"tts_stop", Runs::Ordered, Check::None, tts_stop},
};

}  // namespace

const Family& windows_family() {
  static const Family family{
      .name = "windows", .panel = {}, .own_page_error = {}, .rows = kWindowRows, .setup = nullptr};
  return family;
}

}  // namespace orvel
