// The four operations against the fake engine, systemctl and pkexec: what each runs, with
// which arguments and environment, and what it answers.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "orvel/test_support/env_guard.h"
#include "remote/remote_control.h"
#include "remote_fakes.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using orvel::remote::RemoteControl;

constexpr const char* kShellAppdir = "/the/shell/own/appdir";

// A reply as {"ok": value} or {"err": text}, so a mismatch prints readably.
json reply(const ov::Result<json>& result) { return result ? json{{"ok", *result}} : json{{"err", result.error()}}; }
json ok(json value) { return json{{"ok", std::move(value)}}; }
json err(const std::string& text) { return json{{"err", text}}; }

class RemoteControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_env.set("RD_FAKE_DIR", m_fakes.dir().string());
    m_env.set("APPDIR", kShellAppdir);
    m_fakes.install_engine(engine());
  }

  fs::path engine() const { return m_fakes.dir() / "app" / "engine" / "orvelremotedesktop"; }
  RemoteControl control() const { return RemoteControl({m_fakes.dir() / "absent", engine()}); }
  // Gives a program half a second where the shell gives ten seconds or two minutes.
  RemoteControl impatient_control() const {
    return RemoteControl({engine()}, {.engine = 500ms, .service_start = 500ms});
  }
  RemoteControl control_without_engine() const { return RemoteControl({m_fakes.dir() / "absent"}); }

  // The only run of the engine, with the flag and APPDIR it was given.
  void expect_one_run(const std::vector<std::string>& args, const json& appdir) {
    const auto calls = m_fakes.engine_calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]["args"], json(args));
    EXPECT_EQ(calls[0]["appdir"], appdir);
  }

  remote_test::RemoteFakes m_fakes;
  orvel::test_support::EnvGuard m_env;
};

TEST_F(RemoteControlTest, InfoOutputs) {
  struct Case {
    std::string name;
    std::string output;
    json info;
  };
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const std::string at_limit = std::string(511, '[') + std::string(511, ']');
  const Case cases[] = {
      {"object line among text, CRLF",
       "starting\n  {\"service\": true, \"id\": \"123 456\", \"port\": 7}\r\nready\n",
       {{"service", true}, {"id", "123 456"}, {"port", 7}, {"installed", true}}},
      {"installed false, service false",
       "{\"installed\": false, \"service\": false, \"id\": \"123\"}",
       {{"installed", true}, {"service", false}, {"id", nullptr}}},
      {"no object line", "engine 1.2\n[1, 2]\n", {{"installed", true}, {"id", nullptr}}},
      {"nothing at all", "", {{"installed", true}, {"id", nullptr}}},
      {"text after the object", "{\"service\": true, \"id\": \"9\"} and more", {{"installed", true}, {"id", nullptr}}},
      {"only the first object line counts",
       "{not json\n{\"service\": true, \"id\": \"9\"}\n",
       {{"installed", true}, {"id", nullptr}}},
      {"service as text",
       "{\"service\": \"true\", \"id\": \"9\"}",
       {{"installed", true}, {"service", "true"}, {"id", nullptr}}},
      {"no service key",
       "{\"id\": \"9\", \"name\": \"desk\"}",
       {{"installed", true}, {"name", "desk"}, {"id", nullptr}}},
      {"bytes that are not UTF-8",
       "{\"service\": true, \"id\": \"a\xff\xfe"
       "b\"}",
       {{"installed", true},
        {"service", true},
        {"id",
         "a\xEF\xBF\xBD\xEF\xBF\xBD"
         "b"}}},
      // Nested too deep for the reader: as a line that does not parse. At the limit it is read.
      {"nested past the limit",
       "{\"service\": true, \"id\": \"9\", \"x\": " + deep + "}",
       {{"installed", true}, {"id", nullptr}}},
      {"nested to the limit",
       "{\"service\": true, \"id\": \"9\", \"x\": " + at_limit + "}",
       {{"installed", true}, {"service", true}, {"id", "9"}, {"x", json::parse(at_limit)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ignored;
    fs::remove(m_fakes.dir() / "calls", ignored);
    m_fakes.put("orvel-info.stdout", c.output);
    EXPECT_EQ(reply(control().info()), ok(c.info));
    expect_one_run({"--orvel-info"}, engine().parent_path().string());
  }
}

TEST_F(RemoteControlTest, InfoWithMuchOnStandardErrorFirst) {
  std::string noise;
  while (noise.size() < 100 * 1024) noise += "warning: something the engine has to say\n";
  m_fakes.put("orvel-info.stderr", noise);
  m_fakes.put("orvel-info.stdout", "{\"service\": true, \"id\": \"42\"}\n");
  EXPECT_EQ(reply(control().info()), ok({{"service", true}, {"id", "42"}, {"installed", true}}));
}

TEST_F(RemoteControlTest, InfoWithoutAnEngine) {
  EXPECT_EQ(reply(control_without_engine().info()), ok({{"installed", false}}));
}

TEST_F(RemoteControlTest, AnEngineThatCannotRunAnswersTheSystemsError) {
  fs::permissions(engine(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(reply(control().info()), err("Permission denied (os error 13)"));
  EXPECT_EQ(reply(control().new_password()), err("Permission denied (os error 13)"));
}

TEST_F(RemoteControlTest, NewPasswordOutputs) {
  struct Case {
    std::string name;
    std::string output;
    std::string reply;
  };
  const Case cases[] = {
      {"blanks and a line end around it", "  Xk4-29ab-Qr \n", "Xk4-29ab-Qr"},
      {"CRLF", "Xk4-29ab\r\n", "Xk4-29ab"},
      {"no-break and ideographic spaces", "\u3000Xk4-29ab\u00a0", "Xk4-29ab"},
      {"nothing", "", ""},
      {"bytes that are not UTF-8",
       "ab\xff"
       "cd\xe2\x82",
       "ab\xEF\xBF\xBD"
       "cd\xEF\xBF\xBD"},
      {"more than the cap", std::string(3 << 20, 'p'), std::string(1 << 20, 'p')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ignored;
    fs::remove(m_fakes.dir() / "calls", ignored);
    m_fakes.put("orvel-new-password.stdout", c.output);
    EXPECT_EQ(reply(control().new_password()), ok(c.reply));
    expect_one_run({"--orvel-new-password"}, engine().parent_path().string());
  }
}

// An engine that does not end in time has not answered, whatever it printed so far: that
// is no empty password and no information object.
TEST_F(RemoteControlTest, AStalledEngineIsAnError) {
  m_fakes.put("orvel-info.stdout", "{\"service\": true, \"id\": \"42\"}\n");
  m_fakes.put("orvel-info.stall", "");
  m_fakes.put("orvel-new-password.stdout", "half-a-pass");
  m_fakes.put("orvel-new-password.stall", "");
  EXPECT_EQ(reply(impatient_control().info()), err("remote desktop engine did not answer (timed out)"));
  EXPECT_EQ(reply(impatient_control().new_password()), err("remote desktop engine did not answer (timed out)"));
}

// The answer is the standard output alone: what the engine says on its standard error,
// however much and in whatever shape, is read and dropped.
TEST_F(RemoteControlTest, StandardErrorIsNeverTheAnswer) {
  struct Case {
    std::string name;
    std::string flag;
    std::string stderr_text;
    std::string stdout_text;
    json reply;
  };
  const std::string object = "{\"service\": true, \"id\": \"42\"}\n";
  const Case cases[] = {
      {"a warning before the password", "orvel-new-password", "warning: no display\n", "Pw-7788\n", ok("Pw-7788")},
      {"only an error", "orvel-new-password", "error: cannot open the settings\n", "", ok("")},
      {"more than the cap on standard error", "orvel-new-password", std::string(3 << 20, 'e'), "Pw-7788",
       ok("Pw-7788")},
      {"an object on standard error only", "orvel-info", object, "engine 2.1\n",
       ok({{"installed", true}, {"id", nullptr}})},
      {"an object on each", "orvel-info", "{\"service\": true, \"id\": \"from stderr\"}\n", object,
       ok({{"service", true}, {"id", "42"}, {"installed", true}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_fakes.put(c.flag + ".stderr", c.stderr_text);
    m_fakes.put(c.flag + ".stdout", c.stdout_text);
    EXPECT_EQ(reply(c.flag == "orvel-info" ? control().info() : control().new_password()), c.reply);
  }
}

TEST_F(RemoteControlTest, NewPasswordWithoutAnEngine) {
  EXPECT_EQ(reply(control_without_engine().new_password()), err("engine not installed"));
}

TEST_F(RemoteControlTest, Passwords) {
  struct Case {
    std::string name;
    std::string password;
    bool accepted;
  };
  const Case cases[] = {
      {"7 characters", "abcdefg", false},
      {"8 characters", "abcdefgh", true},
      {"8 two-byte characters", "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9", true},
      {"128 bytes", std::string(128, 'a'), true},
      {"129 bytes in 65 characters",
       [] {
         std::string s;
         for (int i = 0; i < 64; ++i) s += "\u00e9";
         return s + "a";
       }(),
       false},
      {"double quote", "abcd\"efgh", false},
      {"single quote", "'abcdefgh", false},
      {"line break", "abcd\nefgh", false},
      {"carriage return", "abcdefgh\r", false},
      {"tab", "abcd\tefgh", false},
      {"DEL",
       "abcd\x7f"
       "efgh",
       false},
      {"NUL", std::string("abcdefgh\0ijk", 12), false},
      {"leading dash", "-abcdefgh", true},
      {"looks like a flag", "--orvel-info", true},
      {"blanks and symbols", "a b$c;d`e|f&g\\h", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ignored;
    fs::remove(m_fakes.dir() / "calls", ignored);
    fs::remove(m_fakes.dir() / "pkexec.calls", ignored);
    const json got = reply(control().set_password(c.password));
    if (c.accepted) {
      EXPECT_EQ(got, ok(nullptr));
      EXPECT_EQ(m_fakes.tool_calls("pkexec"), std::vector<std::string>{engine().string()});
      // The shell's environment reaches the engine as it is: no APPDIR of the engine's.
      expect_one_run({"--password", c.password}, kShellAppdir);
    } else {
      EXPECT_EQ(got, err("bad password"));
      EXPECT_TRUE(m_fakes.tool_calls("pkexec").empty());
    }
  }
}

TEST_F(RemoteControlTest, PasswordIsCheckedBeforeTheEngineIsLookedFor) {
  EXPECT_EQ(reply(control_without_engine().set_password("short")), err("bad password"));
  EXPECT_EQ(reply(control_without_engine().set_password("long enough")), err("engine not installed"));
}

TEST_F(RemoteControlTest, PasswordNotSet) {
  struct Case {
    std::string name;
    std::string file;
    std::string content;
    std::string error;
    bool engine_ran;
  };
  const Case cases[] = {
      {"authorisation refused", "pkexec.exit", "126", "password not set (exit 126)", false},
      {"authorisation dismissed", "pkexec.exit", "127", "password not set (exit 127)", false},
      {"the engine refuses it", "password.exit", "3", "password not set (exit 3)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ignored;
    for (const char* name : {"calls", "pkexec.exit", "password.exit"}) fs::remove(m_fakes.dir() / name, ignored);
    m_fakes.put(c.file, c.content);
    EXPECT_EQ(reply(control().set_password("abcdefgh")), err(c.error));
    EXPECT_EQ(m_fakes.engine_calls().size(), c.engine_ran ? 1u : 0u);
  }
}

TEST_F(RemoteControlTest, PkexecMissing) {
  m_env.set("PATH", (m_fakes.dir() / "absent").string());
  EXPECT_EQ(reply(control().set_password("abcdefgh")), err("No such file or directory (os error 2)"));
}

TEST_F(RemoteControlTest, Start) {
  struct Case {
    std::string name;
    std::string exit_code;
    json reply;
  };
  const Case cases[] = {
      {"started", "0", ok(nullptr)},
      {"no such unit", "5", err("remote desktop not started (exit 5)")},
      {"failed", "1", err("remote desktop not started (exit 1)")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ignored;
    fs::remove(m_fakes.dir() / "systemctl.calls", ignored);
    m_fakes.put("systemctl.exit", c.exit_code);
    // The engine is not needed to start its service.
    EXPECT_EQ(reply(control_without_engine().start()), c.reply);
    EXPECT_EQ(m_fakes.tool_calls("systemctl"), std::vector<std::string>{"--user start orvel-remote-desktop.service"});
  }
}

TEST_F(RemoteControlTest, StartThatHangsIsGivenUp) {
  m_fakes.put("systemctl.stall", "");
  EXPECT_EQ(reply(impatient_control().start()), err("remote desktop not started (timed out)"));
}

TEST_F(RemoteControlTest, StartKilledBySignal) {
  // systemctl ended by a signal from elsewhere: the fake sends itself SIGTERM.
  m_fakes.put("systemctl.signal", "TERM");
  EXPECT_EQ(reply(control().start()), err("remote desktop not started (signal 15)"));
}

TEST_F(RemoteControlTest, StartWithoutSystemctl) {
  m_env.set("PATH", (m_fakes.dir() / "absent").string());
  EXPECT_EQ(reply(control().start()), err("No such file or directory (os error 2)"));
}

TEST_F(RemoteControlTest, StartWithTheRealSystemctlAndNoUserBus) {
  m_env.set("PATH", "/usr/bin:/bin");
  if (!fs::exists("/usr/bin/systemctl") && !fs::exists("/bin/systemctl")) GTEST_SKIP() << "systemctl is not installed";
  m_env.set("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
  m_env.set("XDG_RUNTIME_DIR", m_fakes.dir().string());
  EXPECT_EQ(reply(control().start()), err("remote desktop not started (exit 1)"));
}

}  // namespace
