// The process table and its rows on a fixture /proc: the stat format, threads, reused
// pids, late processes, CPU figures and the names shown.
#include <gtest/gtest.h>

#include "proc_fixture.h"
#include "sysmon/process_rows.h"
#include "sysmon/process_table.h"
#include "sysmon/user_list.h"

namespace orvel::sysmon {
namespace {

using nlohmann::json;
using testing_support::FakeProcess;
using testing_support::FixtureTree;
using testing_support::write_cpu_ticks;
using testing_support::write_process;

TEST(ProcessStat, NameWithBlanksAndParentheses) {
  FakeProcess p{.pid = 42, .ppid = 7, .name = "a) (b c", .state = 'R', .utime = 5, .stime = 6, .start_ticks = 777};
  auto stat = parse_stat(testing_support::stat_line(p));
  ASSERT_TRUE(stat);
  EXPECT_EQ(stat->name, "a) (b c");
  EXPECT_EQ(stat->state, 'R');
  EXPECT_EQ(stat->ppid, 7u);
  EXPECT_EQ(stat->cpu_ticks, 11u);
  EXPECT_EQ(stat->start_ticks, 777u);
  EXPECT_FALSE(parse_stat("42 (x) S 1 2"));
  EXPECT_FALSE(parse_stat("no parentheses"));
}

TEST(ProcessFiles, StatusIoCmdlineAndPasswd) {
  EXPECT_EQ(parse_status_uid("Name:\tx\nUid:\t1000\t0\t0\t0\n"), 1000u);
  EXPECT_FALSE(parse_status_uid("Name: x\n"));
  EXPECT_EQ(parse_io("read_bytes: 4096\nwrite_bytes: 8192\ncancelled_write_bytes: 1\n"),
            (std::pair<uint64_t, uint64_t>{4096, 8192}));
  EXPECT_EQ(parse_cmdline(std::string("sh\0-c\0echo a b\0", 15)), (std::vector<std::string>{"sh", "-c", "echo a b"}));
  EXPECT_EQ(parse_cmdline("sshd: user@pts/0"), (std::vector<std::string>{"sshd: user@pts/0"}));

  auto users = parse_passwd(
      "root:x:0:0:root:/root:/bin/bash\nbroken:x:abc:0::/:\n+plus:x:+5:+5::/:\nshort:x:7\ntwin:x:0:0::/:\n");
  ASSERT_EQ(users.size(), 3u);
  EXPECT_EQ(user_name(users, 0), "root");  // the first entry of an id wins
  EXPECT_EQ(user_name(users, 5), "+plus");
  EXPECT_FALSE(user_name(users, 7));
}

struct TableFixture : testing::Test {
  FixtureTree tree;
  ProcessTable table;
  std::vector<UserEntry> users = {{"root", 0, 0}, {"ada", 1000, 1000}};

  void SetUp() override {
    write_cpu_ticks(tree, 1000, 4);
    tree.write("/proc/uptime", "500.5 100.0\n");
  }
  json row(uint32_t pid) const {
    for (const auto& r : process_rows(table, users))
      if (r["pid"] == pid) return r;
    return nullptr;
  }
};

TEST_F(TableFixture, ProcessesKernelThreadsAndThreads) {
  write_process(tree, {.pid = 1, .ppid = 0, .name = "init", .uid = 0, .args = {"/sbin/init"}, .exe = "/sbin/init"});
  write_process(tree, {.pid = 2, .ppid = 0, .name = "kthreadd", .flags = 0x00200000, .uid = 0, .args = {}, .exe = ""});
  write_process(tree, {.pid = 300,
                       .ppid = 1,
                       .name = "server",
                       .state = 'D',
                       .start_ticks = 20000,
                       .rss_pages = 3,
                       .args = {"server", "--port", "80"},
                       .threads = {301, 302}});
  table.refresh(tree.root(), Threads::Listed);

  ASSERT_EQ(table.entries().size(), 5u);
  const ProcessEntry* thread = table.find(302);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(thread->kind, ThreadKind::User);
  EXPECT_EQ(thread->parent, 300u);
  EXPECT_EQ(table.find(2)->kind, ThreadKind::Kernel);

  json rows = process_rows(table, users);
  std::vector<uint32_t> pids;
  for (const auto& r : rows) pids.push_back(r["pid"]);
  EXPECT_EQ(pids, (std::vector<uint32_t>{1, 2, 300}));  // threads never appear; kernel threads do
  json server = rows[2];
  EXPECT_EQ(server, (json{{"cmd", "server --port 80"},
                          {"cpu", 0.0},
                          {"exe", "/usr/bin/proc"},
                          {"mem", 3 * 4096},
                          {"name", "server"},
                          {"pid", 300},
                          {"ppid", 1},
                          {"read", 0},
                          {"run", 300},
                          {"start", 1700000200},
                          {"status", "other"},
                          {"user", "ada"},
                          {"vmem", 409600},
                          {"written", 0}}));
  EXPECT_EQ(rows[0]["ppid"], nullptr);
  EXPECT_EQ(rows[1]["exe"], nullptr);
  EXPECT_EQ(rows[1]["cmd"], "");
}

TEST_F(TableFixture, ReusedPidIsANewProcessAndRowsShowProcessesAsTheyAreNow) {
  write_process(
      tree,
      {.pid = 500, .name = "old", .utime = 100, .start_ticks = 1000, .uid = 0, .args = {"old"}, .read_bytes = 10});
  table.refresh(tree.root());
  EXPECT_EQ(table.find(500)->cmd, std::vector<std::string>{"old"});

  // The process ended and its pid went to another user's process, started later.
  write_process(tree, {.pid = 500,
                       .name = "new",
                       .utime = 0,
                       .start_ticks = 9000,
                       .uid = 1000,
                       .args = {"new", "-x"},
                       .read_bytes = 4});
  write_process(tree, {.pid = 600, .name = "late", .uid = 1000, .args = {"late"}});
  write_cpu_ticks(tree, 2000, 4);
  table.refresh(tree.root());
  json reused = row(500);
  EXPECT_EQ(reused["cmd"], "new -x");
  EXPECT_EQ(reused["user"], "ada");
  EXPECT_EQ(reused["cpu"], 0.0);  // no baseline of the old process's 100 ticks
  EXPECT_EQ(reused["read"], 4);
  EXPECT_EQ(row(600)["cmd"], "late");
  EXPECT_EQ(row(600)["user"], "ada");

  // A known process that ran another program and changed its user is shown as it is now.
  write_process(tree, {.pid = 600, .name = "sleep", .uid = 0, .args = {"sleep", "1002"}, .exe = "/usr/bin/sleep"});
  table.refresh(tree.root());
  EXPECT_EQ(row(600)["cmd"], "sleep 1002");
  EXPECT_EQ(row(600)["exe"], "/usr/bin/sleep");
  EXPECT_EQ(row(600)["name"], "sleep");
  EXPECT_EQ(row(600)["user"], "root");
  // One whose executable can no longer be read shows none.
  write_process(tree, {.pid = 600, .name = "sleep", .uid = 0, .args = {"sleep", "1002"}, .exe = ""});
  table.refresh(tree.root());
  EXPECT_EQ(row(600)["exe"], nullptr);
}

TEST_F(TableFixture, CpuAgainstTheTicksBetweenReadings) {
  write_process(tree, {.pid = 700, .name = "busy", .utime = 0});
  write_process(tree, {.pid = 701, .name = "wild", .utime = 0});
  table.refresh(tree.root());
  // 400 ticks of all four processors passed: 100 per processor. Two full processors, and
  // a figure that cannot be (a counter from elsewhere) held at the machine's size.
  write_cpu_ticks(tree, 1400, 4);
  write_process(tree, {.pid = 700, .name = "busy", .utime = 150, .stime = 50});
  write_process(tree, {.pid = 701, .name = "wild", .utime = 100000});
  table.refresh(tree.root());
  EXPECT_FLOAT_EQ(table.find(700)->cpu, 200.0f);
  EXPECT_FLOAT_EQ(table.find(701)->cpu, 400.0f);
  EXPECT_EQ(row(700)["cpu"], 50.0);  // a quarter of the machine

  // Readings less than a tick apart give 0, not a huge quotient.
  write_process(tree, {.pid = 700, .name = "busy", .utime = 300, .stime = 50});
  table.refresh(tree.root());
  EXPECT_EQ(table.find(700)->cpu, 0.0f);
}

TEST_F(TableFixture, DisplayNameAndStates) {
  const std::string fifteen = "very-long-name-";  // the kernel cuts names to 15 bytes
  write_process(tree, {.pid = 800, .name = fifteen, .exe = "/opt/app/very-long-name-of-program"});
  write_process(tree, {.pid = 801, .name = "fourteen-bytes", .exe = "/opt/fourteen-bytes-and-more"});
  write_process(tree, {.pid = 802, .name = fifteen, .exe = "/opt/other-program"});
  table.refresh(tree.root());
  EXPECT_EQ(row(800)["name"], "very-long-name-of-program");
  EXPECT_EQ(row(801)["name"], "fourteen-bytes");
  EXPECT_EQ(row(802)["name"], fifteen);

  const std::pair<char, const char*> words[] = {
      {'R', "running"}, {'S', "sleeping"}, {'I', "sleeping"}, {'T', "stopped"}, {'Z', "zombie"}, {'X', "dead"},
      {'x', "dead"},    {'t', "other"},    {'D', "other"},    {'W', "other"},   {'?', "other"}};
  for (auto [letter, word] : words) EXPECT_STREQ(state_word(letter), word) << letter;
}

TEST_F(TableFixture, EndedProcessesAreDropped) {
  write_process(tree, {.pid = 900, .threads = {901}});
  table.refresh(tree.root(), Threads::Listed);
  EXPECT_NE(table.find(901), nullptr);
  tree.remove("/proc/900");
  table.refresh(tree.root(), Threads::Listed);
  EXPECT_EQ(table.find(900), nullptr);
  EXPECT_EQ(table.find(901), nullptr);
}

}  // namespace
}  // namespace orvel::sysmon
