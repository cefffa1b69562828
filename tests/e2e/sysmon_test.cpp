// The system monitor in its own panel build: the real application on a private display,
// each command called from the page as the panel calls it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "harness.h"
#include "orvel/test_support/fake_programs.h"

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

json call(e2e::App& app, const std::string& command, const json& args = json::object()) {
  return app.eval("return await window.__OV_API__.invoke(" + json(command).dump() + ", " + args.dump() +
                  ").then((v) => ({ok: v}), (e) => ({err: e}));");
}

TEST(SystemMonitor, SnapshotAndProcesses) {
  e2e::App app;
  json first = call(app, "sysmon_snapshot");
  ASSERT_TRUE(first.contains("ok")) << first.dump();
  const json& s = first["ok"];
  EXPECT_GT(s["cpu"]["logical"].get<int>(), 0);
  EXPECT_EQ(s["cpu"]["cores"].size(), s["cpu"]["logical"].get<size_t>());
  EXPECT_GT(s["memory"]["total"].get<uint64_t>(), 0u);
  EXPECT_EQ(s["load"].size(), 3u);
  EXPECT_TRUE(s["os"]["kernel"].is_string());
  EXPECT_GT(s["processes"].get<int>(), 0);
  bool loopback = false;
  for (const auto& n : s["networks"]) loopback = loopback || (n["name"] == "lo" && n["virtual"] == true);
  EXPECT_TRUE(loopback) << s["networks"].dump();

  json listed = call(app, "sysmon_processes");
  ASSERT_TRUE(listed.contains("ok")) << listed.dump();
  EXPECT_EQ(listed["ok"]["self"], app.pid());
  std::set<uint32_t> pids;
  for (const auto& row : listed["ok"]["processes"]) pids.insert(row["pid"].get<uint32_t>());
  EXPECT_TRUE(pids.contains(static_cast<uint32_t>(app.pid())));
  // The application's threads are entries of the table, never rows.
  int threads = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(app.pid()) + "/task")) {
    const uint32_t tid = static_cast<uint32_t>(std::stoul(task.path().filename()));
    if (tid == static_cast<uint32_t>(app.pid())) continue;
    ++threads;
    EXPECT_FALSE(pids.contains(tid)) << tid;
  }
  EXPECT_GT(threads, 0);

  // The shell cannot end itself, and arguments are read before anything else.
  EXPECT_EQ(call(app, "sysmon_kill", {{"pid", app.pid()}}), (json{{"err", "this process cannot be ended"}}));
  json bad_tree = call(app, "sysmon_kill", {{"pid", 12345}, {"tree", "yes"}});
  ASSERT_TRUE(bad_tree.contains("err"));
  EXPECT_TRUE(bad_tree["err"].get<std::string>().starts_with("invalid args `tree` for command `sysmon_kill`: "));
  EXPECT_EQ(call(app, "sysmon_priority", {{"pid", 1}, {"level", "low"}}), (json{{"err", "not allowed"}}));
}

TEST(SystemMonitor, WindowsRunStartupServicesAndGraphics) {
  orvel::test_support::FakePrograms bin;
  bin.add("systemctl",
          "echo 'cron.service loaded active running Regular background program processing daemon'\n"
          "echo 'not a unit line at all, written to the error stream' >&2");
  e2e::App app({.env = {{"PATH", std::getenv("PATH")}}});

  // The application's own window, as the window manager lists it.
  json windows;
  for (int i = 0; i < 100; ++i) {
    windows = call(app, "sysmon_app_windows");
    if (windows.contains("ok") && windows["ok"]["pids"].size() > 0) break;
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(windows.contains("ok")) << windows.dump();
  EXPECT_NE(std::find(windows["ok"]["pids"].begin(), windows["ok"]["pids"].end(), json(app.pid())),
            windows["ok"]["pids"].end())
      << windows.dump();

  // A command line runs in the background under sh.
  const std::string marker = app.home() + "/ran";
  EXPECT_EQ(call(app, "sysmon_run", {{"cmd", "  echo \"$0\" > '" + marker + "'  "}}), (json{{"ok", nullptr}}));
  EXPECT_EQ(call(app, "sysmon_run", {{"cmd", " \t "}}), (json{{"err", "empty"}}));
  EXPECT_EQ(call(app, "sysmon_run", json::object()), (json{{"err", "command sysmon_run missing required key cmd"}}));
  for (int i = 0; i < 100 && !std::filesystem::exists(marker); ++i) std::this_thread::sleep_for(50ms);
  std::string shell;
  std::ifstream(marker) >> shell;
  EXPECT_EQ(shell, "sh");

  std::filesystem::create_directories(app.home() + "/.config/autostart");
  std::ofstream(app.home() + "/.config/autostart/notes.desktop") << "[Desktop Entry]\nName=Notes\nExec=notes --tray\n";
  json startup = call(app, "sysmon_startup");
  ASSERT_TRUE(startup.contains("ok")) << startup.dump();
  ASSERT_GE(startup["ok"]["startup"].size(), 1u);
  EXPECT_EQ(startup["ok"]["startup"][0], (json{{"Command", "notes --tray"},
                                               {"Enabled", true},
                                               {"Location", app.home() + "/.config/autostart"},
                                               {"Name", "Notes"}}));

  EXPECT_EQ(call(app, "sysmon_services"), json::parse(R"({"ok": {"services": [{"DisplayName":
      "Regular background program processing daemon", "Name": "cron.service", "StartType": "loaded",
      "Status": "active/running"}]}})"));

  // The sampler started with the model; a sample carries its time.
  json gpus;
  for (int i = 0; i < 100; ++i) {
    gpus = call(app, "sysmon_gpus");
    if (gpus.contains("ok") && gpus["ok"].contains("t")) break;
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(gpus.contains("ok") && gpus["ok"].contains("t")) << gpus.dump();
  EXPECT_TRUE(gpus["ok"]["gpus"].is_array());
  EXPECT_TRUE(gpus["ok"]["procs"].is_object());
}

// A program that hangs holds only the rows that wait for programs: the rows that read the
// system answer meanwhile, and each group keeps the page's order.
TEST(SystemMonitor, SystemRowsNeverWaitBehindAProgram) {
  orvel::test_support::FakePrograms bin;
  const std::string release = bin.dir() + "/release";
  bin.add("systemctl",
          "while [ ! -e '" + release + "' ]; do sleep 0.05; done\necho 'a.service loaded active running A'");
  e2e::App app({.env = {{"PATH", std::getenv("PATH")}}});
  app.eval(
      "window.__order = [];"
      "for (const cmd of ['sysmon_services', 'sysmon_startup', 'sysmon_app_windows'])"
      "  window.__OV_API__.invoke(cmd, {}).then(() => window.__order.push(cmd), () => window.__order.push(cmd));"
      "return true;");

  EXPECT_TRUE(call(app, "sysmon_snapshot").contains("ok"));
  EXPECT_TRUE(call(app, "sysmon_processes").contains("ok"));
  EXPECT_EQ(call(app, "sysmon_kill", {{"pid", 4}}), (json{{"err", "this process cannot be ended"}}));
  EXPECT_EQ(call(app, "sysmon_priority", {{"pid", 4}, {"level", "low"}}), (json{{"err", "not allowed"}}));
  EXPECT_EQ(app.eval("return window.__order;"), json::array());

  std::ofstream(release) << "";
  json order;
  for (int i = 0; i < 200; ++i) {
    order = app.eval("return window.__order;");
    if (order.size() == 3) break;
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(order, json::parse(R"(["sysmon_services", "sysmon_startup", "sysmon_app_windows"])"));
}

}  // namespace
