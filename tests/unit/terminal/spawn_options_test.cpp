/*
 * Checks the choices made before a shell starts: terminal size, arguments, working directory and
 * environment. The functions are called directly with plain values, so no terminal or shell is
 * started.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "terminal/spawn_options.h"

namespace orvel::terminal {
namespace {

TEST(SpawnSize, ClampsAndDefaults) {
  struct Case {
    std::optional<uint16_t> cols, rows;
    PtySize expected;
  };
  // Columns and rows are settled separately: a missing value takes its default (100 or 30), a
  // given one is raised to at least 10 or 2. So 3 columns with no rows gives 10x30.
  for (const Case& c : std::vector<Case>{
           {std::nullopt, std::nullopt, {100, 30}},
           {0, 0, {10, 2}},
           {9, 1, {10, 2}},
           {10, 2, {10, 2}},
           {120, 40, {120, 40}},
           {65535, 65535, {65535, 65535}},
           {std::nullopt, 5, {100, 5}},
           {3, std::nullopt, {10, 30}},
       }) {
    EXPECT_EQ(spawn_size(c.cols, c.rows), c.expected)
        << (c.cols ? std::to_string(*c.cols) : "-") << "x" << (c.rows ? std::to_string(*c.rows) : "-");
  }
}

TEST(ResizeSize, Clamps) {
  EXPECT_EQ(resize_size(0, 0), (PtySize{10, 2}));
  EXPECT_EQ(resize_size(11, 3), (PtySize{11, 3}));
  EXPECT_EQ(resize_size(200, 1), (PtySize{200, 2}));
}

TEST(ShellArguments, LoginFlagBySuffix) {
  struct Case {
    const char* shell;
    bool login;
  };
  // The match is on the end of the path, not on the file name: /opt/mybash counts as bash,
  // /bin/bash5 does not.
  for (const Case& c : std::vector<Case>{
           {"/bin/bash", true},
           {"/usr/bin/zsh", true},
           {"/usr/bin/fish", true},
           {"zsh", true},
           {"/opt/mybash", true},
           {"/bin/sh", false},
           {"/usr/bin/dash", false},
           {"/bin/bash5", false},
           {"/usr/bin/tmux", false},
           {"", false},
       }) {
    EXPECT_EQ(shell_arguments(c.shell), c.login ? std::vector<std::string>{"-l"} : std::vector<std::string>{})
        << c.shell;
  }
}

TEST(WorkingDirectory, ExistingDirectoryElseHome) {
  EXPECT_EQ(working_directory(std::string("/tmp"), "/home/u"), "/tmp");
  EXPECT_EQ(working_directory(std::string("/etc/passwd"), "/home/u"), "/home/u");
  EXPECT_EQ(working_directory(std::string("/no/such/dir"), "/home/u"), "/home/u");
  // The explicit length 6 keeps the NUL and the x in the string. Cut at the NUL it would read
  // /tmp, which exists, so the expected home folder shows that the whole string is judged.
  EXPECT_EQ(working_directory(std::string("/tmp\0x", 6), "/home/u"), "/home/u");
  EXPECT_EQ(working_directory(std::nullopt, "/home/u"), "/home/u");
  EXPECT_EQ(working_directory(std::nullopt, std::nullopt), std::nullopt);
}

TEST(ShellEnvironment, SetsTheTerminalVariablesOnce) {
  // TERMX begins with TERM but is another variable and must survive, so names have to be compared
  // up to the equals sign.
  std::string a = "TERM=dumb", b = "PATH=/bin", c = "TERM_PROGRAM=other", d = "TERMX=keep";
  // Laid out like environ: pointers into the strings above, ended by a null pointer. Kept entries
  // come first in their old order, then the three terminal variables.
  char* base[] = {a.data(), b.data(), c.data(), d.data(), nullptr};
  EXPECT_EQ(shell_environment(base), (std::vector<std::string>{"PATH=/bin", "TERMX=keep", "TERM=xterm-256color",
                                                               "COLORTERM=truecolor", "TERM_PROGRAM=OrvelTerminal"}));
}

}  // namespace
}  // namespace orvel::terminal
