// Page calls through the real bridge, access check and registry, in whichever panel build
// this is: arguments are decoded before a family's guard, a state that only another build
// registers is reported before the guard, and a family of another build answers its guard
// text.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "harness.h"
#include "orvel/build_settings.h"
#include "platform_pages.h"

namespace {

using nlohmann::json;

bool build_is(std::string_view panel) {
  return std::string_view(BUILTIN_START_URL).find(panel) != std::string_view::npos;
}

std::string state_error(const std::string& command, const std::string& key) {
  return "state not managed for field `" + key + "` on command `" + command +
         "`: the state must be registered before the command is used";
}

struct Call {
  std::string command;
  json args;
  // The reply: {"ok": value} or {"err": text}; `err_prefix` matches the start of an error.
  json reply;
  bool err_prefix = false;
};

TEST(Commands, RepliesInThisBuild) {
  const bool terminal = build_is("app/terminal");
  const std::string terminal_guard = "terminal commands are only available in the Terminal app";
  std::vector<Call> calls = {
      {"orvel_app_ready", json::object(), {{"ok", nullptr}}},
      {"ulvo_private_window", json::object(), {{"err", "Command ulvo_private_window not found"}}},
      {"pty_write",
       {{"id", -1}, {"data", "x"}},
       {{"err", terminal ? "invalid args `id` for command `pty_write`: " : state_error("pty_write", "state")}},
       terminal},
      {"pty_resize",
       {{"cols", 80}, {"rows", 24}},
       {{"err", terminal ? "command pty_resize missing required key id" : state_error("pty_resize", "state")}}},
      {"pty_kill",
       {{"id", 4294967295u}},
       terminal ? json{{"ok", nullptr}} : json{{"err", state_error("pty_kill", "state")}}},
      // The window family answers in every build.
      {"orvel_window_ctl", {{"op", "hide"}}, {{"err", "orvel_window_ctl: unknown op"}}},
      {"orvel_window_ctl", {{"width", 1}}, {{"err", "command orvel_window_ctl missing required key op"}}},
      {"orvel_window_ctl",
       {{"op", "size"}, {"height", "tall"}},
       {{"err", "invalid args `height` for command `orvel_window_ctl`: "}},
       true},
      {"orvel_open_window", json::object(), {{"err", "command orvel_open_window missing required key url"}}},
      {"orvel_open_window",
       {{"url", std::string("http://") + orvel::settings::kAppHost + "/"}},
       {{"err", "orvel_open_window: foreign host refused"}}},
      {"orvel_open_window", {{"url", "no address"}}, {{"err", "orvel_open_window: bad address"}}},
      {"orvel_open_app_window", {{"url", "no address"}}, {{"err", "bad address"}}},
      {"tts_speak", {{"lang", "fa"}}, {{"err", "command tts_speak missing required key text"}}},
      {"tts_speak",
       {{"text", "x"}, {"rate", "fast"}},
       {{"err", "invalid args `rate` for command `tts_speak`: "}},
       true},
  };
  if (!terminal) calls.push_back({"pty_shells", json::object(), {{"err", terminal_guard}}});
  // Downloads and installers answer in every build: arguments first, then the slot's state.
  const std::vector<Call> store_calls = {
      {"orvel_tarnik_begin", json::object(), {{"err", "command orvel_tarnik_begin missing required key filename"}}},
      {"orvel_tarnik_begin", {{"filename", "archive.zip"}}, {{"err", "unsupported installer kind"}}},
      {"orvel_tarnik_begin",
       {{"filename", "a.exe"}, {"total", -1}},
       {{"err", "invalid args `total` for command `orvel_tarnik_begin`: "}},
       true},
      {"orvel_tarnik_chunk", {{"data", "QU*D"}}, {{"err", "bad base64"}}},
      {"orvel_tarnik_chunk", {{"data", "QUJD"}}, {{"err", "no download in progress"}}},
      {"orvel_tarnik_cancel", json::object(), {{"ok", nullptr}}},
      {"orvel_tarnik_install",
       {{"kind", 5}},
       {{"err", "invalid args `kind` for command `orvel_tarnik_install`: "}},
       true},
      {"orvel_tarnik_install", json::object(), {{"err", "no download in progress"}}},
      {"orvel_tarnik_installed", json::object(), {{"ok", json::array()}}},
      {"orvel_tarnik_launch", {{"path", "/usr/bin/xterm"}}, {{"err", "not a Orvel program"}}},
      {"orvel_update_begin", {{"total", 3}}, {{"err", "command orvel_update_begin missing required key filename"}}},
      {"orvel_update_chunk", {{"data", "QUJD"}}, {{"err", "no download in progress"}}},
      {"orvel_update_install", json::object(), {{"err", "no download in progress"}}},
  };
  calls.insert(calls.end(), store_calls.begin(), store_calls.end());

  // The file manager: argument errors in every build, then its guard, or its answers in
  // its own build.
  const bool files = build_is("app/file-manager");
  const std::string files_guard = "file commands are only available in the File Manager app";
  auto files_reply = [&](json ok) { return files ? json{{"ok", std::move(ok)}} : json{{"err", files_guard}}; };
  auto files_error = [&](const std::string& err) { return json{{"err", files ? err : files_guard}}; };
  calls.push_back({"fm_list", json::object(), {{"err", "command fm_list missing required key path"}}});
  calls.push_back({"fm_search",
                   {{"root", "/"}, {"query", "x"}, {"limit", -1}},
                   {{"err", "invalid args `limit` for command `fm_search`: "}},
                   true});
  calls.push_back({"fm_search",
                   {{"root", "/"}, {"query", "x"}, {"limit", 2.5}},
                   {{"err", "invalid args `limit` for command `fm_search`: "}},
                   true});
  calls.push_back({"fm_copy",
                   {{"sources", {"/a", 1}}, {"dest", "/x"}},
                   {{"err", "invalid args `sources` for command `fm_copy`: "}},
                   true});
  calls.push_back({"fm_rename", {{"path", "/x"}}, {{"err", "command fm_rename missing required key name"}}});
  calls.push_back({"fm_search",
                   {{"root", "/nonexistent-orvel"}, {"query", "x"}, {"limit", 0}},
                   files_reply({{"complete", false}, {"entries", json::array()}})});
  calls.push_back({"fm_list", {{"path", "/nonexistent-orvel"}}, files_error("No such file or directory (os error 2)")});
  calls.push_back({"fm_props", {{"path", "/nonexistent-orvel"}}, files_error("not found")});
  calls.push_back(
      {"fm_preview", {{"path", "/nonexistent-orvel"}}, files_error("No such file or directory (os error 2)")});
  calls.push_back({"fm_new_file", {{"path", "/"}}, files_error("File exists (os error 17)")});
  calls.push_back({"fm_mkdir", {{"path", "/"}}, files_error("File exists (os error 17)")});
  calls.push_back({"fm_rename", {{"path", "/nonexistent-orvel"}, {"name", "a/b"}}, files_error("invalid name")});
  calls.push_back({"fm_copy", {{"sources", json::array()}, {"dest", "/x"}}, files_reply({{"done", 0}})});
  calls.push_back({"fm_move", {{"sources", {"/"}}, {"dest", "/x"}}, files_error("bad source")});
  calls.push_back({"fm_trash", {{"paths", json::array()}}, files_reply({{"done", 0}})});
  if (!files) {
    calls.push_back({"fm_roots", json::object(), {{"err", files_guard}}});
    calls.push_back({"fm_open", {{"path", "/x"}}, {{"err", files_guard}}});
  }

  // The system monitor: arguments first in every build; outside its build the rows that
  // take the model answer the state error, the others the guard.
  const bool sysmon = build_is("app/system-monitor");
  const std::string sysmon_guard = "system monitor commands are only available in the System Monitor app";
  calls.push_back({"sysmon_priority",
                   {{"pid", -1}, {"level", "low"}},
                   {{"err", "invalid args `pid` for command `sysmon_priority`: "}},
                   true});
  calls.push_back({"sysmon_run", json::object(), {{"err", "command sysmon_run missing required key cmd"}}});
  if (sysmon) {
    calls.push_back({"sysmon_kill",
                     {{"pid", 5}, {"tree", "yes"}},
                     {{"err", "invalid args `tree` for command `sysmon_kill`: "}},
                     true});
    calls.push_back({"sysmon_kill", {{"pid", 0}, {"tree", nullptr}}, {{"err", "this process cannot be ended"}}});
  } else {
    for (const char* name : {"sysmon_snapshot", "sysmon_processes", "sysmon_gpus"})
      calls.push_back({name, json::object(), {{"err", state_error(name, "state")}}});
    calls.push_back({"sysmon_kill", {{"pid", 5}, {"tree", "yes"}}, {{"err", state_error("sysmon_kill", "state")}}});
    for (const char* name : {"sysmon_services", "sysmon_startup", "sysmon_app_windows"})
      calls.push_back({name, json::object(), {{"err", sysmon_guard}}});
    calls.push_back({"sysmon_priority", {{"pid", 7}, {"level", "low"}}, {{"err", sysmon_guard}}});
    calls.push_back({"sysmon_run", {{"cmd", "true"}}, {{"err", sysmon_guard}}});
  }

  // The remote-desktop control: its password is decoded before its guard. No engine is
  // installed where the tests run.
  const bool remote = build_is("app/remote-desktop");
  const std::string remote_guard = "not the remote-desktop app";
  calls.push_back({"orvel_rd_set_password",
                   json::object(),
                   {{"err", "command orvel_rd_set_password missing required key password"}}});
  calls.push_back({"orvel_rd_set_password",
                   {{"password", 12345678}},
                   {{"err", "invalid args `password` for command `orvel_rd_set_password`: "}},
                   true});
  const json engine_missing = {{"err", remote ? "engine not installed" : remote_guard}};
  calls.push_back(
      {"orvel_rd_info", json::object(), remote ? json{{"ok", {{"installed", false}}}} : json{{"err", remote_guard}}});
  calls.push_back({"orvel_rd_new_password", json::object(), engine_missing});
  calls.push_back(
      {"orvel_rd_set_password", {{"password", "short"}}, {{"err", remote ? "bad password" : remote_guard}}});
  calls.push_back({"orvel_rd_set_password", {{"password", "long enough"}}, engine_missing});
  if (!remote) calls.push_back({"orvel_rd_start", json::object(), {{"err", remote_guard}}});

  e2e::App app;
  for (const Call& c : calls) {
    json got = app.eval("return await window.__OV_API__.invoke(" + json(c.command).dump() + ", " + c.args.dump() +
                        ").then((v) => ({ok: v}), (e) => ({err: e}));");
    if (c.err_prefix) {
      ASSERT_TRUE(got.contains("err") && got["err"].is_string()) << c.command << ": " << got.dump();
      EXPECT_TRUE(got["err"].get<std::string>().starts_with(c.reply["err"].get<std::string>()))
          << c.command << ": " << got.dump();
    } else {
      EXPECT_EQ(got, c.reply) << c.command;
    }
  }
}

// A page of the platform's app host in a frame of "main" reaches its commands through
// the same bridge; a page of another site does not.
TEST(Commands, PlatformPageInAFrame) {
  const std::string app_host = orvel::settings::kAppHost;
  e2e::PlatformPages pages({app_host, "other.example"});
  ASSERT_TRUE(pages.ready());
  const std::string probe =
      "<script>window.__OV_API__.invoke('orvel_app_ready').then((v) => parent.postMessage({ok: v}, '*'),"
      " (e) => parent.postMessage({err: e}, '*'));</script>";
  pages.put(app_host, "/probe.html", probe);
  pages.put("other.example", "/probe.html", probe);
  e2e::App app(e2e::Launch{.env = pages.env()});
  auto from = [&](const std::string& address) {
    return app.eval(
        "return await new Promise((resolve) => {"
        " window.addEventListener('message', (e) => resolve(e.data), {once: true});"
        " const f = document.createElement('iframe'); f.src = " +
        json(address).dump() + "; document.body.appendChild(f); });");
  };
  // The own-page check judges the webview, which shows the embedded pages.
  EXPECT_EQ(from("https://" + app_host + "/probe.html"), (json{{"ok", nullptr}}));
  EXPECT_EQ(from("https://other.example/probe.html"), (json{{"err", "Command orvel_app_ready not allowed by ACL"}}));
  bool seen = false;
  for (const auto& r : pages.requests())
    seen = seen || (r["host"] == app_host && r["path"] == "/probe.html" && r["scheme"] == "https");
  EXPECT_TRUE(seen);
}

}  // namespace
