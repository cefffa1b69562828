// Speech and the second instance end to end: a fake speech program first on the PATH
// records every start (its arguments and when it ran), so the order of cancel and speak,
// the bound on a hanging cancel, the arguments and the reaping of every child can be read
// back; the second instance of orvel_open_app_window is found among the program's
// children.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "harness.h"
#include "orvel/build_settings.h"
#include "orvel/test_support/eventually.h"
#include "orvel/test_support/files.h"
#include "orvel/test_support/scratch_dir.h"
#include "orvel/test_support/zombies.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using orvel::test_support::eventually;
using orvel::test_support::read_file;
namespace fs = std::filesystem;

// Each start of the fake program leaves a file named by its start time in nanoseconds,
// holding its arguments, each ended by a NUL; a second file marks its end.
const char kFakeSpeech[] = R"SH(#!/bin/sh
PATH=/usr/bin:/bin
t=$(date +%s%N)
printf '%s\0' "$@" > "$FAKE_SPD_DIR/$t-$$.start"
case "$1" in
  -C) sleep "${FAKE_SPD_CANCEL_SLEEP:-0}" ;;
  *) sleep "${FAKE_SPD_SPEAK_SLEEP:-0}" ;;
esac
: > "$FAKE_SPD_DIR/$t-$$.end"
)SH";

struct Start {
  std::vector<std::string> args;
  bool ended = false;
  long long at_ns = 0;
};

class SpeechFixture {
 public:
  explicit SpeechFixture(bool installed, std::map<std::string, std::string> env = {}) {
    fs::create_directories(bin());
    fs::create_directories(log());
    if (installed) install();
    env["PATH"] = bin().string();
    env["FAKE_SPD_DIR"] = log().string();
    app = std::make_unique<e2e::App>(e2e::Launch{.env = env});
  }
  ~SpeechFixture() { app.reset(); }

  void install() {
    const fs::path program = bin() / "spd-say";
    std::ofstream(program) << kFakeSpeech;
    fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  }

  json call(const std::string& command, const json& args = json::object()) {
    return app->eval("return await window.__OV_API__.invoke(" + json(command).dump() + ", " + args.dump() +
                     ").then((v) => ({ok: v}), (e) => ({err: e}));");
  }

  // Every start so far, in the order they began.
  std::vector<Start> starts() const {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(log()))
      if (entry.path().extension() == ".start") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<Start> out;
    for (const auto& file : files) {
      Start s;
      std::string text = read_file(file);
      for (size_t at = 0; at < text.size();) {
        size_t nul = text.find('\0', at);
        s.args.push_back(text.substr(at, nul - at));
        at = nul + 1;
      }
      s.ended = fs::exists(fs::path(file).replace_extension(".end"));
      s.at_ns = std::stoll(file.filename().string());
      out.push_back(std::move(s));
    }
    return out;
  }

  std::unique_ptr<e2e::App> app;

 private:
  fs::path bin() const { return fs::path(m_dir.path()) / "bin"; }
  fs::path log() const { return fs::path(m_dir.path()) / "log"; }
  orvel::test_support::ScratchDir m_dir{"ov-speech"};
};

// The program's children, and whether any of them has ended without being reaped.
std::vector<pid_t> children_of(pid_t pid) {
  std::vector<pid_t> out;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
    std::istringstream in(read_file(task.path() / "children"));
    for (pid_t child; in >> child;) out.push_back(child);
  }
  return out;
}

// The children that run the same program as `pid` (the engine's own helper processes are
// children too).
std::vector<pid_t> instances_under(pid_t pid) {
  std::vector<pid_t> out;
  const auto exe = [](pid_t p) {
    std::error_code ec;
    return fs::read_symlink("/proc/" + std::to_string(p) + "/exe", ec);
  };
  for (pid_t child : children_of(pid))
    if (exe(child) == exe(pid)) out.push_back(child);
  return out;
}

using Args = std::vector<std::string>;

TEST(Speech, ArgumentsOrderAndReaping) {
  SpeechFixture f(true);
  const json ok = {{"ok", nullptr}};
  EXPECT_EQ(f.call("tts_available"), (json{{"ok", true}}));

  ASSERT_EQ(f.call("tts_speak", {{"text", "-5 degrees"}, {"lang", "fa-IR"}, {"rate", 1.5}}), ok);
  ASSERT_EQ(f.call("tts_speak", {{"text", " hello "}, {"rate", nullptr}}), ok);
  ASSERT_EQ(f.call("tts_speak", {{"text", "x"}, {"lang", ""}, {"rate", 0}}), ok);
  ASSERT_EQ(f.call("tts_speak", {{"text", std::string(401, 'a')}}), ok);
  ASSERT_TRUE(eventually([&] { return f.starts().size() == 8; })) << f.starts().size();
  const auto starts = f.starts();
  const std::vector<Args> want = {
      {"-C"}, {"-r", "50", "-l", "fa", "--", "-5 degrees"}, {"-C"}, {"-r", "0", "--", " hello "},
      {"-C"}, {"-r", "-90", "-l", "", "--", "x"},           {"-C"}, {"-r", "0", "--", std::string(400, 'a')},
  };
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(starts[i].args, want[i]) << i;

  // Blank after the cut, or holding a NUL: nothing is started, not even the cancel.
  EXPECT_EQ(f.call("tts_speak", {{"text", std::string(400, ' ') + "words"}}), ok);
  EXPECT_EQ(f.call("tts_speak", {{"text", "\u0085"}}), ok);
  EXPECT_EQ(f.call("tts_speak", {{"text", std::string("a\0b", 3)}}),
            (json{{"err", "file name contained an unexpected NUL byte"}}));
  EXPECT_EQ(f.call("tts_speak", {{"text", "x"}, {"lang", std::string("f\0a", 3)}}),
            (json{{"err", "file name contained an unexpected NUL byte"}}));
  EXPECT_EQ(f.call("tts_stop"), ok);
  ASSERT_TRUE(eventually([&] { return f.starts().size() == 9; }));
  EXPECT_EQ(f.starts().back().args, (Args{"-C"}));

  // Argument errors come before anything runs.
  EXPECT_EQ(f.call("tts_speak", json::object()), (json{{"err", "command tts_speak missing required key text"}}));
  json bad = f.call("tts_speak", {{"text", "x"}, {"rate", "fast"}});
  EXPECT_TRUE(bad["err"].get<std::string>().starts_with("invalid args `rate` for command `tts_speak`: ")) << bad;
  bad = f.call("tts_speak", {{"text", "x"}, {"rate", true}});
  EXPECT_TRUE(bad["err"].get<std::string>().starts_with("invalid args `rate` for command `tts_speak`: ")) << bad;
  EXPECT_EQ(f.starts().size(), 9u);

  // Every child has ended and been reaped: none is left a zombie.
  ASSERT_TRUE(eventually([&] {
    auto all = f.starts();
    return std::all_of(all.begin(), all.end(), [](const Start& s) { return s.ended; });
  }));
  EXPECT_TRUE(eventually([&] { return orvel::test_support::zombie_children(f.app->pid()) == 0; }));
}

TEST(Speech, AHangingCancelIsBoundedAndKeepsTheWindowsAnswering) {
  SpeechFixture f(true, {{"FAKE_SPD_CANCEL_SLEEP", "5"}});
  // Two speaks at once: each cancel is killed after its bound, and they run in call order
  // off the main thread, which keeps answering meanwhile.
  const auto began = std::chrono::steady_clock::now();
  json replies = f.app->eval(
      "const speak = (text) => window.__OV_API__.invoke('tts_speak', {text}).then((v) => ({ok: v, at: Date.now()}));"
      "const t0 = Date.now();"
      "const first = speak('one'), second = speak('two');"
      "const quick = await window.__OV_API__.invoke('orvel_window_ctl', {op: '?'}).then(() => -1, () => Date.now() - "
      "t0);"
      "const done = await Promise.all([first, second]);"
      "return {quick, first: done[0].at - t0, second: done[1].at - t0};");
  const auto took = std::chrono::steady_clock::now() - began;
  EXPECT_LT(replies["quick"].get<long long>(), 1000) << replies;
  EXPECT_GE(replies["first"].get<long long>(), 1900) << replies;
  EXPECT_GE(replies["second"].get<long long>(), replies["first"].get<long long>() + 1900) << replies;
  EXPECT_LT(took, 10s);
  ASSERT_TRUE(eventually([&] { return f.starts().size() == 4; }));
  const auto starts = f.starts();
  EXPECT_EQ(starts[0].args, (Args{"-C"}));
  EXPECT_EQ(starts[1].args, (Args{"-r", "0", "--", "one"}));
  EXPECT_EQ(starts[2].args, (Args{"-C"}));
  EXPECT_EQ(starts[3].args, (Args{"-r", "0", "--", "two"}));
  EXPECT_FALSE(starts[0].ended) << "the cancel was killed, not left to finish";
  EXPECT_TRUE(eventually([&] { return orvel::test_support::zombie_children(f.app->pid()) == 0; }));
}

TEST(Speech, WithoutTheProgramAndAfterItIsInstalled) {
  SpeechFixture f(false);
  EXPECT_EQ(f.call("tts_available"), (json{{"ok", false}}));
  EXPECT_EQ(f.call("tts_speak", {{"text", ""}}), (json{{"err", "no tts backend"}}));
  EXPECT_EQ(f.call("tts_stop"), (json{{"ok", nullptr}}));
  // Speaking follows the program at once; the availability answer is kept until restart.
  f.install();
  EXPECT_EQ(f.call("tts_speak", {{"text", "now"}}), (json{{"ok", nullptr}}));
  EXPECT_EQ(f.call("tts_available"), (json{{"ok", false}}));
  ASSERT_TRUE(eventually([&] { return f.starts().size() == 2; }));
  EXPECT_EQ(f.starts()[1].args, (Args{"-r", "0", "--", "now"}));
}

// The desktop bridge in the main window: a speech message posted to the window is
// spoken through the shell, and a ping gets its pong.
TEST(Speech, DesktopBridgeInTheMainWindow) {
  SpeechFixture f(true);
  json pong = f.app->eval(
      "return await new Promise((resolve) => {"
      " window.addEventListener('message', (e) => { if (e.data && e.data.type === 'orvel.tts.pong') resolve(e.data); "
      "});"
      " window.postMessage({type: 'orvel.tts.ping'}, '*');"
      " setTimeout(() => resolve(null), 5000); });");
  EXPECT_EQ(pong, (json{{"type", "orvel.tts.pong"}}));
  f.app->eval("window.postMessage({type: 'orvel.tts.speak', text: '  salaam  ', rate: 0.5}, '*'); return null;");
  ASSERT_TRUE(eventually([&] { return f.starts().size() == 2; }));
  EXPECT_EQ(f.starts()[1].args, (Args{"-r", "-50", "-l", "fa", "--", "salaam"}));
}

TEST(AppWindow, SecondInstanceIsStartedAndReaped) {
  e2e::App app;
  const std::string host = orvel::settings::kAppHost;
  auto call = [&](const json& args) {
    return app.eval("return await window.__OV_API__.invoke('orvel_open_app_window', " + args.dump() +
                    ").then((v) => ({ok: v}), (e) => ({err: e}));");
  };
  EXPECT_EQ(call({{"url", "http://" + host + "/x"}}), (json{{"err", "foreign host refused"}}));
  EXPECT_EQ(call({{"url", "https://other.example/"}}), (json{{"err", "foreign host refused"}}));
  EXPECT_EQ(call({{"url", "no address"}}), (json{{"err", "bad address"}}));
  EXPECT_EQ(call(json::object()), (json{{"err", "command orvel_open_app_window missing required key url"}}));
  EXPECT_TRUE(instances_under(app.pid()).empty());

  ASSERT_EQ(call({{"url", "https://" + host + ":443/app/chess?x=1"}}), (json{{"ok", nullptr}}));
  pid_t child = -1;
  ASSERT_TRUE(eventually([&] {
    auto all = instances_under(app.pid());
    if (all.empty()) return false;
    child = all.front();
    return true;
  }));
  // The child is seen from its fork on; its command line is the wanted one once its exec
  // is through.
  const std::string own = read_file("/proc/" + std::to_string(app.pid()) + "/cmdline");
  const std::string wanted = own.substr(0, own.find('\0') + 1) + "https://" + host + "/app/chess?x=1" + '\0';
  std::string cmdline;
  EXPECT_TRUE(eventually([&] {
    cmdline = read_file("/proc/" + std::to_string(child) + "/cmdline");
    return cmdline == wanted;
  })) << cmdline;
  // Once it ends, it is reaped: no zombie is left behind.
  ::kill(child, SIGKILL);
  EXPECT_TRUE(eventually([&] { return !fs::exists("/proc/" + std::to_string(child)); }));
}

}  // namespace
