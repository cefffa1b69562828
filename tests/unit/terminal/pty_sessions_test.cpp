// The session table on real pseudo-terminals with real shells.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <string>
#include <thread>

#include "orvel/test_support/env_guard.h"
#include "orvel/test_support/eventually.h"
#include "orvel/test_support/scratch_dir.h"
#include "orvel/test_support/zombies.h"
#include "session_recorder.h"
#include "terminal/pty_sessions.h"

namespace orvel::terminal {
namespace {

using namespace std::chrono_literals;
using test_support::eventually;
using testing_support::Delivery;
using testing_support::SessionRecorder;
namespace fs = std::filesystem;

class PtySessionsTest : public testing::Test {
 protected:
  struct Started {
    uint32_t id;
    std::shared_ptr<SessionRecorder> recorder;
  };

  // Starts `shell` with its output open at once.
  Started start(SpawnRequest request, Delivery delivery = Delivery::Immediate) {
    auto recorder = std::make_shared<SessionRecorder>(delivery);
    auto spawned = m_sessions.spawn(request, SessionRecorder::sink(recorder));
    EXPECT_TRUE(spawned.has_value()) << spawned.error();
    if (!spawned) return {0, recorder};
    spawned->gate.open();
    return {spawned->id, recorder};
  }
  Started start_sh(std::optional<uint16_t> cols = std::nullopt, std::optional<uint16_t> rows = std::nullopt) {
    return start({.shell = "/bin/sh", .cols = cols, .rows = rows});
  }

  // A write's answer, whenever it comes.
  std::future<ov::Status> send(uint32_t id, std::string data) {
    auto answer = std::make_shared<std::promise<ov::Status>>();
    auto future = answer->get_future();
    m_sessions.write(id, std::move(data), [answer](ov::Status status) { answer->set_value(std::move(status)); });
    return future;
  }
  // A write to a shell that reads: answered as soon as the terminal has taken it.
  ov::Status write(uint32_t id, std::string data) {
    auto answer = send(id, std::move(data));
    if (answer.wait_for(10s) != std::future_status::ready) return ov::fail("not answered");
    return answer.get();
  }
  static bool answered(std::future<ov::Status>& f) { return f.wait_for(0s) == std::future_status::ready; }

  // A shell script used as the session's program.
  std::string script(const std::string& name, const std::string& body) {
    std::string path = (m_dir / name).string();
    std::ofstream(path) << "#!/bin/sh\n" << body;
    ::chmod(path.c_str(), 0755);
    return path;
  }

  static bool process_gone(pid_t pid) {
    // A zombie still has its /proc entry: gone means reaped.
    return !fs::exists("/proc/" + std::to_string(pid));
  }
  static pid_t number_after(const std::string& text, const std::string& label) {
    std::smatch m;
    if (!std::regex_search(text, m, std::regex(label + "=([0-9]+)"))) return 0;
    return static_cast<pid_t>(std::stol(m[1]));
  }

  test_support::ScratchDir m_scratch{"pty-sessions"};
  const fs::path m_dir = m_scratch.path();
  PtySessions m_sessions;
};

TEST_F(PtySessionsTest, IdsCountFromOneAndAFailedSpawnUsesNone) {
  auto first = start_sh();
  EXPECT_EQ(first.id, 1u);
  auto failed =
      m_sessions.spawn({.shell = "/nonexistent/shell"}, SessionRecorder::sink(std::make_shared<SessionRecorder>()));
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "No such file or directory (os error 2)");
  auto not_a_program =
      m_sessions.spawn({.shell = m_dir.string()}, SessionRecorder::sink(std::make_shared<SessionRecorder>()));
  ASSERT_FALSE(not_a_program.has_value());
  EXPECT_EQ(not_a_program.error(), "Permission denied (os error 13)");
  auto second = start_sh();
  EXPECT_EQ(second.id, 2u);
  m_sessions.kill(1);
  m_sessions.kill(2);
  EXPECT_TRUE(first.recorder->wait_for_exit());
  EXPECT_TRUE(second.recorder->wait_for_exit());
}

TEST_F(PtySessionsTest, SttySizeShowsTheClampedSize) {
  struct Case {
    std::optional<uint16_t> cols, rows;
    const char* expected;
  };
  for (const Case& c : std::vector<Case>{{std::nullopt, std::nullopt, "30 100"}, {0, 0, "2 10"}, {120, 40, "40 120"}}) {
    auto s = start_sh(c.cols, c.rows);
    ASSERT_TRUE(write(s.id, "stty size\n"));
    EXPECT_TRUE(s.recorder->wait_for_text(std::string(c.expected) + "\r\n"))
        << c.expected << " in " << s.recorder->text();
    m_sessions.kill(s.id);
  }
}

TEST_F(PtySessionsTest, ResizeIsClampedAndSeenByTheShell) {
  auto s = start_sh(80, 24);
  struct Case {
    uint16_t cols, rows;
    const char* expected;
  };
  for (const Case& c : std::vector<Case>{{5, 1, "2 10"}, {200, 50, "50 200"}}) {
    ASSERT_TRUE(m_sessions.resize(s.id, c.cols, c.rows));
    ASSERT_TRUE(write(s.id, "stty size\n"));
    EXPECT_TRUE(s.recorder->wait_for_text(std::string(c.expected) + "\r\n"))
        << c.expected << " in " << s.recorder->text();
  }
  m_sessions.kill(s.id);
}

TEST_F(PtySessionsTest, UnknownIdsAreNoSuchTerminalExceptForKill) {
  auto s = start_sh();
  EXPECT_EQ(write(s.id + 100, "x").error(), "no such terminal");
  EXPECT_EQ(m_sessions.resize(s.id + 100, 80, 24).error(), "no such terminal");
  m_sessions.kill(s.id + 100);  // nothing happens
  ASSERT_TRUE(write(s.id, "echo still=$((40+2))\n"));
  EXPECT_TRUE(s.recorder->wait_for_text("still=42"));
  m_sessions.kill(s.id);
}

TEST_F(PtySessionsTest, ShellSeesTheTerminalVariables) {
  test_support::EnvGuard term("TERM", "dumb"), colorterm("COLORTERM", "no"), program("TERM_PROGRAM", "other");
  auto s = start_sh();
  ASSERT_TRUE(write(s.id, "echo \"[$TERM|$COLORTERM|$TERM_PROGRAM]\"\n"));
  EXPECT_TRUE(s.recorder->wait_for_text("[xterm-256color|truecolor|OrvelTerminal]")) << s.recorder->text();
  m_sessions.kill(s.id);
}

TEST_F(PtySessionsTest, StartsInCwdOrHomeWithTheChildInItsOwnSession) {
  test_support::EnvGuard home("HOME", m_dir.string());
  // The program leads its own session with the terminal as its controlling terminal, and
  // inherits no descriptor beyond the standard streams (ls adds 3 for the folder it reads).
  std::string probe = script("probe",
                             "echo \"dir=$(pwd) sid=$(ps -o sid= -p $$ | tr -d ' ') pid=$$ "
                             "tty=$(ps -o tty= -p $$)\"\n"
                             "exec ls -m /proc/self/fd\n");
  auto in_tmp = start({.shell = probe, .cwd = "/tmp"});
  ASSERT_TRUE(in_tmp.recorder->wait_for_exit()) << in_tmp.recorder->text();
  std::string text = in_tmp.recorder->text();
  EXPECT_NE(text.find("dir=/tmp "), std::string::npos) << text;
  EXPECT_EQ(number_after(text, "sid"), number_after(text, "pid")) << text;
  EXPECT_NE(text.find("tty=pts/"), std::string::npos) << text;
  EXPECT_NE(text.find("\n0, 1, 2, 3\r\n"), std::string::npos) << text;
  m_sessions.kill(in_tmp.id);

  auto in_home = start({.shell = "/bin/sh", .cwd = "/etc/passwd"});
  ASSERT_TRUE(write(in_home.id, "echo dir=$(pwd)!\n"));
  EXPECT_TRUE(in_home.recorder->wait_for_text("dir=" + m_dir.string() + "!")) << in_home.recorder->text();
  m_sessions.kill(in_home.id);
}

TEST_F(PtySessionsTest, ShellExitGivesOneExitAfterTheLastData) {
  auto s = start_sh();
  ASSERT_TRUE(write(s.id, "echo bye; exit\n"));
  ASSERT_TRUE(s.recorder->wait_for_exit());
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(s.recorder->exits(), 1);
  EXPECT_FALSE(s.recorder->data_after_exit());
  EXPECT_NE(s.recorder->text().find("bye"), std::string::npos);
  EXPECT_EQ(s.recorder->last_id(), s.id);
  // The session stays stored until it is killed; killing it adds no second exit.
  auto late_write = write(s.id, "x");
  if (!late_write) {
    EXPECT_NE(late_write.error(), "no such terminal");
  }
  EXPECT_TRUE(m_sessions.resize(s.id, 90, 20));
  m_sessions.kill(s.id);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(s.recorder->exits(), 1);
  EXPECT_EQ(write(s.id, "x").error(), "no such terminal");
}

TEST_F(PtySessionsTest, KillEndsTheReaderEvenWithABackgroundJobHoldingTheTerminal) {
  auto s = start_sh();
  // The shell ignores SIGHUP and waits for its job, which ignores it too and keeps the
  // terminal open: only SIGKILL ends the shell, and only the kill ends the reading.
  ASSERT_TRUE(write(s.id, "trap '' HUP; sleep 1000 & echo bg=$! sh=$$; wait\n"));
  ASSERT_TRUE(s.recorder->wait_until([](const SessionRecorder& r) { return number_after(r.text(), "sh") > 0; }));
  pid_t job = number_after(s.recorder->text(), "bg");
  pid_t shell = number_after(s.recorder->text(), "sh");
  ASSERT_GT(job, 0);
  ASSERT_GT(shell, 0);

  m_sessions.kill(s.id);
  EXPECT_TRUE(s.recorder->wait_for_exit(2s));
  EXPECT_TRUE(eventually([&] { return process_gone(shell); }, 5s)) << "shell not reaped";
  EXPECT_FALSE(process_gone(job));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(s.recorder->exits(), 1);
  ::kill(job, SIGKILL);
}

TEST_F(PtySessionsTest, NothingIsEmittedBeforeTheGateOpens) {
  auto recorder = std::make_shared<SessionRecorder>();
  const std::string pid_file = (m_dir / "hello.pid").string();
  auto spawned = m_sessions.spawn({.shell = script("hello", "echo hello\necho $$ > " + pid_file + "\n")},
                                  SessionRecorder::sink(recorder));
  ASSERT_TRUE(spawned.has_value()) << spawned.error();
  // The script has printed and ended: its pid is written after the output, and the
  // process is then a zombie or already reaped.
  pid_t pid = 0;
  ASSERT_TRUE(eventually(
      [&] {
        std::ifstream in(pid_file);
        return (in >> pid) && pid > 0;
      },
      5s));
  ASSERT_TRUE(eventually([&] { return process_gone(pid) || test_support::is_zombie(pid); }, 5s));
  EXPECT_EQ(recorder->events(), 0u);
  EXPECT_EQ(recorder->exits(), 0);
  spawned->gate.open();
  EXPECT_TRUE(recorder->wait_for_exit());
  EXPECT_NE(recorder->text().find("hello"), std::string::npos);
  m_sessions.kill(spawned->id);
}

TEST_F(PtySessionsTest, WritesToAStoppedShellQueueInOrderWithoutBlocking) {
  std::string out = (m_dir / "input").string();
  constexpr size_t kBytes = 1 << 20;
  auto s = start({.shell = script("stopped",
                                  "stty raw -echo\necho pid=$$\nkill -STOP $$\n"
                                  "head -c " +
                                      std::to_string(kBytes) + " > " + out + "\necho done\nsleep 100\n")});
  ASSERT_TRUE(s.recorder->wait_for_text("pid="));
  ASSERT_TRUE(s.recorder->wait_for_text("\n"));
  pid_t pid = number_after(s.recorder->text(), "pid");
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(eventually(
      [&] {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        return line.find(") T ") != std::string::npos;
      },
      5s));

  // Far more than the terminal buffers; every write returns at once while the shell is
  // stopped, and those the terminal could not take stay unanswered.
  std::string expected;
  std::vector<std::future<ov::Status>> answers;
  for (size_t i = 0; expected.size() < kBytes; ++i) {
    std::string chunk = "<" + std::to_string(i) + ":" + std::string(i % 97, 'a' + i % 26) + ">";
    chunk.resize(std::min(chunk.size(), kBytes - expected.size()));
    expected += chunk;
    answers.push_back(send(s.id, std::move(chunk)));
  }
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(answered(answers.back())) << "answered before its text went to the terminal";
  ::kill(pid, SIGCONT);
  ASSERT_TRUE(s.recorder->wait_for_text("done", 20s)) << s.recorder->text();
  for (auto& a : answers) {
    ASSERT_EQ(a.wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(a.get());
  }
  std::ifstream in(out, std::ios::binary);
  std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected) << "input arrived out of order or changed";
  m_sessions.kill(s.id);
  EXPECT_TRUE(s.recorder->wait_for_exit());
}

TEST_F(PtySessionsTest, AWriteIsAnsweredWhenItsTextHasGoneToTheTerminal) {
  // The program reads nothing: the first write fills the terminal's buffer, the rest
  // wait with their answers, in order.
  auto s = start({.shell = script("deaf", "stty raw -echo\necho ready\nexec sleep 1000\n")});
  ASSERT_TRUE(s.recorder->wait_for_text("ready"));
  std::this_thread::sleep_for(100ms);
  std::vector<std::future<ov::Status>> answers;
  for (int i = 0; i < 3; ++i) answers.push_back(send(s.id, std::string(1 << 20, 'a' + i)));
  std::this_thread::sleep_for(300ms);
  for (auto& a : answers) EXPECT_FALSE(answered(a)) << "answered before its text was written";
  // The session ends first: every waiting write is told so.
  m_sessions.kill(s.id);
  for (auto& a : answers) {
    ASSERT_EQ(a.wait_for(5s), std::future_status::ready);
    auto status = a.get();
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error(), "Input/output error (os error 5)");
  }
  EXPECT_TRUE(s.recorder->wait_for_exit());
}

TEST_F(PtySessionsTest, WritesAfterTheShellEndedFailAtOnce) {
  auto s = start_sh();
  ASSERT_TRUE(write(s.id, "exit\n"));
  ASSERT_TRUE(s.recorder->wait_for_exit());
  auto late = send(s.id, std::string(1 << 20, 'x'));
  ASSERT_EQ(late.wait_for(5s), std::future_status::ready) << "a write to an ended session was left waiting";
  auto status = late.get();
  ASSERT_FALSE(status);
  EXPECT_NE(status.error(), "no such terminal");
  m_sessions.kill(s.id);
}

TEST_F(PtySessionsTest, FloodIsHeldBackWhileUndeliveredAndNothingIsLost) {
  constexpr size_t kBytes = 4 * kBacklogCeiling;
  auto s =
      start({.shell = script("flood", "stty -onlcr\nyes | head -c " + std::to_string(kBytes) + "\n")}, Delivery::Held);
  // With nothing delivered the reader stops at one of its bounds (bytes or events not yet
  // delivered), and the producer waits.
  ASSERT_TRUE(s.recorder->wait_until(
      [](const SessionRecorder& r) { return r.outstanding() >= kBacklogStart || r.held_events() >= kEventsPause; },
      10s));
  std::this_thread::sleep_for(300ms);
  size_t held = s.recorder->held_events();
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(s.recorder->held_events(), held) << "the reader went on reading";
  EXPECT_LE(s.recorder->outstanding(), kBacklogStart + kEventBytes + kReadChunk);
  EXPECT_LE(held, kEventsPause);
  EXPECT_EQ(s.recorder->exits(), 0);

  // A slow page: take the text in a few events at a time until the producer is done.
  std::atomic<bool> stop{false};
  std::thread page([&] {
    while (!stop) {
      if (s.recorder->deliver_held(4) == 0) std::this_thread::sleep_for(1ms);
    }
  });
  bool ended = s.recorder->wait_for_exit(60s);
  stop = true;
  page.join();
  ASSERT_TRUE(ended);
  EXPECT_LE(s.recorder->max_outstanding(), kBacklogCeiling + kEventBytes + kReadChunk);
  EXPECT_LE(s.recorder->max_held_events(), kEventsPause);
  std::string text = s.recorder->text();
  ASSERT_EQ(text.size(), kBytes);
  EXPECT_EQ(text.find_first_not_of("y\n"), std::string::npos);
  for (size_t i = 0; i < text.size(); i += 2) {
    if (text.compare(i, 2, "y\n") != 0) {
      ADD_FAILURE() << "stream broken at byte " << i;
      break;
    }
  }
  m_sessions.kill(s.id);
}

TEST_F(PtySessionsTest, WhileThePageIsBehindSmallWritesGatherIntoFullerEvents) {
  // Three thousand short lines, each its own write.
  constexpr int kLines = 3000;
  auto s = start({.shell = script("drip", "stty -onlcr\nawk 'BEGIN { for (i = 0; i < " + std::to_string(kLines) +
                                              "; i++) { printf \"line %d\\n\", i; fflush() } }'\n")},
                 Delivery::Held);
  ASSERT_TRUE(s.recorder->wait_for_exit(20s));
  std::string expected;
  for (int i = 0; i < kLines; ++i) expected += "line " + std::to_string(i) + "\n";
  EXPECT_EQ(s.recorder->text(), expected);
  // The first event goes at once; while it waits for the page, what follows gathers into
  // events of up to kEventBytes (or what came within the gather time), so the events are
  // far fewer than the writes.
  EXPECT_LT(s.recorder->events(), kLines / 10u);
  s.recorder->deliver_held();
  m_sessions.kill(s.id);
}

}  // namespace
}  // namespace orvel::terminal
