// Which processes sysmon_kill refuses and in which order it would signal a tree, on a
// fixture table with a recording signaller: nothing here reaches a real process.
#include <gtest/gtest.h>

#include "proc_fixture.h"
#include "sysmon/process_kill.h"

namespace orvel::sysmon {
namespace {

using testing_support::FakeProcess;
using testing_support::FixtureTree;
using testing_support::write_process;

struct KillRules : testing::Test {
  FixtureTree tree;
  ProcessTable table;
  std::vector<uint32_t> signalled;
  EntrySignaller record = [this](const ProcessEntry& e) {
    signalled.push_back(e.pid);
    return true;
  };
  // The shell is 100, started by 50; 200 has two children, one of which has a child, and
  // a thread.
  void SetUp() override {
    testing_support::write_cpu_ticks(tree, 100, 1);
    write_process(tree, {.pid = 50, .ppid = 1, .threads = {51}});
    write_process(tree, {.pid = 100, .ppid = 50, .threads = {101}});
    write_process(tree, {.pid = 200, .ppid = 1});
    write_process(tree, {.pid = 210, .ppid = 200, .threads = {211}});
    write_process(tree, {.pid = 220, .ppid = 200});
    write_process(tree, {.pid = 230, .ppid = 210});
    write_process(tree, {.pid = 240, .ppid = 100});  // a child of the shell
    table.refresh(tree.root(), Threads::Listed);
  }
  ov::Result<KillOutcome> end(uint32_t target, bool tree_too = false) {
    return end_processes(tree.root(), table, target, tree_too, 100, record);
  }
};

TEST_F(KillRules, RefusedTargets) {
  // Low pids, the shell, its parent, and threads of either; none signalled.
  for (uint32_t pid : {0u, 1u, 2u, 3u, 4u, 100u, 50u, 101u, 51u})
    EXPECT_EQ(end(pid, true), ov::fail(std::string(kCannotEndError))) << pid;
  // A thread the table has not seen yet is known from /proc.
  tree.mkdir("/proc/100/task/102");
  EXPECT_EQ(end(102), ov::fail(std::string(kCannotEndError)));
  EXPECT_TRUE(signalled.empty());
}

TEST_F(KillRules, PidsThatDoNotFitOrDoNotExist) {
  auto outcome = end(4294967295u, true);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->asked, 1u);
  EXPECT_EQ(outcome->ended, 0u);
  EXPECT_EQ(end(2147483648u)->ended, 0u);
  outcome = end(777);
  EXPECT_EQ(outcome->asked, 1u);
  EXPECT_EQ(outcome->ended, 0u);
  EXPECT_TRUE(signalled.empty());
}

TEST_F(KillRules, TreeDeepestFirstTargetLast) {
  auto outcome = end(200, true);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(kill_list(table, 200, true, 100), (std::vector<uint32_t>{200, 210, 220, 211, 230}));
  EXPECT_EQ(signalled, (std::vector<uint32_t>{230, 211, 220, 210, 200}));
  EXPECT_EQ(outcome->asked, 5u);
  EXPECT_EQ(outcome->ended, 5u);

  // Without the tree, the target alone; the shell is never in a tree it descends from.
  signalled.clear();
  EXPECT_EQ(end(210)->asked, 1u);
  EXPECT_EQ(signalled, std::vector<uint32_t>{210});
  EXPECT_EQ(kill_list(table, 50, true, 100), (std::vector<uint32_t>{50, 51}));
}

}  // namespace
}  // namespace orvel::sysmon
