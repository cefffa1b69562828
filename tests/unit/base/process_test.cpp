// The process helper with real child processes: exit statuses, exec failures, the PATH
// lookup, capture with its cap and time-out, the state a child starts in, and reaping.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "orvel/base/nul.h"
#include "orvel/base/process.h"
#include "orvel/test_support/scratch_dir.h"

namespace orvel::base {

void PrintTo(const ExitStatus& s, std::ostream* os) {
  *os << (s.kind == ExitStatus::Kind::Exited ? "exit " : "signal ") << s.value;
}

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

Command sh(const std::string& script) { return Command{"/bin/sh", {"-c", script}}; }

class ProcessTest : public testing::Test {
 protected:
  test_support::ScratchDir m_scratch{"base-test"};
  const std::string m_dir = m_scratch.path();

  std::string write_file(const std::string& name, const std::string& text, mode_t mode) {
    std::string path = m_dir + "/" + name;
    std::ofstream(path) << text;
    ::chmod(path.c_str(), mode);
    return path;
  }
};

TEST_F(ProcessTest, ExitStatusIsTheCodeOrTheSignal) {
  struct Case {
    Command command;
    ExitStatus status;
  };
  const Case cases[] = {
      {{"true"}, ExitStatus::exited(0)},
      {{"false"}, ExitStatus::exited(1)},
      {sh("exit 7"), ExitStatus::exited(7)},
      {sh("kill -TERM $$"), ExitStatus::signaled(SIGTERM)},
      {sh("kill -KILL $$"), ExitStatus::signaled(SIGKILL)},
  };
  for (const auto& c : cases) {
    auto done = run_and_wait(c.command, Streams::Null);
    ASSERT_TRUE(done.has_value()) << done.error();
    EXPECT_EQ(done->status, c.status) << c.command.program;
    EXPECT_FALSE(done->timed_out);
  }
}

TEST_F(ProcessTest, FailuresToStartComeBackAsTheirErrorText) {
  std::string plain = write_file("plain", "#!/bin/sh\nexit 0\n", 0644);
  struct Case {
    Command command;
    std::string error;
  };
  const Case cases[] = {
      {{"orvel-no-such-program"}, "No such file or directory (os error 2)"},
      {{m_dir + "/missing"}, "No such file or directory (os error 2)"},
      {{""}, "No such file or directory (os error 2)"},
      {{plain}, "Permission denied (os error 13)"},
      {{m_dir}, "Permission denied (os error 13)"},
      {{"true", {}, m_dir + "/no-such-dir"}, "No such file or directory (os error 2)"},
      {{std::string("tr\0ue", 5)}, std::string(kNulInPathError)},
      {{"true", {std::string("a\0b", 3)}}, std::string(kNulInPathError)},
      {{"true", {}, std::string("/tmp\0x", 6)}, std::string(kNulInPathError)},
  };
  for (const auto& c : cases) {
    auto done = run_and_wait(c.command, Streams::Null);
    ASSERT_FALSE(done.has_value()) << c.command.program;
    EXPECT_EQ(done.error(), c.error) << c.command.program;
  }
}

TEST_F(ProcessTest, ScriptWithoutInterpreterLineIsNotRunThroughTheShell) {
  std::string marker = m_dir + "/ran";
  std::string script = write_file("script", "touch " + marker + "\n", 0755);
  for (const Command& command : {Command{script}, Command{"script", {}, std::nullopt, {{"PATH=" + m_dir}}}}) {
    auto done = run_and_wait(command, Streams::Null);
    ASSERT_FALSE(done.has_value()) << command.program;
    EXPECT_EQ(done.error(), "Exec format error (os error 8)");
  }
  EXPECT_FALSE(fs::exists(marker));
}

TEST_F(ProcessTest, BareNamesAreLookedUpInTheChildsPath) {
  write_file("probe", "#!/bin/sh\necho found\n", 0755);
  write_file("shadowed", "#!/bin/sh\necho wrong\n", 0644);  // not executable: skipped
  std::string other = m_dir + "/other";
  fs::create_directory(other);
  write_file("other/shadowed", "#!/bin/sh\necho right\n", 0755);
  std::vector<std::string> env = {"PATH=/nonexistent:" + m_dir + ":" + other};

  EXPECT_EQ(find_program({"shadowed", {}, std::nullopt, env}), other + "/shadowed");
  EXPECT_EQ(find_program({"/bin/sh"}), "/bin/sh");
  EXPECT_FALSE(find_program({"no-such-program", {}, std::nullopt, env}));
  auto probe = run_and_capture({"probe", {}, std::nullopt, env}, 1024);
  ASSERT_TRUE(probe.has_value()) << probe.error();
  EXPECT_EQ(probe->output, "found\n");
  auto shadowed = run_and_capture({"shadowed", {}, std::nullopt, env}, 1024);
  ASSERT_TRUE(shadowed.has_value()) << shadowed.error();
  EXPECT_EQ(shadowed->output, "right\n");
  // No PATH in the child's environment: the default one finds cat. argv[0] is the name
  // as given, not the path found.
  auto bare = run_and_capture({"cat", {"/proc/self/cmdline"}, std::nullopt, std::vector<std::string>{}}, 1024);
  ASSERT_TRUE(bare.has_value()) << bare.error();
  EXPECT_EQ(bare->output, std::string("cat\0/proc/self/cmdline\0", 23));
}

TEST_F(ProcessTest, CaptureJoinsBothStreamsWithDirectoryAndEnvironment) {
  auto both = run_and_capture(sh("printf out; printf err >&2; printf more"), 1024);
  ASSERT_TRUE(both.has_value()) << both.error();
  EXPECT_EQ(both->output, "outerrmore");
  EXPECT_EQ(both->status, ExitStatus::exited(0));
  EXPECT_FALSE(both->truncated);
  auto out_only =
      run_and_capture(sh("printf out; printf err >&2; printf more"), 1024, std::nullopt, CaptureStreams::Stdout);
  ASSERT_TRUE(out_only.has_value()) << out_only.error();
  EXPECT_EQ(out_only->output, "outmore");

  auto where = run_and_capture({"/bin/sh", {"-c", "pwd; echo $ORVEL_PROBE; cat"}, m_dir, {{"ORVEL_PROBE=here"}}}, 1024);
  ASSERT_TRUE(where.has_value()) << where.error();
  // Standard input is /dev/null, so cat ends at once.
  EXPECT_EQ(where->output, m_dir + "\nhere\n");
}

TEST_F(ProcessTest, CaptureKeepsTheCapAndDrainsTheRest) {
  // Far more than a pipe holds: the child only ends if the rest is read.
  auto big = run_and_capture(sh("head -c 1000000 /dev/zero; exit 3"), 1000);
  ASSERT_TRUE(big.has_value()) << big.error();
  EXPECT_EQ(big->output, std::string(1000, '\0'));
  EXPECT_TRUE(big->truncated);
  EXPECT_EQ(big->status, ExitStatus::exited(3));
  EXPECT_FALSE(big->timed_out);
}

TEST_F(ProcessTest, TimeOutKillsAndReaps) {
  auto captured = run_and_capture(sh("echo started; exec sleep 30"), 1024, 200ms);
  ASSERT_TRUE(captured.has_value()) << captured.error();
  EXPECT_TRUE(captured->timed_out);
  EXPECT_EQ(captured->status, ExitStatus::signaled(SIGKILL));
  EXPECT_EQ(captured->output, "started\n");

  auto waited = run_and_wait({"sleep", {"30"}}, Streams::Null, 100ms);
  ASSERT_TRUE(waited.has_value()) << waited.error();
  EXPECT_TRUE(waited->timed_out);
  EXPECT_EQ(waited->status, ExitStatus::signaled(SIGKILL));

  auto quick = run_and_wait({"true"}, Streams::Null, 10s);
  ASSERT_TRUE(quick.has_value()) << quick.error();
  EXPECT_FALSE(quick->timed_out);
  EXPECT_EQ(quick->status, ExitStatus::exited(0));
}

// True once `pid`, a program named `name` that this test started, has ended: gone, a
// zombie waiting for its reaper, or the number taken by another program.
bool ended_soon(pid_t pid, const std::string& name) {
  for (int i = 0; i < 500; ++i) {
    // getline, not a stream iterator: a process reaped before the read fails the stream
    // instead of throwing.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    if (!stat || line.find(" (" + name + ") ") == std::string::npos) return true;
    std::istringstream rest(line.substr(line.rfind(')') + 1));
    char state = 0;
    rest >> state;
    if (state == 'Z' || state == 'X') return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

// The pid a script wrote into `path`; 0 when there is none.
pid_t pid_in(const std::string& path) {
  pid_t pid = 0;
  std::ifstream(path) >> pid;
  return pid;
}

TEST_F(ProcessTest, TimeOutEndsEverythingTheChildStartedInItsGroup) {
  const std::string pid_file = m_dir + "/pid";
  // The background sleep holds the output pipe as well; only the end of the group lets
  // the call return.
  const Command script = sh("sleep 300 & echo $! > '" + pid_file + "'; wait");
  auto captured = run_and_capture(script, 1024, 1s);
  ASSERT_TRUE(captured.has_value()) << captured.error();
  EXPECT_TRUE(captured->timed_out);
  ASSERT_NE(pid_in(pid_file), 0);
  EXPECT_TRUE(ended_soon(pid_in(pid_file), "sleep"));

  fs::remove(pid_file);
  auto waited = run_and_wait(script, Streams::Null, 1s);
  ASSERT_TRUE(waited.has_value()) << waited.error();
  EXPECT_TRUE(waited->timed_out);
  ASSERT_NE(pid_in(pid_file), 0);
  EXPECT_TRUE(ended_soon(pid_in(pid_file), "sleep"));

  // Without a time-out the child stays in this process's group.
  auto group = run_and_capture(sh("ps -o pgid= -p $$"), 1024);
  ASSERT_TRUE(group.has_value()) << group.error();
  EXPECT_EQ(std::stoi(group->output), ::getpgrp());
}

TEST_F(ProcessTest, ChildrenWithATimeOutEndWithTheApplication) {
  // The helper waits for such a child on a thread and exits while it still runs.
  const std::string pid_file = m_dir + "/pids";
  auto helper = run_and_wait({ORVEL_EXIT_HELPER, {pid_file}}, Streams::Inherit, 60s);
  ASSERT_TRUE(helper.has_value()) << helper.error();
  EXPECT_EQ(helper->status, ExitStatus::exited(0));
  std::ifstream pids(pid_file);
  pid_t shell = 0, sleep = 0;
  pids >> shell >> sleep;
  ASSERT_NE(sleep, 0);
  EXPECT_TRUE(ended_soon(sleep, "sleep"));
  EXPECT_TRUE(ended_soon(shell, "sh"));
}

TEST_F(ProcessTest, CaptureEndsWithTheChildNotWithItsDescendants) {
  // The background sleep keeps the pipe open after the shell has ended.
  auto done = run_and_capture(sh("sleep 3 & echo done"), 1024, 60s);
  ASSERT_TRUE(done.has_value()) << done.error();
  EXPECT_EQ(done->output, "done\n");
  EXPECT_FALSE(done->timed_out);
}

TEST_F(ProcessTest, ChildStartsWithDefaultSignalsAndNoInheritedDescriptors) {
  // What this process has changed must not reach the child.
  sigset_t blocked, old_mask;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &old_mask), 0);
  struct sigaction ignore {
  }, old_usr2{};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGUSR2, &ignore, &old_usr2), 0);
  int leaked = ::open("/dev/null", O_RDONLY);  // not close-on-exec
  ASSERT_GE(leaked, 0);
  ASSERT_GE(::dup2(leaked, 57), 0);

  auto status = run_and_capture({"cat", {"/proc/self/status"}}, 1 << 16);
  auto fds = run_and_capture({"ls", {"/proc/self/fd"}}, 1 << 16);

  ::close(57);
  ::close(leaked);
  ::sigaction(SIGUSR2, &old_usr2, nullptr);
  ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);

  ASSERT_TRUE(status.has_value()) << status.error();
  EXPECT_NE(status->output.find("SigBlk:\t0000000000000000\n"), std::string::npos) << status->output;
  EXPECT_NE(status->output.find("SigIgn:\t0000000000000000\n"), std::string::npos) << status->output;
  ASSERT_TRUE(fds.has_value()) << fds.error();
  // 0 to 2, and the descriptor ls opens to list the folder.
  EXPECT_EQ(fds->output, "0\n1\n2\n3\n");
}

// True once `pid` is no zombie child of this process any more.
bool reaped_soon(pid_t pid) {
  for (int i = 0; i < 500; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    // "pid (comm) state ppid ...": comm may hold blanks, so read after the last ")".
    std::istringstream rest(line.substr(line.rfind(')') + 1));
    char state = 0;
    pid_t ppid = 0;
    rest >> state >> ppid;                // running, or a zombie waiting for its reaper
    if (ppid != ::getpid()) return true;  // the number belongs to someone else now
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

TEST_F(ProcessTest, DetachedAndAbandonedChildrenLeaveNoZombie) {
  // A child still waited for by its owner keeps its status: the reaper takes only its own.
  auto kept = ChildProcess::spawn({"sh", {"-c", "sleep 0.5; exit 4"}});
  ASSERT_TRUE(kept.has_value()) << kept.error();

  auto quick = spawn_detached({"true"}, Streams::Null);
  ASSERT_TRUE(quick.has_value()) << quick.error();
  auto slow = spawn_detached({"sleep", {"0.2"}}, Streams::Inherit);
  ASSERT_TRUE(slow.has_value()) << slow.error();
  pid_t abandoned = 0;
  {
    auto child = ChildProcess::spawn({"sleep", {"0.2"}});
    ASSERT_TRUE(child.has_value()) << child.error();
    abandoned = (*child)->pid();
  }
  EXPECT_TRUE(reaped_soon(*quick));
  EXPECT_TRUE(reaped_soon(*slow));
  EXPECT_TRUE(reaped_soon(abandoned));

  auto status = (*kept)->wait();
  ASSERT_TRUE(status.has_value()) << status.error();
  EXPECT_EQ(status->status, ExitStatus::exited(4));
}

}  // namespace
}  // namespace orvel::base
