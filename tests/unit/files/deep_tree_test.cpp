// Deep trees under a low limit of open descriptors: search, the folder summary and a copy
// of a tree far deeper than the limit, and a walk that runs out of descriptors. The cases
// run in a second run of this program, which lowers its own limit first.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>

#include "files/dir_reader.h"
#include "files/held_folders.h"
#include "files/listing.h"
#include "files/search.h"
#include "files/transfer.h"
#include "temp_tree.h"

namespace orvel::files {
namespace {

using files_test::make_dir;
using files_test::names_of;
using files_test::read_file;
using files_test::write_file;
using nlohmann::json;

constexpr const char* kLimitVariable = "ORVEL_FILES_FD_LIMIT";
constexpr int kDepth = 1100;

TEST(DeepTree, UnderALowDescriptorLimit) {
  std::string output;
  const int status = files_test::run_self({}, "LowFdLimit.*", {std::string(kLimitVariable) + "=64"}, &output);
  EXPECT_EQ(status, 0) << output;
  EXPECT_NE(output.find("[  PASSED  ] 2 tests"), std::string::npos) << output;
}

// Lowers this process's soft limit of open descriptors; false when not asked to.
bool lower_limit_as_asked() {
  const char* limit = getenv(kLimitVariable);
  if (!limit) return false;
  struct rlimit now {};
  EXPECT_EQ(::getrlimit(RLIMIT_NOFILE, &now), 0);
  now.rlim_cur = static_cast<rlim_t>(std::stoul(limit));
  EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &now), 0);
  return true;
}

// The subfolder of `folder` that its listing gives last: a walk takes it first, so every
// sibling waits while the walk goes deeper.
std::string listed_last(const std::string& folder) {
  DirReader reader(base::UniqueFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
  std::string last;
  while (auto item = reader.next()) last = item->name;
  return last;
}

// `depth` levels of four folders each, one of them leading on; "needle.txt" at the bottom.
// Gives the path of the bottom folder.
std::string make_deep_bushy_tree(const std::string& top, int depth) {
  make_dir(top);
  std::string folder = top;
  for (int level = 0; level < depth; ++level) {
    for (const char* name : {"a", "b", "c", "d"}) make_dir(folder + "/" + name);
    folder += "/" + listed_last(folder);
  }
  write_file(folder + "/needle.txt", "found");
  return folder;
}

TEST(LowFdLimit, WalksAndCopiesGoAllTheWayDown) {
  if (!lower_limit_as_asked()) GTEST_SKIP() << "run by DeepTree.UnderALowDescriptorLimit";
  files_test::TempTree t;
  const std::string bottom = make_deep_bushy_tree(t / "tree", kDepth);
  ASSERT_GT(bottom.size(), 2200u);

  auto found = search_folder(t / "tree", "needle", kDefaultSearchHits);
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(names_of((*found)["entries"]), std::vector<std::string>{"needle.txt"});
  EXPECT_EQ((*found)["complete"], true);

  const json whole = {{"bytes", 5}, {"dirs", 4 * kDepth}, {"files", 1}};
  auto props = path_properties(t / "tree");
  ASSERT_TRUE(props) << props.error();
  EXPECT_EQ((*props)["contains"], whole);

  make_dir(t / "out");
  auto copied = copy_entries({t / "tree"}, t / "out");
  ASSERT_TRUE(copied) << copied.error();
  auto copy_props = path_properties(t / "out/tree");
  ASSERT_TRUE(copy_props) << copy_props.error();
  EXPECT_EQ((*copy_props)["contains"], whole);
  EXPECT_EQ(read_file(t / "out/tree" + bottom.substr((t / "tree").size()) + "/needle.txt"), "found");

  // Far below the held folders a copy follows a link into another tree, whose ".." is
  // not the folder the copy came from, and still finds its way back.
  files_test::make_link(t / "elsewhere", bottom + "/linked");
  make_dir(t / "elsewhere");
  make_dir(t / "elsewhere/inner");
  write_file(t / "elsewhere/inner/far.txt", "far");
  make_dir(t / "out2");
  auto through_link = copy_entries({t / "tree"}, t / "out2");
  ASSERT_TRUE(through_link) << through_link.error();
  const std::string copied_bottom = t / "out2/tree" + bottom.substr((t / "tree").size());
  EXPECT_EQ(read_file(copied_bottom + "/linked/inner/far.txt"), "far");
  EXPECT_EQ(read_file(copied_bottom + "/needle.txt"), "found");
}

TEST(LowFdLimit, RunningOutIsNotAnUnreadableFolder) {
  if (!lower_limit_as_asked()) GTEST_SKIP() << "run by DeepTree.UnderALowDescriptorLimit";
  files_test::TempTree t;
  make_dir(t / "tree");
  make_dir(t / "tree/sub");
  write_file(t / "tree/sub/needle.txt", "found");
  // Every descriptor the limit allows in use: not even the start can be opened.
  const int next = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(next, 0);
  ::close(next);
  struct rlimit now {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &now), 0);
  now.rlim_cur = static_cast<rlim_t>(next);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &now), 0);
  auto found = search_folder(t / "tree", "needle", kDefaultSearchHits);
  auto props = path_properties(t / "tree");
  now.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &now), 0);

  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ((*found)["complete"], false);
  ASSERT_FALSE(props) << props->dump();
  EXPECT_EQ(props.error(), "Too many open files (os error 24)");
}

// A folder named by its path below a held folder: no link on the way is followed, unless
// asked for, and the last component follows the open flags.
TEST(HeldFolders, PathsBelowAHeldFolder) {
  files_test::TempTree t;
  make_dir(t / "a");
  make_dir(t / "a/b");
  make_dir(t / "a/b/c");
  files_test::make_link("b", t / "a/to_b");
  FolderHolds holds(1);
  base::UniqueFd top(::open(t.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  auto held = holds.hold(top);
  ASSERT_TRUE(held);
  EXPECT_FALSE(holds.can_hold());
  base::UniqueFd second(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  EXPECT_FALSE(holds.hold(second));
  EXPECT_TRUE(second);  // left with the caller

  const int folder = O_RDONLY | O_DIRECTORY | O_NOFOLLOW;
  EXPECT_TRUE(open_ref({held, "a/b/c"}, folder, InnerLinks::No));
  EXPECT_EQ(open_ref({held, "a/to_b/c"}, folder, InnerLinks::No).error(), ELOOP);
  EXPECT_TRUE(open_ref({held, "a/to_b/c"}, folder, InnerLinks::Yes));
  EXPECT_FALSE(open_ref({held, "a/to_b"}, folder, InnerLinks::No));
  EXPECT_TRUE(open_ref({held, "a/to_b"}, O_PATH | O_NOFOLLOW, InnerLinks::No));
  EXPECT_EQ(open_ref({held, "a/missing/c"}, folder, InnerLinks::No).error(), ENOENT);
  // A child is named below the held folder, or below its base when it is not held.
  EXPECT_EQ(child_ref({held, "a/b"}, nullptr, "c").path, "a/b/c");
  EXPECT_EQ(child_ref({held, "a/b"}, held, "c").path, "c");
}

}  // namespace
}  // namespace orvel::files
