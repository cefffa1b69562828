// Listing, properties, search, preview and roots on one fixture folder that holds the
// edge cases: dot files, links, a dangling link, the sort example, a name that is not
// UTF-8, a time before 1970 and an unreadable folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "files/listing.h"
#include "files/preview.h"
#include "files/roots.h"
#include "files/search.h"
#include "temp_tree.h"

namespace orvel::files {
namespace {

using files_test::entry_named;
using files_test::make_dir;
using files_test::make_link;
using files_test::names_of;
using files_test::write_file;
using nlohmann::json;

// Runs the read-only calls for listing, properties, search, preview and roots on real temporary
// trees, and compares their JSON replies or exact error texts with literals. Fixture builds its
// tree afresh for each TEST_F, and the expected counts and sizes are sums over SetUp, so an entry
// added there changes numbers in several tests. One test starts this binary again as an
// unprivileged user and hands it the tree's path in an environment variable, which the AsNobody
// tests pick up. The constant is U+FFFD in UTF-8, which replies show in place of bytes that are
// not UTF-8.
const std::string kFffd = "\xEF\xBF\xBD";

// Holds 17 entries below the root: 13 at the top, two in zeta, one in zeta/locked and one in the
// folder whose name is not UTF-8. The search test relies on that total.
class Fixture : public testing::Test {
 protected:
  void SetUp() override {
    make_dir(t / "Beta");
    make_dir(t / "zeta");
    make_dir(t / "zeta/locked");
    // Written before the folder loses its mode at the end of SetUp, since afterwards only a
    // privileged process could create it. Its 5 bytes and the 10 of z.bin make the 15 that
    // Properties expects.
    write_file(t / "zeta/locked/inside.txt", "12345");
    write_file(t / "zeta/z.bin", std::string(10, 'z'));
    write_file(t / "A.txt", "a");
    write_file(t / "b.txt", "bb");
    // Mode 0444 has no write bit, which the listing reports as readonly.
    write_file(t / ".bashrc", "export X=1\n", 0444);
    write_file(t / "Photo.JPG", "jpg");
    write_file(t / "archive.tar.gz", "");
    write_file(t / "notes.", "");
    // The byte FF never occurs in valid UTF-8, so this name cannot be put into JSON as it is.
    write_file(t / "bad\xff.txt", "?");
    make_dir(t / "caf\xe9");
    write_file(t / "caf\xe9/inner-q.txt", "q");
    write_file(t / "old.txt", "old");
    // Access time first, then modification time, both one day before the epoch.
    const struct timeval before_1970[2] = {{-86400, 0}, {-86400, 0}};
    ASSERT_EQ(::utimes((t / "old.txt").c_str(), before_1970), 0);
    // Link targets are relative and resolve from the folder that holds the link, so this one leads
    // to zeta.
    make_link("zeta", t / "link_dir");
    make_link("missing", t / "dangling");
    ::chmod((t / "zeta/locked").c_str(), 0);
  }

  files_test::TempTree t;
};

TEST_F(Fixture, ListingOrderAndEntries) {
  // The trailing slash is deliberate: the reply must echo it in "path", ignore it for "parent",
  // and not double it in the paths of the entries.
  auto reply = list_folder(t.path() + "/");
  ASSERT_TRUE(reply) << reply.error();
  const json& entries = (*reply)["entries"];
  // Folders come first, and a link to a folder counts as one; a dangling link sorts with the
  // files. Within each group letter case is ignored: A.txt precedes archive.tar.gz because "."
  // sorts before "r", and Photo.JPG comes last, after old.txt.
  const std::vector<std::string> expected = {
      "Beta",  "caf" + kFffd,          "link_dir", "zeta",   ".bashrc", "A.txt",    "archive.tar.gz",
      "b.txt", "bad" + kFffd + ".txt", "dangling", "notes.", "old.txt", "Photo.JPG"};
  EXPECT_EQ(names_of(entries), expected);
  EXPECT_EQ((*reply)["path"], t.path() + "/");
  EXPECT_EQ((*reply)["parent"], "/tmp");

  const json bashrc = entry_named(entries, ".bashrc");
  EXPECT_EQ(bashrc["hidden"], true);
  // A dot at the start of a name begins no extension. Otherwise the text after the last dot
  // counts, in lower case, and it may be empty as for "notes.".
  EXPECT_EQ(bashrc["ext"], "");
  EXPECT_EQ(bashrc["readonly"], true);
  EXPECT_EQ(bashrc["path"], t / ".bashrc");  // one "/" after the trailing one
  EXPECT_EQ(entry_named(entries, "Photo.JPG")["ext"], "jpg");
  EXPECT_EQ(entry_named(entries, "archive.tar.gz")["ext"], "gz");
  EXPECT_EQ(entry_named(entries, "notes.")["ext"], "");
  // The time of -86400 seconds is reported as 0, not as a negative number.
  EXPECT_EQ(entry_named(entries, "old.txt")["modified"], 0);

  const json link_dir = entry_named(entries, "link_dir");
  EXPECT_EQ(link_dir["link"], true);
  EXPECT_EQ(link_dir["dir"], true);
  EXPECT_EQ(link_dir["size"], 0);
  const json dangling = entry_named(entries, "dangling");
  EXPECT_EQ(dangling["link"], true);
  EXPECT_EQ(dangling["dir"], false);
  EXPECT_EQ(dangling["size"], 7);  // the link's own size: "missing"

  const json bad = entry_named(entries, "bad" + kFffd + ".txt");
  // The path carries the replacement character too, so it names no file on disk, and the lookup
  // below fails.
  EXPECT_EQ(bad["path"], t / ("bad" + kFffd + ".txt"));
  // The text form does not lead back to the entry.
  EXPECT_EQ(path_properties(bad["path"].get<std::string>()).error(), "not found");
  // Every key, in byte order.
  EXPECT_TRUE(bad.dump().starts_with("{\"created\":")) << bad.dump();
}

TEST_F(Fixture, ListingFailures) {
  EXPECT_EQ(list_folder(t / "A.txt").error(), "Not a directory (os error 20)");
  EXPECT_EQ(list_folder(t / "nothing").error(), "No such file or directory (os error 2)");
  // The explicit length keeps the NUL and the two characters after it; a plain literal would end
  // at the NUL and name the folder itself, which can be listed.
  EXPECT_EQ(list_folder(t.path() + std::string("\0/x", 3)).error(), "file name contained an unexpected NUL byte");
  auto root = list_folder("/");
  ASSERT_TRUE(root);
  // The root has no parent and gives null, while a relative path of one part gives an empty string
  // further down.
  EXPECT_EQ((*root)["parent"], nullptr);
  // The working folder belongs to the whole process, so it is set back to "/" once the relative
  // listing is done.
  ASSERT_EQ(::chdir(t.path().c_str()), 0);
  auto relative = list_folder("zeta");
  ASSERT_TRUE(relative);
  EXPECT_EQ((*relative)["parent"], "");
  EXPECT_EQ(entry_named((*relative)["entries"], "z.bin")["path"], "zeta/z.bin");
  ASSERT_EQ(::chdir("/"), 0);
}

TEST_F(Fixture, Properties) {
  auto root = path_properties("/");
  ASSERT_TRUE(root);
  // The root has no last path part to use as a name, so the path itself stands in.
  EXPECT_EQ((*root)["name"], "/");
  EXPECT_EQ((*root)["hidden"], false);
  EXPECT_EQ((*root)["dir"], true);
  // Only folders carry "contains"; for a plain file the key is absent, not null.
  EXPECT_TRUE(root->contains("contains"));

  auto file = path_properties(t / "b.txt");
  ASSERT_TRUE(file);
  EXPECT_FALSE(file->contains("contains"));
  EXPECT_EQ((*file)["size"], 2);
  EXPECT_EQ(path_properties(t / "nothing").error(), "not found");

  // As root the locked folder is read too; the unprivileged run is below.
  auto zeta = path_properties(t / "link_dir");
  ASSERT_TRUE(zeta);
  // The link is followed to zeta: 5 + 10 bytes, the folder "locked", and the files inside.txt and
  // z.bin. The folder asked for is not counted itself.
  EXPECT_EQ((*zeta)["contains"], (json{{"bytes", 15}, {"dirs", 1}, {"files", 2}}));

  const FolderSummary capped = *summarise_folder(t.path(), 3);
  // Folders and files share one limit, so the walk stops after 3 of the 17 entries.
  EXPECT_EQ(capped.dirs + capped.files, 3u);
}

// Sizes add up without wrapping: tmpfs takes files of 2^63 - 1 bytes that hold nothing.
TEST(Properties, SizesSaturate) {
  files_test::TempTree shm("/dev/shm");
  make_dir(shm / "huge");
  // Three files are needed: two of 2^63 - 1 bytes add up to 2^64 - 2, which still fits in 64 bits,
  // and the third goes past the end.
  for (const char* name : {"a", "b", "c"}) {
    write_file(shm / "huge/" + name, "");
    ASSERT_EQ(::truncate((shm / "huge/" + name).c_str(), INT64_MAX), 0);
  }
  auto props = path_properties(shm / "huge");
  ASSERT_TRUE(props) << props.error();
  // A sum that wrapped would show 2^63 - 3 here instead of the maximum.
  EXPECT_EQ((*props)["contains"]["bytes"].get<uint64_t>(), UINT64_MAX);
  EXPECT_EQ((*props)["contains"]["files"], 3);
}

// The walk as an unprivileged user: the locked folder counts, nothing inside it does,
// and the listing of it fails with the system's text.
TEST_F(Fixture, UnreadableFolderAsAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a child as nobody";
  std::string output;
  // The user, the group and the supplementary groups must all go, or the child could keep access
  // through one of them.
  const int status =
      files_test::run_self({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"}, "AsNobody.*",
                           {"ORVEL_FILES_AS_NOBODY=" + t.path(), "PATH=/usr/bin:/bin"}, &output);
  // Only -1 skips the test; any other non-zero status is a failure and prints the child's output.
  if (status == -1) GTEST_SKIP() << "setpriv: " << output;
  EXPECT_EQ(status, 0) << output;
  // Skipped tests also end with status 0, so the status alone would not show that both AsNobody
  // tests really ran.
  EXPECT_NE(output.find("[  PASSED  ] 2 tests"), std::string::npos) << output;
}

TEST(AsNobody, WalksPastTheLockedFolder) {
  const char* root = getenv("ORVEL_FILES_AS_NOBODY");
  if (!root) GTEST_SKIP() << "run by UnreadableFolderAsAnotherUser";
  const std::string zeta = std::string(root) + "/zeta";
  auto props = path_properties(zeta);
  ASSERT_TRUE(props) << props.error();
  // Compare with the 15 bytes and two files that root sees: "locked" is still counted as a folder,
  // but inside.txt and its 5 bytes are missing.
  EXPECT_EQ((*props)["contains"], (json{{"bytes", 10}, {"dirs", 1}, {"files", 1}}));
  EXPECT_EQ(list_folder(zeta + "/locked").error(), "Permission denied (os error 13)");
  // A path that cannot be reached gives the same text as one that does not exist, unlike the
  // listing above.
  EXPECT_EQ(path_properties(zeta + "/locked/inside.txt").error(), "not found");
}

// A media file the user may not read: over the limit it is "big" from its size alone and
// never opened; within the limit reading it fails with the system's text.
TEST(AsNobody, UnreadableMediaIsJudgedByItsSize) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file: run as nobody by UnreadableFolderAsAnotherUser";
  files_test::TempTree t;
  write_file(t / "clip.webm", "");
  // Sets a length of 13 MiB without writing data, which is above the media limit.
  ASSERT_EQ(::truncate((t / "clip.webm").c_str(), 13 << 20), 0);
  write_file(t / "photo.png", "png");
  // The modes are dropped last, because truncating by path needs write permission on the file.
  for (const char* name : {"clip.webm", "photo.png"}) ASSERT_EQ(::chmod((t / name).c_str(), 0), 0);
  auto big = preview_file(t / "clip.webm");
  ASSERT_TRUE(big) << big.error();
  EXPECT_EQ(*big, (json{{"kind", "big"}}));
  EXPECT_EQ(preview_file(t / "photo.png").error(), "Permission denied (os error 13)");
}

TEST_F(Fixture, Search) {
  auto names = [&](const std::string& root, const std::string& query, size_t limit,
                   uint64_t entries = kSearchEntryLimit) {
    auto reply = search_folder(root, query, limit, entries);
    // EXPECT and not ASSERT: a fatal gtest check returns without a value, which does not compile
    // in a lambda that returns one.
    EXPECT_TRUE(reply);
    return std::make_pair(names_of((*reply)["entries"]), (*reply)["complete"].get<bool>());
  };
  // Below a folder whose name is not UTF-8, by its bytes.
  auto [inner, inner_complete] = names(t.path(), "INNER", 500);
  EXPECT_EQ(inner, std::vector<std::string>{"inner-q.txt"});
  EXPECT_TRUE(inner_complete);
  // A linked folder matches but is not searched into; the same files are found once.
  auto [z, z_complete] = names(t.path(), "z.", 500);
  EXPECT_EQ(z, std::vector<std::string>{"z.bin"});
  auto [links, links_complete] = names(t.path(), "LINK_", 500);
  EXPECT_EQ(links, std::vector<std::string>{"link_dir"});
  // Limits: none, all, exactly the hits there are, and a limit near 2^64.
  EXPECT_EQ(names(t.path(), "", 0).first.size(), 0u);
  // With a limit of 0 nothing is returned, and the reply still has to say that the search is
  // incomplete.
  EXPECT_FALSE(names(t.path(), "", 0).second);
  // Just one name contains "b.txt", but a limit of 1 is used up by it, and a search that reaches
  // its limit counts as incomplete. With a limit of 2 there is room left, so the same single hit
  // is complete.
  EXPECT_FALSE(names(t.path(), "b.txt", 1).second);
  EXPECT_TRUE(names(t.path(), "b.txt", 2).second);
  // The total includes inside.txt, so this needs a process that can read the locked folder.
  EXPECT_EQ(names(t.path(), "", SIZE_MAX).first.size(), 17u);
  EXPECT_TRUE(names(t.path(), "", SIZE_MAX).second);
  // The entry bound: all 17 entries examined is complete, one fewer is not.
  EXPECT_TRUE(names(t.path(), "", SIZE_MAX, 17).second);
  EXPECT_FALSE(names(t.path(), "", SIZE_MAX, 16).second);
  // Missing or non-folder roots: nothing, complete.
  EXPECT_TRUE(names(t / "A.txt", "a", 500).second);
  EXPECT_TRUE(names(t / "nothing", "a", 500).first.empty());
}

TEST(Search, CaseAndOrder) {
  files_test::TempTree t;
  make_dir(t / "one");
  make_dir(t / "one/two");
  write_file(t / "Report.PDF", "");
  write_file(t / "one/old-reports", "");
  write_file(t / "one/two/café", "");
  write_file(t / "one/two/rep", "");
  auto reply = search_folder(t.path(), "REP", 500);
  ASSERT_TRUE(reply);
  // The hits come from the top down, at depths 0, 1 and 2. The folders "one" and "two" do not
  // match, yet they are searched.
  EXPECT_EQ(names_of((*reply)["entries"]), (std::vector<std::string>{"Report.PDF", "old-reports", "rep"}));
  // Case is folded beyond ASCII: the capital É has to find the small é.
  auto accent = search_folder(t.path(), "É", 500);
  EXPECT_EQ(names_of((*accent)["entries"]), std::vector<std::string>{"café"});
}

TEST(Preview, KindsAndLimits) {
  files_test::TempTree t;
  // The length of 16 is given because the bytes contain NULs, at which a plain literal would be
  // cut.
  const std::string png_bytes("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  write_file(t / "photo.PNG", png_bytes);
  // The same bytes under another extension: as .PNG they are media, as .txt the NULs make them
  // binary.
  write_file(t / "photo.txt", png_bytes);
  write_file(t / "notes.svg", "<svg/>");
  write_file(t / "hello", "hello");
  write_file(t / "latin1", "caf\xe9");
  std::string big_text(300 * 1024, 'x');
  big_text.replace(kTextLimit - 1, 2, "\xc3\xa9");  // a character cut by the limit
  write_file(t / "big.log", big_text);
  std::string zero_at_8000(9000, 'a');
  // The search for a NUL covers the first 8000 bytes, indexes 0 to 7999. One at 8000 is just
  // outside and the file stays text; one at 7999 is the last that makes it binary.
  zero_at_8000[8000] = '\0';
  write_file(t / "zero8000", zero_at_8000);
  std::string zero_at_7999 = zero_at_8000;
  zero_at_7999[7999] = '\0';
  write_file(t / "zero7999", zero_at_7999);
  write_file(t / "clip.webm", "");
  ASSERT_EQ(::truncate((t / "clip.webm").c_str(), 13 << 20), 0);
  write_file(t / "exact.png", "");
  // Exactly at the limit is still media; only a larger file is "big".
  ASSERT_EQ(::truncate((t / "exact.png").c_str(), kMediaLimit), 0);
  make_link("photo.PNG", t / "link.png");
  // Reading this device never ends, so a preview that read to the end would not return.
  make_link("/dev/zero", t / "zero.png");
  make_link("/dev/zero", t / "zero.txt");
  make_link("missing.png", t / "dangling.png");
  // Opening a pipe for reading blocks until a writer comes, and none does here.
  ASSERT_EQ(::mkfifo((t / "pipe.txt").c_str(), 0644), 0);
  make_dir(t / "folder.png");

  auto get = [&](const std::string& name) { return preview_file(t / name); };
  EXPECT_EQ(*get("photo.PNG"), (json{{"data", "iVBORw0KGgoAAAANSUhEUg=="}, {"kind", "media"}, {"mime", "image/png"}}));
  EXPECT_EQ(*get("link.png"), *get("photo.PNG"));
  EXPECT_EQ(*get("photo.txt"), (json{{"kind", "binary"}}));
  EXPECT_EQ((*get("notes.svg"))["mime"], "image/svg+xml");
  EXPECT_EQ(*get("hello"), (json{{"kind", "text"}, {"text", "hello"}, {"truncated", false}}));
  EXPECT_EQ((*get("latin1"))["text"], "caf\xEF\xBF\xBD");
  const json big = *get("big.log");
  EXPECT_EQ(big["truncated"], true);
  // The limit leaves only the first byte of the two-byte character. It becomes the three bytes of
  // U+FFFD after kTextLimit - 1 letters, so the text is 2 bytes longer than the limit.
  EXPECT_EQ(big["text"].get<std::string>().size(), kTextLimit - 1 + 3);
  EXPECT_TRUE(big["text"].get<std::string>().ends_with("x\xEF\xBF\xBD"));
  EXPECT_EQ((*get("zero8000"))["kind"], "text");
  EXPECT_EQ((*get("zero7999"))["kind"], "binary");
  EXPECT_EQ(*get("clip.webm"), (json{{"kind", "big"}}));
  EXPECT_EQ((*get("exact.png"))["kind"], "media");
  // Devices and pipes are never opened: they show as an empty file, at once.
  EXPECT_EQ(*get("zero.png"), (json{{"data", ""}, {"kind", "media"}, {"mime", "image/png"}}));
  EXPECT_EQ(*get("zero.txt"), (json{{"kind", "text"}, {"text", ""}, {"truncated", false}}));
  EXPECT_EQ(*get("pipe.txt"), (json{{"kind", "text"}, {"text", ""}, {"truncated", false}}));
  EXPECT_EQ(get("dangling.png").error(), "No such file or directory (os error 2)");
  // The file type is judged before the extension, so a folder named like an image is an error and
  // not media.
  EXPECT_EQ(get("folder.png").error(), "Is a directory (os error 21)");
  EXPECT_EQ(get("missing").error(), "No such file or directory (os error 2)");
  // Files in /proc report size 0 although reading them gives text; the preview shows this one as
  // empty.
  auto proc = preview_file("/proc/self/status");
  EXPECT_EQ(*proc, (json{{"kind", "text"}, {"text", ""}, {"truncated", false}}));
}

TEST(Preview, ReadsNoMoreThanTheLimitAndOneByte) {
  files_test::TempTree t;
  write_file(t / "grown", std::string(1000, 'g'));
  const int fd = ::open((t / "grown").c_str(), O_RDONLY | O_CLOEXEC);
  // The file has 1000 bytes. With a cap of 999 the last one only proves that there is more: it
  // sets "larger" and is not returned.
  auto capped = read_capped(fd, 999);
  ::close(fd);
  ASSERT_TRUE(capped);
  EXPECT_TRUE(capped->larger);
  EXPECT_EQ(capped->bytes.size(), 999u);
}

TEST(Roots, FromTheSources) {
  files_test::TempTree t;
  const std::string home = t.path();
  make_dir(t / "Desktop");
  make_dir(t / "My Music");
  make_dir(t / "Videos");
  make_dir(t / "Pictures");
  make_link("Pictures", t / "pics");
  // The desktop entry names home itself and is left out, even though a Desktop folder exists.
  // Pictures keeps the path of the link, not its target. Neither videos line gives an existing
  // folder, so the standard Videos folder is used.
  const std::string user_dirs =
      "XDG_DESKTOP_DIR=\"$HOME/\"\n"
      "XDG_MUSIC_DIR=\"$HOME/My Music\"\n"
      "XDG_PICTURES_DIR=\"$HOME/pics\"\n"
      "XDG_VIDEOS_DIR=\"\"\nXDG_VIDEOS_DIR=\"$HOME/nowhere\"\n";
  // Mount tables write a space as the octal escape \040, which must be decoded in both name and
  // path. The mounts at /mnt/ram, /boot and /mnt itself are not offered as drives.
  const std::string mounts =
      "/dev/sdb1 /media/u/USB\\040Stick vfat rw 0 0\n"
      "tmpfs /mnt/ram tmpfs rw 0 0\n"
      "/dev/sda2 /boot ext4 rw 0 0\n"
      "/dev/sdc1 /mnt ext4 rw 0 0\n"
      "/dev/sdd1 /run/media/u/disk ext4 rw 0 0\n"
      "/dev/sdd1 /run/media/u/disk ext4 rw 0 0\n";
  const json reply = roots_reply(home, user_dirs, mounts);
  EXPECT_EQ(reply["sep"], "/");
  EXPECT_EQ(reply["places"], (json::array({{{"id", "home"}, {"path", home}},
                                           {{"id", "pictures"}, {"path", home + "/pics"}},
                                           {{"id", "music"}, {"path", home + "/My Music"}},
                                           {{"id", "videos"}, {"path", home + "/Videos"}}})));
  // The root comes first although no line of the table mentions it, and a mount listed twice
  // appears twice.
  EXPECT_EQ(reply["drives"], (json::array({{{"name", "/"}, {"path", "/"}},
                                           {{"name", "USB Stick"}, {"path", "/media/u/USB Stick"}},
                                           {{"name", "disk"}, {"path", "/run/media/u/disk"}},
                                           {{"name", "disk"}, {"path", "/run/media/u/disk"}}})));
  // With no mount table at all, the root is still offered.
  EXPECT_EQ(roots_reply(home, "", std::nullopt)["drives"], (json::array({{{"name", "/"}, {"path", "/"}}})));
  // No home: the standard folders are looked for below the working folder.
  ASSERT_EQ(::chdir(home.c_str()), 0);
  const json homeless = roots_reply("", "", std::nullopt);
  EXPECT_EQ(homeless["places"][0], (json{{"id", "home"}, {"path", ""}}));
  EXPECT_EQ(homeless["places"][1], (json{{"id", "desktop"}, {"path", "Desktop"}}));
  ASSERT_EQ(::chdir("/"), 0);
  // This call reads the real machine, so only the entry that does not depend on it is checked.
  EXPECT_EQ(fm_roots()["drives"][0], (json{{"name", "/"}, {"path", "/"}}));
}

}  // namespace
}  // namespace orvel::files
