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
