// The path rules, lower-casing, numbered names and the user-folder lines, as tables.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "files/create.h"
#include "files/path_rules.h"
#include "files/roots.h"
#include "files/text_case.h"

namespace orvel::files {
namespace {

using Opt = std::optional<std::string>;

// Copies the borrowed view into an owning string, so a result compares directly with the table's
// `Opt` fields; no value stays no value and is not turned into an empty string.
Opt opt(std::optional<std::string_view> v) { return v ? Opt(std::string(*v)) : std::nullopt; }

// No parent and an empty parent are different answers: "docs" has the parent "", while "/" and ""
// have none. A last ".." gives no name but still has a parent. A "." is dropped after the first
// component, so "a/./b" has the parent "a", but a leading one stays, so "./a" has the parent ".".
// Slashes at the end are ignored and those at the start are kept as written: "//x//y//" gives
// "//x".
TEST(PathRules, NameAndParent) {
  struct Case {
    std::string path;
    Opt name;
    Opt parent;
  };
  const Case cases[] = {
      {"/home/u/", "u", "/home"},
      {"/home", "home", "/"},
      {"/", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"docs", "docs", ""},
      {"a/..", std::nullopt, "a"},
      {".", std::nullopt, ""},
      {"./a", "a", "."},
      {"a/./b", "b", "a"},
      {"a/.", "a", ""},
      {"//x//y//", "y", "//x"},
      {"docs/sub/..", std::nullopt, "docs/sub"},
      {"bad\xff", "bad\xff", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(opt(file_name(c.path)), c.name) << c.path;
    EXPECT_EQ(opt(parent_path(c.path)), c.parent) << c.path;
  }
}

// The last dot splits the name unless it is the first character: "..foo" splits at its second dot
// into "." and "foo". ".." is an exception to that and has no extension. "a." has an empty
// extension, which is not the same as none.
TEST(PathRules, ExtensionAndStem) {
  struct Case {
    std::string name;
    Opt ext;
    std::string stem;
  };
  const Case cases[] = {
      {".bashrc", std::nullopt, ".bashrc"},
      {"a.tar.gz", "gz", "a.tar"},
      {"..foo", "foo", "."},
      {"a.", "", "a"},
      {"..", std::nullopt, ".."},
      {"plain", std::nullopt, "plain"},
      {"Photo.JPG", "JPG", "Photo"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(opt(extension(c.name)), c.ext) << c.name;
    EXPECT_EQ(stem(c.name), c.stem) << c.name;
  }
}

TEST(PathRules, JoinReplaceCompare) {
  EXPECT_EQ(join_path("/home/u/", "a.txt"), "/home/u/a.txt");
  EXPECT_EQ(join_path("docs", "a.txt"), "docs/a.txt");
  EXPECT_EQ(join_path("", "a.txt"), "a.txt");
  // An absolute second path replaces the first one completely, so a joined path need not lie below
  // its base.
  EXPECT_EQ(join_path("docs", "/etc"), "/etc");
  EXPECT_EQ(with_file_name("/home/u/a.txt", "b.txt"), "/home/u/b.txt");
  EXPECT_EQ(with_file_name("a.txt", "b.txt"), "b.txt");
  // ".." is not a file name, so there is nothing to replace and the new name is added behind it;
  // "/" behaves the same.
  EXPECT_EQ(with_file_name("x/..", "n"), "x/../n");
  EXPECT_EQ(with_file_name("/", "n"), "/n");
  EXPECT_TRUE(paths_equal("/a/b/", "/a/b"));
  EXPECT_TRUE(paths_equal("/a//./b", "/a/b"));
  // ".." is compared as a component and not resolved: if b is a link, "/a/b/.." is the folder
  // above the link's target, which need not be "/a".
  EXPECT_FALSE(paths_equal("/a/b/..", "/a"));
  EXPECT_TRUE(path_starts_with("/a/b/c", "/a/b"));
  EXPECT_TRUE(path_starts_with("/a/b", "/a/b/"));
  // Whole components are compared; a plain string prefix test would accept "/a/bc" as lying below
  // "/a/b".
  EXPECT_FALSE(path_starts_with("/a/bc", "/a/b"));
  EXPECT_FALSE(path_starts_with("a/b", "/a"));
}

// The number goes between stem and extension, so the rules for the last dot decide its place:
// ".bashrc" has no extension and gets it at the end, while "notes." gets its dot back after it.
TEST(PathRules, NumberedNames) {
  const std::pair<std::string, std::string> cases[] = {
      {"/home/u/report.txt", "/home/u/report (2).txt"},
      {"archive.tar.gz", "archive.tar (2).gz"},
      {".bashrc", ".bashrc (2)"},
      {"Photo.JPG", "Photo (2).JPG"},
      {"/x/photos/", "/x/photos (2)"},
      {"notes.", "notes (2)."},
  };
  for (const auto& [path, numbered] : cases) EXPECT_EQ(numbered_name(path, 2), numbered) << path;
}

TEST(TextCase, UnicodeLowerCase) {
  const std::pair<std::string, std::string> cases[] = {
      {"Report.PDF", "report.pdf"},
      {"CAFÉ", "café"},
      {"ΟΔΟΣ", "οδος"},                         // a final sigma
      {"ΣΑ", "σα"},                             // not at a word's end
      {"\xC4\xB0stanbul", "i\xCC\x87stanbul"},  // capital I with dot: i and a combining dot
      {"ÀÉÎ ẞ", "àéî ß"},
  };
  for (const auto& [text, lowered] : cases) EXPECT_EQ(lower_text(text), lowered) << text;
}

TEST(Roots, UserFolderLines) {
  struct Case {
    // The text of the whole file, not a path to it.
    std::string file;
    std::string key;
    Opt value;
  };
  // The key must start the line and run up to the "=", so neither a longer key nor an indented
  // line matches. The first matching line decides even when its value is empty: "/v" on the second
  // line is not used. Quotes are stripped in any number, as the doubled ones around "relative"
  // show.
  const Case cases[] = {
      {"XDG_MUSIC_DIR=\"$HOME/My Music\"\n", "XDG_MUSIC_DIR", "/home/u/My Music"},
      {"XDG_DESKTOP_DIR_OLD=\"/old\"\nXDG_DESKTOP_DIR=\"/new\"\n", "XDG_DESKTOP_DIR", "/new"},
      {"XDG_DESKTOP_DIR_OLD=\"/old\"\n", "XDG_DESKTOP_DIR", std::nullopt},
      {"XDG_VIDEOS_DIR=\"\"\nXDG_VIDEOS_DIR=\"/v\"\n", "XDG_VIDEOS_DIR", std::nullopt},
      {"# XDG_MUSIC_DIR=\"/m\"\n XDG_MUSIC_DIR=\"/m\"\n", "XDG_MUSIC_DIR", std::nullopt},
      {"XDG_MUSIC_DIR=  \"/m\" \u3000\r\n", "XDG_MUSIC_DIR", "/m"},
      // Vertical tab and next line are Unicode white space too.
      {"XDG_MUSIC_DIR=\v\u0085\"/m\"\v\n", "XDG_MUSIC_DIR", "/m"},
      // Bytes that are not UTF-8 are kept as they are, never taken for white space.
      {"XDG_MUSIC_DIR= \x80\n", "XDG_MUSIC_DIR", "\x80"},
      {"XDG_MUSIC_DIR=\"\"relative\"\"", "XDG_MUSIC_DIR", "relative"},
  };
  for (const Case& c : cases) EXPECT_EQ(user_dir_value(c.file, c.key, "/home/u"), c.value) << c.file;
}

}  // namespace
}  // namespace orvel::files
