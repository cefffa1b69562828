// Creating, renaming and opening: numbered free names claimed by the create itself, paths
// without a file name, names that appeared meanwhile, and xdg-open's arguments.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "files/create.h"
#include "orvel/test_support/env_guard.h"
#include "orvel/test_support/eventually.h"
#include "orvel/test_support/fake_programs.h"
#include "orvel/test_support/zombies.h"
#include "temp_tree.h"

namespace orvel::files {
namespace {

using files_test::exists;
using files_test::make_dir;
using files_test::make_link;
using files_test::read_file;
using files_test::write_file;
using nlohmann::json;

// Runs the calls that create, rename or open entries in fresh temporary trees, and checks both the
// reply and what is on disk afterwards. A create or rename answers with the path it really used,
// which path_json builds for comparison; numbering can make that differ from the path asked for,
// so a caller has to go on with the reply. Failures are compared by their exact text. Opening is
// watched through a fake program that leaves its arguments in a record file.
json path_json(const std::string& path) { return json{{"path", path}}; }

TEST(Create, NewFilesTakeTheNextFreeNumber) {
  files_test::TempTree t;
  EXPECT_EQ(*new_file(t / "report.txt"), path_json(t / "report.txt"));
  // The number goes before the extension and starts at 2, the plain name being the first.
  EXPECT_EQ(*new_file(t / "report.txt"), path_json(t / "report (2).txt"));
  EXPECT_EQ(*new_file(t / "report.txt"), path_json(t / "report (3).txt"));
  // A dangling link holds its name, and is left alone.
  make_link("nowhere", t / "notes");
  EXPECT_EQ(*new_file(t / "notes"), path_json(t / "notes (2)"));
  // A create that followed the link would have made its target, so the missing target shows that
  // it did not.
  EXPECT_FALSE(exists(t / "nowhere"));
  // An existing file is never emptied.
  write_file(t / "keep", "data");
  EXPECT_EQ(*new_file(t / "keep"), path_json(t / "keep (2)"));
  EXPECT_EQ(read_file(t / "keep"), "data");
  EXPECT_EQ(new_file(t / "no/such/folder.txt").error(), "No such file or directory (os error 2)");
  // Unlike make_folder, new_file creates no missing parents.
  EXPECT_FALSE(exists(t / "no"));
  EXPECT_EQ(new_file(t / std::string("keep\0.tmp", 9)).error(), "file name contained an unexpected NUL byte");
}

TEST(Create, PathsWithoutAFileNameAreNeverNumbered) {
  files_test::TempTree t;
  make_dir(t / "x");
  // The empty path, "." and "x/.." are relative, so they must resolve inside the tree.
  ASSERT_EQ(::chdir(t.path().c_str()), 0);
  const std::pair<std::string, std::string> cases[] = {
      {"", "No such file or directory (os error 2)"},
      {"/", "File exists (os error 17)"},
      {".", "File exists (os error 17)"},
      {"x/..", "File exists (os error 17)"},
  };
  for (const auto& [path, error] : cases) {
    EXPECT_EQ(new_file(path).error(), error) << path;
    EXPECT_EQ(make_folder(path).error(), error) << path;
  }
  // These are the names that numbering an empty path or "/" would have produced.
  EXPECT_FALSE(exists(" (2)"));
  EXPECT_FALSE(exists("/ (2)"));
  ASSERT_EQ(::chdir("/"), 0);
}

TEST(Create, FoldersWithTheirParents) {
  files_test::TempTree t;
  EXPECT_EQ(*make_folder(t / "a/b/c"), path_json(t / "a/b/c"));
  struct stat info {};
  EXPECT_EQ(::stat((t / "a/b/c").c_str(), &info), 0);
  // Only the last part is numbered; the existing parents are used again.
  EXPECT_EQ(*make_folder(t / "a/b/c"), path_json(t / "a/b/c (2)"));
  write_file(t / "file", "");
  EXPECT_EQ(make_folder(t / "file/sub").error(), "Not a directory (os error 20)");
}

TEST(Create, AllNumbersTaken) {
  files_test::TempTree t;
  int calls = 0;
  // The stub reports every name as taken. The plain name and then the numbers 2 to kLastNumber
  // make kLastNumber tries, after which the last error is handed back.
  auto taken = create_unique(t / "n", [&](const std::string&) -> base::sys::Status {
    ++calls;
    return std::unexpected(base::sys::Error{EEXIST});
  });
  EXPECT_EQ(taken.error().text(), "File exists (os error 17)");
  EXPECT_EQ(calls, kLastNumber);
}

TEST(Rename, Cases) {
  files_test::TempTree t;
  write_file(t / "a.txt", "a");
  make_dir(t / "dir");
  write_file(t / "dir/inside", "i");
  make_link("nowhere", t / "dangling");
  EXPECT_EQ(*rename_entry(t / "a.txt", "b.txt"), path_json(t / "b.txt"));
  EXPECT_EQ(read_file(t / "b.txt"), "a");
  // The system's rename replaces an existing file without asking, so a taken name has to be
  // refused, even the entry's own. A dangling link counts as taken too.
  EXPECT_EQ(rename_entry(t / "b.txt", "b.txt").error(), "a file with this name already exists");
  EXPECT_EQ(rename_entry(t / "b.txt", "dangling").error(), "a file with this name already exists");
  EXPECT_EQ(rename_entry(t / "b.txt", "x/y").error(), "invalid name");
  EXPECT_EQ(rename_entry(t / "b.txt", "").error(), "invalid name");
  EXPECT_EQ(rename_entry(t / "b.txt", std::string("c\0d", 3)).error(), "file name contained an unexpected NUL byte");
  // ".." passes as a name but always exists, hence this text and not "invalid name".
  EXPECT_EQ(rename_entry(t / "b.txt", "..").error(), "a file with this name already exists");
  EXPECT_EQ(*rename_entry(t / "dir", "folder"), path_json(t / "folder"));
  EXPECT_EQ(read_file(t / "folder/inside"), "i");
  EXPECT_EQ(rename_entry(t / "missing", "other").error(), "No such file or directory (os error 2)");
}

// A fake xdg-open on PATH writes its arguments, one per line.
TEST(Open, HandsThePathToXdgOpen) {
  files_test::TempTree t;
  test_support::FakePrograms fakes;
  const std::string record = t / "args";
  // The arguments go to a temporary file that is then moved into place, so the waiting test never
  // reads a half-written record. The count comes first and shows that a path with a space arrives
  // as one argument.
  fakes.add("xdg-open",
            "printf '%s\\n' \"$#\" \"$@\" > \"" + record + ".tmp\"\nmv \"" + record + ".tmp\" \"" + record + "\"");
  // Removes the record after reading it, so that the next wait cannot pick up an old one.
  auto wait_record = [&] {
    test_support::eventually([&] { return exists(record); });
    std::string got = read_file(record);
    ::unlink(record.c_str());
    return got;
  };
  EXPECT_EQ(*open_with_desktop("-x"), nullptr);
  // The "./" in front keeps a name that starts with a dash from being read as an option.
  EXPECT_EQ(wait_record(), "1\n./-x\n");
  EXPECT_EQ(*open_with_desktop("/no/such file"), nullptr);
  EXPECT_EQ(wait_record(), "1\n/no/such file\n");
  EXPECT_EQ(open_with_desktop(std::string("a\0b", 3)).error(), "file name contained an unexpected NUL byte");

  // The children are reaped: none of this process's children is left a zombie.
  EXPECT_TRUE(test_support::eventually([] { return test_support::zombie_children(::getpid()) == 0; }))
      << test_support::zombie_children(::getpid()) << " zombies";

  // PATH is narrowed to the fakes before the fake is deleted, so an xdg-open installed on the
  // machine cannot be started instead.
  test_support::EnvGuard only_fakes("PATH", fakes.dir());
  ::unlink((fakes.dir() + "/xdg-open").c_str());
  EXPECT_EQ(open_with_desktop("x").error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace orvel::files
