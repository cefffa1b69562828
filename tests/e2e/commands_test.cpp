// Page calls through the real bridge, access check and registry, in whichever panel build
// this is: arguments are decoded before a family's guard, a state that only another build
// registers is reported before the guard, and a family of another build answers its guard
// text.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "harness.h"
#include "orvel/build_settings.h"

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

}  // namespace
