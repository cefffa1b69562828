/*
 * Checks how list_shells turns a shells file and a default shell into entries, and how the default
 * is chosen from the SHELL variable. The fixture builds its own folder of names, so the results
 * hardly depend on which shells the machine has.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "orvel/test_support/env_guard.h"
#include "orvel/test_support/scratch_dir.h"
#include "terminal/shell_list.h"

namespace orvel::terminal {
namespace {

namespace fs = std::filesystem;

// A folder of stand-in shells (existing files and a dangling link) and a shells file.
class ShellList : public testing::Test {
 protected:
  void SetUp() override {
    // The files are empty and have no execute bit, so these tests rely on existence being enough
    // for a path to be listed.
    for (const char* name : {"bash", "zsh", "sh", "rbash", "fish"}) std::ofstream(m_dir / name);
    fs::create_symlink(m_dir / "missing", m_dir / "dangling");
  }

  std::string p(const char* name) const { return (m_dir / name).string(); }
  std::string write_shells(const std::string& text) const {
    std::string file = p("shells");
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }
  static std::vector<std::string> paths(const std::vector<ShellEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.path);
    return out;
  }

  test_support::ScratchDir m_scratch{"shell-list"};
  // Must stay below m_scratch: members are initialised in declaration order, and this one reads
  // its path.
  const fs::path m_dir = m_scratch.path();
};

TEST_F(ShellList, FiltersTheFileAndPutsTheDefaultFirst) {
  // Expected to drop out: the comment, the second bash, nologin, rbash, /usr/bin/sh, the dangling
  // link, the missing file and the relative path. The zsh line stays, with the blanks around it
  // trimmed.
  std::string file = write_shells("# /etc/shells: valid login shells\n" + p("bash") + "\n" + p("bash") + "\n  " +
                                  p("zsh") + "\t\n" + "/usr/sbin/nologin\n" + p("rbash") + "\n" + "/usr/bin/sh\n" +
                                  p("dangling") + "\n" + p("nonexistent") + "\n" + "relative/sh\n\n" + "/bin/sh\n");
  auto entries = list_shells(p("fish"), file);
  std::vector<std::string> expected = {p("fish"), p("bash"), p("zsh")};
  // Missing paths are left out, so /bin/sh is expected just where the machine has it.
  if (fs::exists("/bin/sh")) expected.push_back("/bin/sh");
  EXPECT_EQ(paths(entries), expected);
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries[0].id, "fish");
  EXPECT_EQ(entries[0].name, "fish");
}

TEST_F(ShellList, DefaultListedInTheFileAppearsOnce) {
  std::string file = write_shells(p("zsh") + "\n" + p("bash") + "\n");
  // bash is second in the file but comes out first: the default is moved to the front, not
  // repeated.
  EXPECT_EQ(paths(list_shells(p("bash"), file)), (std::vector{p("bash"), p("zsh")}));
}

TEST_F(ShellList, UnreadableOrNonUtf8FileGivesOnlyTheDefault) {
  EXPECT_EQ(paths(list_shells(p("bash"), p("no-such-file"))), std::vector{p("bash")});
  // The byte 0xFF never occurs in UTF-8, and it rejects the whole file, including the valid zsh
  // line before it.
  std::string file = write_shells(p("zsh") + "\n\xFF\n");
  EXPECT_EQ(paths(list_shells(p("bash"), file)), std::vector{p("bash")});
  // A default that does not exist is left out as well.
  EXPECT_TRUE(list_shells(p("nonexistent"), p("no-such-file")).empty());
}

TEST_F(ShellList, RootPathIsItsOwnName) {
  // The root path has nothing after its slash to serve as a name, so the whole path is expected.
  auto entries = list_shells("/", p("no-such-file"));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].id, "/");
  EXPECT_EQ(entries[0].name, "/");
}

TEST(DefaultShell, ComesFromShellWhenValidUtf8) {
  EXPECT_EQ(default_shell_from("/usr/bin/zsh"), "/usr/bin/zsh");
  EXPECT_EQ(default_shell_from(""), "");
  EXPECT_EQ(default_shell_from(std::nullopt), "/bin/bash");
  EXPECT_EQ(default_shell_from("/bin/\xFF"), "/bin/bash");
}

TEST(DefaultShell, ReadsTheEnvironment) {
  test_support::EnvGuard env("SHELL", "/opt/shell/x");
  EXPECT_EQ(default_shell(), "/opt/shell/x");
  env.set("SHELL", std::nullopt);
  EXPECT_EQ(default_shell(), "/bin/bash");
}

}  // namespace
}  // namespace orvel::terminal
