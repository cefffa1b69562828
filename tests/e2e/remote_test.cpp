// The remote-desktop panel's commands in the running application: the engine beside the
// program, the programs each command runs, and a stalled engine that keeps the task
// workers free for other commands.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "harness.h"
#include "remote_fakes.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A copy of the program under test with the fake engine in "engine/" beside it, where
// the shell looks first.
class RemoteApp : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_fakes = new remote_test::RemoteFakes();
    const fs::path program = s_fakes->dir() / "app" / "orvel-terminal-e2e";
    fs::create_directories(program.parent_path());
    fs::copy_file(e2e::program_path(), program);
    s_fakes->install_engine(program.parent_path() / "engine" / "orvelremotedesktop");
    ::setenv("OV_E2E_PROGRAM", program.c_str(), 1);
  }
  static void TearDownTestSuite() {
    ::unsetenv("OV_E2E_PROGRAM");
    delete s_fakes;
    s_fakes = nullptr;
  }
  void SetUp() override {
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(s_fakes->dir()))
      if (entry.is_regular_file()) fs::remove(entry.path(), ignored);
  }

  static e2e::Launch launch() {
    return e2e::Launch{.env = {{"RD_FAKE_DIR", s_fakes->dir().string()},
                               {"PATH", s_fakes->path_with_fakes()},
                               {"APPDIR", "/the/shell/own/appdir"}}};
  }
  static fs::path engine() { return s_fakes->dir() / "app" / "engine" / "orvelremotedesktop"; }

  static json call(e2e::App& app, const std::string& command, const json& args = json::object()) {
    return app.eval("return await window.__OV_API__.invoke(" + json(command).dump() + ", " + args.dump() +
                    ").then((v) => ({ok: v}), (e) => ({err: e}));");
  }

  static remote_test::RemoteFakes* s_fakes;
};

remote_test::RemoteFakes* RemoteApp::s_fakes = nullptr;

TEST_F(RemoteApp, CommandsRunTheEngineBesideTheProgram) {
  s_fakes->put("orvel-info.stdout", "engine 2.1\n  {\"service\": true, \"id\": \"812 004 551\"}\r\nlistening\n");
  s_fakes->put("orvel-new-password.stdout", "  Tq7-mW2k-8s\n");
  // What the engine says on its standard error is not part of any answer.
  s_fakes->put("orvel-info.stderr", "{\"service\": true, \"id\": \"from the error stream\"}\n");
  s_fakes->put("orvel-new-password.stderr", "warning: no display\n");
  e2e::App app(launch());

  EXPECT_EQ(call(app, "orvel_rd_info"),
            (json{{"ok", {{"service", true}, {"id", "812 004 551"}, {"installed", true}}}}));
  EXPECT_EQ(call(app, "orvel_rd_new_password"), (json{{"ok", "Tq7-mW2k-8s"}}));
  EXPECT_EQ(call(app, "orvel_rd_set_password", {{"password", "-new pass"}}), (json{{"ok", nullptr}}));
  EXPECT_EQ(call(app, "orvel_rd_start"), (json{{"ok", nullptr}}));

  // The engine's own folder as APPDIR for its queries; the shell's environment as it is
  // under pkexec.
  const json appdir = engine().parent_path().string();
  const auto calls = s_fakes->engine_calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0], (json{{"args", {"--orvel-info"}}, {"appdir", appdir}}));
  EXPECT_EQ(calls[1], (json{{"args", {"--orvel-new-password"}}, {"appdir", appdir}}));
  EXPECT_EQ(calls[2], (json{{"args", {"--password", "-new pass"}}, {"appdir", "/the/shell/own/appdir"}}));
  EXPECT_EQ(s_fakes->tool_calls("pkexec"), std::vector<std::string>{engine().string()});
  EXPECT_EQ(s_fakes->tool_calls("systemctl"), std::vector<std::string>{"--user start orvel-remote-desktop.service"});
}

TEST_F(RemoteApp, FailuresAreReported) {
  s_fakes->put("pkexec.exit", "126");
  s_fakes->put("systemctl.exit", "5");
  e2e::App app(launch());
  EXPECT_EQ(call(app, "orvel_rd_set_password", {{"password", "abcdefgh"}}),
            (json{{"err", "password not set (exit 126)"}}));
  EXPECT_EQ(call(app, "orvel_rd_set_password", {{"password", std::string("abc\0defgh", 9)}}),
            (json{{"err", "bad password"}}));
  EXPECT_EQ(call(app, "orvel_rd_start"), (json{{"err", "remote desktop not started (exit 5)"}}));
  EXPECT_TRUE(s_fakes->engine_calls().empty());
}

// More stalled engines than there are task workers: a task command still answers at
// once, and each stalled query fails after the engine's time-out.
TEST_F(RemoteApp, StalledEngineKeepsTheTaskWorkersFree) {
  s_fakes->put("orvel-info.stall", "");
  e2e::App app(launch());
  const json got = app.eval(R"js(
    const api = window.__OV_API__;
    let settled = 0;
    const started = performance.now();
    const infos = Array.from({length: 12}, () =>
        api.invoke('orvel_rd_info').then((v) => { settled++; return {ok: v}; }, (e) => { settled++; return {err: e}; }));
    const forget = await api.invoke('orvel_signin_forget').then((v) => ({ok: v}), (e) => ({err: e}));
    const settled_before = settled;
    const replies = await Promise.all(infos);
    return {forget, settled_before, replies, seconds: (performance.now() - started) / 1000};
  )js");
  EXPECT_EQ(got["forget"], (json{{"ok", false}}));
  EXPECT_EQ(got["settled_before"], 0);
  ASSERT_EQ(got["replies"].size(), 12u);
  for (const json& reply : got["replies"])
    EXPECT_EQ(reply, (json{{"err", "remote desktop engine did not answer (timed out)"}}));
  // The engine's time-out is ten seconds.
  EXPECT_GE(got["seconds"].get<double>(), 9.5);
  EXPECT_EQ(s_fakes->engine_calls().size(), 12u);
}

}  // namespace
