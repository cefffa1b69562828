// sysmon_kill against real processes. The program refuses to run its cases unless it was
// started as the first process of a new pid namespace (unshare --pid --fork --mount-proc):
// there, a regression can only signal the test's own processes, never the machine's.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "orvel/base/process.h"
#include "orvel/test_support/eventually.h"
#include "orvel/test_support/scratch_dir.h"
#include "sysmon/process_kill.h"

namespace orvel::sysmon {
namespace {

using namespace std::chrono_literals;

constexpr const char* kStage = "ORVEL_SYSMON_KILL_STAGE";
const SystemRoot kRoot;

struct RealKill : testing::Test {
  ProcessTable table;
  std::vector<uint32_t> signalled;
  uint32_t self = static_cast<uint32_t>(::getpid());

  // sysmon_kill's work: `table` is what the page was shown.
  ov::Result<KillOutcome> end(uint32_t target, bool tree) {
    return refresh_and_end(kRoot, table, target, tree, self, [this](const ProcessEntry& e) {
      signalled.push_back(e.pid);
      return signal_entry(kRoot, e);
    });
  }
  static std::unique_ptr<base::ChildProcess> start(const std::string& script) {
    auto child = base::ChildProcess::spawn({.program = "sh", .args = {"-c", script}}, {.in = base::Stdio::null()});
    EXPECT_TRUE(child) << (child ? "" : child.error());
    return child ? std::move(*child) : nullptr;
  }
  // The processes (not threads) of the table whose parent is `pid`.
  std::vector<uint32_t> children_of(uint32_t pid) const {
    std::vector<uint32_t> kids;
    for (const auto& e : table.entries())
      if (e.parent == pid && e.kind != ThreadKind::User) kids.push_back(e.pid);
    return kids;
  }
};

TEST_F(RealKill, RefusedTargetsAreNotSignalled) {
  ASSERT_GE(self, 5u);
  const uint32_t parent = static_cast<uint32_t>(::getppid());
  ASSERT_GE(parent, 5u);
  std::atomic<pid_t> tid = 0;
  std::atomic<bool> stop = false;
  std::thread worker([&] {
    tid = static_cast<pid_t>(::syscall(SYS_gettid));
    while (!stop) std::this_thread::sleep_for(5ms);
  });
  while (tid == 0) std::this_thread::sleep_for(1ms);
  for (uint32_t pid : {0u, 1u, 2u, 3u, 4u, self, parent, static_cast<uint32_t>(tid.load())})
    EXPECT_EQ(end(pid, true), ov::fail(std::string(kCannotEndError))) << pid;
  stop = true;
  worker.join();

  auto outcome = end(4294967295u, true);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->asked, 1u);
  EXPECT_EQ(outcome->ended, 0u);
  EXPECT_TRUE(signalled.empty());
}

TEST_F(RealKill, TreeInRecordedOrder) {
  // Each shell becomes a sleep that keeps its children: no member ends by itself when a
  // child of it is signalled, so every signal has a process to reach.
  auto target = start("sleep 100 & sh -c 'sleep 100 & exec sleep 100' & exec sleep 100");
  ASSERT_TRUE(target);
  const uint32_t t = static_cast<uint32_t>(target->pid());
  // Two children, one of them with a child of its own.
  bool grown = false;
  for (int i = 0; i < 500 && !grown; ++i) {
    table.refresh(kRoot);
    auto kids = children_of(t);
    size_t grandchildren = 0;
    for (uint32_t kid : kids) grandchildren += children_of(kid).size();
    grown = kids.size() == 2 && grandchildren == 1;
    if (!grown) std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(grown);

  auto outcome = end(t, true);
  ASSERT_TRUE(outcome);
  const auto list = kill_list(table, t, true, self);
  EXPECT_EQ(outcome->asked, 4u);
  EXPECT_EQ(outcome->ended, 4u);
  EXPECT_EQ(signalled, std::vector<uint32_t>(list.rbegin(), list.rend()));
  EXPECT_EQ(signalled.back(), t);
  auto waited = target->wait(10s);
  ASSERT_TRUE(waited);
  EXPECT_EQ(waited->status, base::ExitStatus::signaled(SIGTERM));
  // The others end too (gone, or ended and waiting for the namespace's first process): a
  // signalled process takes its own time to go.
  for (uint32_t pid : list)
    EXPECT_TRUE(test_support::eventually([&] {
      table.refresh(kRoot);
      const ProcessEntry* e = table.find(pid);
      return !e || e->state == 'Z';
    })) << pid;
}

TEST_F(RealKill, AProcessStartedAgainUnderItsPidIsNotSignalled) {
  auto child = start("exec sleep 100");
  ASSERT_TRUE(child);
  table.refresh(kRoot);
  const ProcessEntry* seen = table.find(static_cast<uint32_t>(child->pid()));
  ASSERT_NE(seen, nullptr);
  ProcessEntry other = *seen;
  other.start_ticks += 1;  // what a process that had this pid before would carry
  EXPECT_FALSE(signal_entry(kRoot, other));
  EXPECT_FALSE(child->try_reap());
  EXPECT_TRUE(signal_entry(kRoot, *seen));
  auto waited = child->wait(10s);
  ASSERT_TRUE(waited);
  EXPECT_EQ(waited->status, base::ExitStatus::signaled(SIGTERM));
}

// Makes the next process started get `pid`; false when the namespace refuses.
bool next_pid_is(uint32_t pid) {
  std::ofstream last("/proc/sys/kernel/ns_last_pid");
  last << pid - 1;
  last.flush();
  return static_cast<bool>(last);
}

// Whether `pid` is a running process (not gone, not a zombie) whose parent is `parent`.
bool running_child(uint32_t pid, uint32_t parent) {
  ProcessTable probe;
  probe.refresh(kRoot);
  const ProcessEntry* e = probe.find(pid);
  return e && e->state != 'Z' && e->parent == parent;
}

// The pid of the page's listing ends and a new process takes it: neither the new process
// nor (with the tree) its children are signalled. Once the page has been shown the new
// process, it can be ended.
TEST_F(RealKill, APidTakenSinceTheListingIsNotSignalled) {
  for (const bool tree : {false, true}) {
    SCOPED_TRACE(tree ? "tree" : "alone");
    signalled.clear();
    auto listed = start("exec sleep 100");
    ASSERT_TRUE(listed);
    const uint32_t pid = static_cast<uint32_t>(listed->pid());
    table.refresh(kRoot);
    ASSERT_NE(table.find(pid), nullptr);
    listed->signal(SIGKILL);
    ASSERT_TRUE(listed->wait(10s));
    std::this_thread::sleep_for(50ms);  // a later clock tick than the listed process's start
    if (!next_pid_is(pid)) GTEST_SKIP() << "ns_last_pid cannot be written here";
    auto taker = start("sleep 100 & wait");
    ASSERT_TRUE(taker);
    ASSERT_EQ(static_cast<uint32_t>(taker->pid()), pid);
    for (int i = 0; i < 500 && !running_child(pid + 1, pid); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(running_child(pid + 1, pid));

    auto outcome = end(pid, tree);
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(outcome->asked, 1u);
    EXPECT_EQ(outcome->ended, 0u);
    EXPECT_TRUE(signalled.empty());
    EXPECT_FALSE(taker->try_reap());
    EXPECT_TRUE(running_child(pid + 1, pid));

    // The table now shows the process that has the pid.
    outcome = end(pid, tree);
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(outcome->ended, tree ? 2u : 1u);
    auto waited = taker->wait(10s);
    ASSERT_TRUE(waited);
    EXPECT_EQ(waited->status, base::ExitStatus::signaled(SIGTERM));
    if (!tree) ::kill(static_cast<pid_t>(pid + 1), SIGKILL);
  }
}

// A child of the target in the page's listing ends and a new child of the target takes
// its pid: the target ends, the new child is not signalled.
TEST_F(RealKill, AChildsPidTakenSinceTheListingIsNotSignalled) {
  const test_support::ScratchDir dir("sysmon-kill");
  const std::string fifo = dir / "go";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Between the two reads the shell starts nothing, so the pid of the next child is the
  // test's to choose.
  auto target = start("sleep 100 & read x < " + fifo + "; kill $!; wait $!; read y < " + fifo + "; sleep 100 & wait");
  ASSERT_TRUE(target);
  const uint32_t t = static_cast<uint32_t>(target->pid());
  std::vector<uint32_t> kids;
  for (int i = 0; i < 500 && kids.size() != 1; ++i) {
    table.refresh(kRoot);
    kids = children_of(t);
    if (kids.size() != 1) std::this_thread::sleep_for(10ms);
  }
  ASSERT_EQ(kids.size(), 1u);
  const uint32_t child = kids[0];
  std::ofstream(fifo) << "1\n";
  for (int i = 0; i < 500 && std::filesystem::exists("/proc/" + std::to_string(child)); ++i)
    std::this_thread::sleep_for(10ms);
  ASSERT_FALSE(std::filesystem::exists("/proc/" + std::to_string(child)));
  std::this_thread::sleep_for(50ms);
  if (!next_pid_is(child)) GTEST_SKIP() << "ns_last_pid cannot be written here";
  std::ofstream(fifo) << "2\n";
  for (int i = 0; i < 500 && !running_child(child, t); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(running_child(child, t));

  auto outcome = end(t, true);
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(outcome->asked, 2u);
  EXPECT_EQ(outcome->ended, 1u);
  EXPECT_EQ(signalled, std::vector<uint32_t>{t});
  auto waited = target->wait(10s);
  ASSERT_TRUE(waited);
  EXPECT_EQ(waited->status, base::ExitStatus::signaled(SIGTERM));
  ProcessTable probe;
  probe.refresh(kRoot);
  const ProcessEntry* taken = probe.find(child);
  ASSERT_NE(taken, nullptr);
  EXPECT_NE(taken->state, 'Z');
  ::kill(static_cast<pid_t>(child), SIGKILL);
}

// The first process of the namespace: uses up pids 2 to 5, then runs the cases under a
// shell, so that both the test and its parent have pids of 5 or more.
int run_as_namespace_init(int argc, char** argv) {
  for (int i = 0; i < 4; ++i) {
    auto filler = base::run_and_wait({.program = "true"}, base::Streams::Null);
    if (!filler) return 1;
  }
  std::vector<std::string> args = {"-c", "\"$0\" \"$@\"; exit $?"};
  for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);
  ::setenv(kStage, "cases", 1);
  auto cases = base::run_and_wait({.program = "sh", .args = args}, base::Streams::Inherit);
  if (!cases) {
    std::fprintf(stderr, "could not run the cases: %s\n", cases.error().c_str());
    return 1;
  }
  return cases->status.success() ? 0 : 1;
}

}  // namespace
}  // namespace orvel::sysmon

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const char* stage = std::getenv(orvel::sysmon::kStage);
  if (!stage && ::getpid() == 1) return orvel::sysmon::run_as_namespace_init(argc, argv);
  if (!stage || std::string_view(stage) != "cases") {
    std::fprintf(stderr,
                 "refusing to signal processes outside a private pid namespace: "
                 "run under unshare --pid --fork --mount-proc\n");
    return 1;
  }
  return RUN_ALL_TESTS();
}
