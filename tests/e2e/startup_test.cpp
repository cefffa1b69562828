// Start-up as a user sees it: the splash first, the hidden main window loading behind
// it, the ready report, then the main window shown and focused.
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "harness.h"

namespace {

using namespace std::chrono_literals;

std::vector<std::string> visible_windows(const std::string& title) {
  std::string out = e2e::run_capture({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"});
  std::vector<std::string> ids;
  std::istringstream in(out);
  for (std::string id; std::getline(in, id);)
    if (!id.empty()) ids.push_back(id);
  return ids;
}

TEST(Startup, SplashThenMainWindowWhenThePageIsReady) {
  e2e::App app;
  // While the splash is up, it is the only visible window, 640 x 400, centred and
  // undecorated; the main page loads hidden.
  std::vector<std::string> shown;
  for (int i = 0; i < 40 && shown.empty(); ++i) {
    shown = visible_windows("Terminal");
    if (shown.empty()) std::this_thread::sleep_for(25ms);
  }
  ASSERT_EQ(shown.size(), 1u) << "only the splash is visible at first";
  std::string geometry = e2e::run_capture({"xdotool", "getwindowgeometry", shown[0]});
  EXPECT_NE(geometry.find("Geometry: 640x400"), std::string::npos) << geometry;
  EXPECT_NE(geometry.find("Position: 640,340"), std::string::npos) << geometry;
  std::string hints = e2e::run_capture({"xprop", "-id", shown[0], "_MOTIF_WM_HINTS"});
  EXPECT_NE(hints.find("0x2, 0x0, 0x0"), std::string::npos) << "splash decorations off: " << hints;
  EXPECT_EQ(app.eval("return document.visibilityState;"), "hidden");

  // A page in the splash window can call nothing.
  EXPECT_EQ(app.eval("return await window.__OV_API__.invoke('orvel_app_ready').then(() => 'ok', (e) => e);", "splash"),
            "Command orvel_app_ready not allowed by ACL");

  auto line = app.wait_stderr("splash: closed after", 40s);
  ASSERT_TRUE(line) << app.stderr_text();
  std::smatch m;
  ASSERT_TRUE(std::regex_search(*line, m, std::regex(R"(splash: closed after (\d+) ms \(page ready\))"))) << *line;
  long ms = std::stol(m[1]);
  EXPECT_GE(ms, 1500);
  EXPECT_LT(ms, 2500) << "the hidden page reported ready late";

  ASSERT_TRUE(app.wait_true("return document.visibilityState === 'visible' && document.hasFocus();", 5s));
  EXPECT_EQ(e2e::run_capture({"xdotool", "getactivewindow", "getwindowname"}), "Terminal");
  EXPECT_TRUE(visible_windows("Terminal").size() == 1u) << "the splash has closed";
}

TEST(Startup, PersianTitle) {
  e2e::App app({.env = {{"LANG", "fa_IR.UTF-8"}}});
  ASSERT_TRUE(app.wait_stderr("splash: closed after", 40s));
  ASSERT_TRUE(app.wait_true("return document.hasFocus();", 5s));
  EXPECT_EQ(e2e::run_capture({"xdotool", "getactivewindow", "getwindowname"}), "\u067E\u0627\u06CC\u0627\u0646\u0647");
  EXPECT_EQ(app.eval("return window.__OV_BOOT_LANG;"), "fa");
}

TEST(Startup, OwnPageCommandsAndGuards) {
  e2e::App app;
  auto call = [&](const std::string& expr) {
    return app.eval("return await " + expr + ".then((v) => ({ok: v}), (e) => ({err: e}));");
  };
  EXPECT_EQ(call("window.__OV_API__.invoke('orvel_app_ready')"), (nlohmann::json{{"ok", nullptr}}));
  EXPECT_EQ(call("window.__OV_API__.invoke('orvel_gate_show')"), (nlohmann::json{{"ok", nullptr}}));
  EXPECT_EQ(call("window.__OV_API__.invoke('ulvo_devtools')"),
            (nlohmann::json{{"err", "Command ulvo_devtools not found"}}));
  EXPECT_EQ(call("window.__OV_API__.invoke('plugin:window|set_size', {})"),
            (nlohmann::json{{"err", "Command plugin:window|set_size not allowed by ACL"}}));
  EXPECT_EQ(call("window.__OV_API__.invoke('plugin:window|is_decorated')"), (nlohmann::json{{"ok", true}}));
  // The gate showed the main window before the splash closer ran.
  EXPECT_TRUE(app.wait_true("return document.visibilityState === 'visible';", 3s));
}

}  // namespace
