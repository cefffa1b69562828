// Copying, moving and the trash: a table of copies and moves on one drive, moves between
// drives (/dev/shm, a loop-mounted ext4 with its own trash), links to ancestors, holes,
// modes, and trash of a link, a missing path and "..".
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "files/copy_tree.h"
#include "files/transfer.h"
#include "files/trash.h"
#include "temp_tree.h"

namespace orvel::files {
namespace {

using files_test::exists;
using files_test::make_dir;
using files_test::make_link;
using files_test::read_file;
using files_test::write_file;
using nlohmann::json;

const json kOne = json{{"done", 1}};

std::string trash_files() { return std::string(getenv("XDG_DATA_HOME")) + "/Trash/files"; }

bool is_link(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

mode_t mode_of(const std::string& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return info.st_mode & 07777;
}

// The modification time of the entry itself, in whole seconds.
time_t mtime_of(const std::string& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return info.st_mtim.tv_sec;
}

void set_mtime(const std::string& path, time_t seconds) {
  const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// A folder holding a file, a link to a file and a link to the folder above it all.
void fill_photos(const std::string& photos) {
  make_dir(photos);
  write_file(photos + "/p.jpg", "jpeg");
  make_link("p.jpg", photos + "/alias.jpg");
}

TEST(Copy, Table) {
  files_test::TempTree t;
  write_file(t / "a.txt", "a", 0640);
  fill_photos(t / "photos");
  make_dir(t / "photos/2024");
  make_dir(t / "other");
  make_link(t / "photos", t / "to_photos");

  EXPECT_EQ(*copy_entries({t / "a.txt"}, t.path()), kOne);
  EXPECT_EQ(read_file(t / "a (2).txt"), "a");
  EXPECT_EQ(mode_of(t / "a (2).txt"), 0640u);

  const std::string into_itself = "cannot copy a folder into itself";
  EXPECT_EQ(copy_entries({t / "photos"}, t / "photos/2024").error(), into_itself);
  EXPECT_EQ(copy_entries({t / "photos"}, t / "photos").error(), into_itself);
  // The same folder reached through a link or "..", and below a folder still to be made.
  EXPECT_EQ(copy_entries({t / "photos"}, t / "to_photos/2024").error(), into_itself);
  EXPECT_EQ(copy_entries({t / "photos"}, t / "other/../photos/2024/new").error(), into_itself);
  EXPECT_EQ(copy_entries({t / "to_photos"}, t / "photos/2024").error(), into_itself);
  EXPECT_FALSE(exists(t / "photos/2024/photos"));

  for (const std::string bad : {"/", "", "x/.."}) EXPECT_EQ(copy_entries({bad}, t / "other").error(), "bad source");
  EXPECT_EQ(*copy_entries({}, t / "other"), (json{{"done", 0}}));
  EXPECT_EQ(copy_entries({t / "a.txt", t / "gone"}, t / "other").error(), "No such file or directory (os error 2)");
  EXPECT_EQ(read_file(t / "other/a.txt"), "a");
  EXPECT_EQ(copy_entries({t / "a.txt"}, t / std::string("o\0x", 3)).error(),
            "file name contained an unexpected NUL byte");

  // A copy follows links: the linked file arrives as a regular file. A folder that exists
  // is never merged into: the copy gets the next number.
  EXPECT_EQ(*copy_entries({t / "photos"}, t / "photos-old"), kOne);
  EXPECT_FALSE(is_link(t / "photos-old/photos/alias.jpg"));
  EXPECT_EQ(read_file(t / "photos-old/photos/alias.jpg"), "jpeg");
  EXPECT_TRUE(exists(t / "photos-old/photos/2024"));
  EXPECT_EQ(*copy_entries({t / "photos"}, t / "photos-old"), kOne);
  EXPECT_TRUE(exists(t / "photos-old/photos (2)/p.jpg"));
}

TEST(Copy, ModesHolesAndWhatIsNotAFile) {
  files_test::TempTree t;
  make_dir(t / "out");
  const mode_t old_mask = ::umask(022);
  write_file(t / "open.sh", "#!/bin/sh\n", 0777);
  EXPECT_EQ(*copy_entries({t / "open.sh"}, t / "out"), kOne);
  EXPECT_EQ(mode_of(t / "out/open.sh"), 0777u);
  ::umask(old_mask);

  // Holes stay holes, on this drive and onto tmpfs.
  const int fd = ::open((t / "sparse").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, "head", 4, 0), 4);
  ASSERT_EQ(::pwrite(fd, "tail", 4, (1LL << 30) - 4), 4);
  ::close(fd);
  files_test::TempTree shm("/dev/shm");
  for (const std::string& dest : {t / "out", shm.path()}) {
    EXPECT_EQ(*copy_entries({t / "sparse"}, dest), kOne) << dest;
    struct stat info {};
    ASSERT_EQ(::stat((dest + "/sparse").c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 1LL << 30) << dest;
    EXPECT_LT(info.st_blocks * 512, 1LL << 20) << dest;
    const int in = ::open((dest + "/sparse").c_str(), O_RDONLY | O_CLOEXEC);
    char edge[4];
    EXPECT_EQ(::pread(in, edge, 4, (1LL << 30) - 4), 4);
    EXPECT_EQ(std::string(edge, 4), "tail");
    ::close(in);
  }

  // A file that reports no size is copied to its end.
  EXPECT_EQ(*copy_entries({"/proc/self/status"}, t / "out"), kOne);
  EXPECT_TRUE(read_file(t / "out/status").starts_with("Name:")) << read_file(t / "out/status");

  // A pipe is refused at once, never opened.
  ASSERT_EQ(::mkfifo((t / "pipe").c_str(), 0644), 0);
  EXPECT_EQ(copy_entries({t / "pipe"}, t / "out").error(), kNotAFileError);
  make_link("/dev/null", t / "null_link");
  EXPECT_EQ(copy_entries({t / "null_link"}, t / "out").error(), kNotAFileError);
  EXPECT_FALSE(exists(t / "out/pipe"));
}

// A copied folder has its source's permission bits, set-id and sticky bits left out as
// for files, whatever the creation mask says; one its owner may not write into still
// gets its contents.
TEST(Copy, FoldersTakeTheirSourcesBits) {
  const mode_t old_mask = ::umask(022);
  const std::pair<mode_t, mode_t> cases[] = {{0700, 0700}, {0555, 0555}, {02750, 0750}, {01777, 0777}, {0711, 0711}};
  for (auto [source_mode, copy_mode] : cases) {
    files_test::TempTree t;
    make_dir(t / "folder");
    write_file(t / "folder/file", "f");
    make_dir(t / "out");
    ASSERT_EQ(::chmod((t / "folder").c_str(), source_mode), 0);
    EXPECT_EQ(*copy_entries({t / "folder"}, t / "out"), kOne) << std::oct << source_mode;
    EXPECT_EQ(mode_of(t / "out/folder"), copy_mode) << std::oct << source_mode;
    EXPECT_EQ(read_file(t / "out/folder/file"), "f") << std::oct << source_mode;
  }
  ::umask(old_mask);
}

TEST(Copy, LinkToAnAncestorEndsTheCopy) {
  files_test::TempTree t;
  make_dir(t / "tree");
  make_dir(t / "tree/sub");
  write_file(t / "tree/sub/f", "f");
  make_link("..", t / "tree/sub/up");
  make_dir(t / "out");
  EXPECT_EQ(copy_entries({t / "tree"}, t / "out").error(), "Too many levels of symbolic links (os error 40)");
  // What was copied before stays; the tree was not copied again below itself.
  EXPECT_TRUE(exists(t / "out/tree/sub"));
  EXPECT_FALSE(exists(t / "out/tree/sub/up/sub"));
}

TEST(Move, OnOneDrive) {
  files_test::TempTree t;
  write_file(t / "a.txt", "a");
  fill_photos(t / "photos");
  make_dir(t / "dest");
  EXPECT_EQ(*move_entries({t / "a.txt"}, t.path()), kOne);
  EXPECT_EQ(read_file(t / "a (2).txt"), "a");
  EXPECT_FALSE(exists(t / "a.txt"));
  EXPECT_EQ(move_entries({t / "photos"}, t / "photos/sub").error(), "cannot move a folder into itself");
  EXPECT_EQ(*move_entries({t / "photos"}, t / "dest"), kOne);
  EXPECT_TRUE(is_link(t / "dest/photos/alias.jpg"));
  EXPECT_FALSE(exists(trash_files() + "/photos"));
  // A missing folder is the answer, not a reason to copy.
  EXPECT_EQ(move_entries({t / "a (2).txt"}, t / "nowhere").error(), "No such file or directory (os error 2)");
  EXPECT_TRUE(exists(t / "a (2).txt"));
  EXPECT_EQ(*move_entries({}, t / "dest"), (json{{"done", 0}}));
}

TEST(Move, AcrossDrivesToShm) {
  files_test::TempTree t;
  files_test::TempTree shm("/dev/shm");
  make_dir(t / "music");
  write_file(t / "music/song.ogg", "ogg", 0600);
  make_link("/", t / "music/root_link");
  EXPECT_EQ(*move_entries({t / "music"}, shm.path()), kOne);
  EXPECT_EQ(read_file(shm / "music/song.ogg"), "ogg");
  EXPECT_EQ(mode_of(shm / "music/song.ogg"), 0600u);
  // Links arrive as links: the system is not copied.
  EXPECT_TRUE(is_link(shm / "music/root_link"));
  EXPECT_FALSE(exists(t / "music"));
  EXPECT_EQ(read_file(trash_files() + "/music/song.ogg"), "ogg");

  // Back again: tmpfs has no trash, so nothing is copied and the source stays.
  auto back = move_entries({shm / "music"}, t.path());
  ASSERT_FALSE(back);
  EXPECT_TRUE(back.error().starts_with(kTrashErrorPrefix)) << back.error();
  EXPECT_FALSE(exists(t / "music"));
  EXPECT_TRUE(exists(shm / "music/song.ogg"));
}

// A small ext4 drive on a loop device, with a trash of its own.
class LoopDrive {
 public:
  LoopDrive() : m_image(m_dir / "image"), m_mount(m_dir / "mnt") {
    make_dir(m_mount);
    std::string output;
    if (files_test::run({"truncate", "-s", "32M", m_image}, &output) != 0 ||
        files_test::run({"mkfs.ext4", "-q", "-F", m_image}, &output) != 0) {
      m_why = "mkfs.ext4: " + output;
      return;
    }
    if (files_test::run({"mount", "-o", "loop", m_image, m_mount}, &output) != 0) {
      m_why = "mount -o loop refused: " + output;
      return;
    }
    m_mounted = true;
  }
  ~LoopDrive() {
    if (m_mounted) files_test::run({"umount", m_mount});
  }
  bool mounted() const { return m_mounted; }
  const std::string& why() const { return m_why; }
  const std::string& path() const { return m_mount; }

 private:
  files_test::TempTree m_dir;
  std::string m_image;
  std::string m_mount;
  bool m_mounted = false;
  std::string m_why;
};

TEST(Move, AcrossDrivesToALoopMountedExt4) {
  LoopDrive drive;
  if (!drive.mounted()) GTEST_SKIP() << drive.why();
  files_test::TempTree t;
  write_file(t / "doc.txt", "doc");
  EXPECT_EQ(*move_entries({t / "doc.txt"}, drive.path()), kOne);
  EXPECT_EQ(read_file(drive.path() + "/doc.txt"), "doc");
  EXPECT_EQ(read_file(trash_files() + "/doc.txt"), "doc");
  // And back: the drive's own trash takes the source.
  EXPECT_EQ(*move_entries({drive.path() + "/doc.txt"}, t.path()), kOne);
  EXPECT_EQ(read_file(t / "doc.txt"), "doc");
  EXPECT_EQ(read_file(drive.path() + "/.Trash-" + std::to_string(::getuid()) + "/files/doc.txt"), "doc");
  // The mount point itself is not renamed, and is never copied instead.
  make_dir(t / "elsewhere");
  EXPECT_EQ(move_entries({drive.path()}, t / "elsewhere").error(), "Device or resource busy (os error 16)");
  EXPECT_FALSE(exists(t / "elsewhere/mnt"));
}

// A private folder moved to another drive stays private, and everything keeps its
// modification time.
TEST(Move, AcrossDrivesKeepsAccessAndTimes) {
  LoopDrive drive;
  if (!drive.mounted()) GTEST_SKIP() << drive.why();
  files_test::TempTree t;
  const std::string from = t / "private";
  make_dir(from, 0700);
  write_file(from + "/secret.txt", "secret", 0644);
  make_dir(from + "/inner", 02750);
  make_link("secret.txt", from + "/link");
  constexpr time_t kThen = 1'000'000'000;
  for (const std::string& path : {from + "/secret.txt", from + "/link", from + "/inner", from}) set_mtime(path, kThen);

  EXPECT_EQ(*move_entries({from}, drive.path()), kOne);
  const std::string moved = drive.path() + "/private";
  EXPECT_EQ(read_file(moved + "/secret.txt"), "secret");
  EXPECT_EQ(mode_of(moved), 0700u);
  EXPECT_EQ(mode_of(moved + "/inner"), 0750u);
  for (const std::string name : {"", "/secret.txt", "/link", "/inner"})
    EXPECT_EQ(mtime_of(moved + name), kThen) << name;

  if (::geteuid() != 0) GTEST_SKIP() << "needs root to read the moved file as nobody";
  std::string output;
  const int status = files_test::run(
      {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--", "cat", moved + "/secret.txt"}, &output);
  EXPECT_NE(status, 0) << output;
  EXPECT_NE(output.find("Permission denied"), std::string::npos) << output;
}

TEST(Trash, Cases) {
  files_test::TempTree t;
  write_file(t / "target", "t");
  make_link("target", t / "link");
  make_dir(t / "docs");
  make_dir(t / "docs/sub");
  EXPECT_EQ(*trash_paths({t / "link"}), kOne);
  EXPECT_TRUE(is_link(trash_files() + "/link"));
  EXPECT_EQ(read_file(t / "target"), "t");

  auto missing = trash_paths({t / "missing"});
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with(kTrashErrorPrefix)) << missing.error();
  // A path without a file name is refused before anything is trashed.
  auto dots = trash_paths({t / "target", t / "docs/sub/.."});
  ASSERT_FALSE(dots);
  EXPECT_TRUE(dots.error().starts_with(kTrashErrorPrefix)) << dots.error();
  EXPECT_TRUE(exists(t / "docs"));
  EXPECT_TRUE(exists(t / "target"));
  EXPECT_EQ(*trash_paths({}), (json{{"done", 0}}));
  // "a/../b" is the b beside the folder a really is in.
  make_dir(t / "docs/sub/deeper");
  make_link("docs/sub/deeper", t / "deep_link");
  write_file(t / "docs/sub/b", "b");
  EXPECT_EQ(*trash_paths({t / "deep_link/../b"}), kOne);
  EXPECT_FALSE(exists(t / "docs/sub/b"));
}

}  // namespace
}  // namespace orvel::files
