// The commands that start programs or change a process, run for real: the command line
// of the panel, renice, and the lock that guards the model.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "fixture_tree.h"
#include "orvel/base/process.h"
#include "sysmon/process_priority.h"
#include "sysmon/process_table.h"
#include "sysmon/run_command.h"

namespace orvel::sysmon {
namespace {

using testing_support::FixtureTree;
using namespace std::chrono_literals;

// Children of this process that have ended but were not reaped.
int zombie_children() {
  int zombies = 0;
  const std::string self = std::to_string(::getpid());
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    auto text = read_small(entry.path().string() + "/stat");
    if (!text) continue;
    auto stat = parse_stat(*text);
    if (stat && std::to_string(stat->ppid) == self && stat->state == 'Z') ++zombies;
  }
  return zombies;
}

bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
  for (auto start = std::chrono::steady_clock::now(); std::chrono::steady_clock::now() - start < limit;) {
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return done();
}

TEST(RunCommand, TrimmedLineUnderShInItsOwnSession) {
  FixtureTree tree;
  const std::string out = tree.dir() + "/out";
  ASSERT_TRUE(run_command_line("  \t echo \"$$ $(ps -o sid= -p $$)\" > '" + out + "'\xE3\x80\x80\n"));
  ASSERT_TRUE(wait_for([&] {
    std::error_code ec;
    return std::filesystem::file_size(out, ec) > 0 && !ec;
  }));
  std::ifstream in(out);
  std::string pid, sid;
  in >> pid >> sid;
  EXPECT_EQ(pid, sid);  // setsid made the shell a session leader
  EXPECT_TRUE(wait_for([] { return zombie_children() == 0; }));
}

TEST(RunCommand, EmptyAndWrongCommands) {
  EXPECT_EQ(run_command_line(" \t\n"), ov::fail("empty"));
  EXPECT_EQ(run_command_line(""), ov::fail("empty"));
  EXPECT_TRUE(run_command_line("no-such-program-anywhere --x"));  // the shell reports it to /dev/null
  EXPECT_FALSE(run_command_line(std::string("echo a\0b", 8)));
  EXPECT_TRUE(wait_for([] { return zombie_children() == 0; }));
}

TEST(Priority, LevelsAndRefusedTargets) {
  const std::pair<const char*, const char*> levels[] = {
      {"low", "15"}, {"below", "5"}, {"above", "-5"}, {"high", "-10"}, {"efficiency", "15"}, {"HIGH", "0"}, {"", "0"}};
  for (auto [level, nice] : levels) EXPECT_EQ(nice_value(level), nice) << level;
  const uint32_t self = static_cast<uint32_t>(::getpid());
  for (uint32_t pid : {0u, 1u, 4u, self}) EXPECT_EQ(set_priority(pid, "low", self), ov::fail("not allowed")) << pid;
  EXPECT_EQ(set_priority(4294967295u, "low", self), ov::fail(std::string(kPriorityFailedError)));
}

TEST(Priority, ReniceOfAChild) {
  auto child = base::ChildProcess::spawn({.program = "sleep", .args = {"30"}}, {.in = base::Stdio::null()});
  ASSERT_TRUE(child) << child.error();
  const uint32_t pid = static_cast<uint32_t>((*child)->pid());
  EXPECT_TRUE(set_priority(pid, "low", static_cast<uint32_t>(::getpid())));
  auto stat = read_small("/proc/" + std::to_string(pid) + "/stat");
  ASSERT_TRUE(stat);
  // nice is field 19 of the file.
  std::string_view rest = std::string_view(*stat).substr(stat->rfind(')') + 2);
  std::istringstream fields{std::string(rest)};
  std::string field;
  for (int i = 3; i <= 19; ++i) fields >> field;
  EXPECT_EQ(field, "15");
  (*child)->signal(SIGKILL);
  EXPECT_TRUE((*child)->wait());
}

}  // namespace
}  // namespace orvel::sysmon
