// The store installer with a scratch HOME and TMPDIR: AppImages land whole in
// ~/Applications, Debian packages go to apt-get under a stand-in pkexec that only
// simulates (nothing on the machine changes), and incomplete downloads are refused.
#include <gtest/gtest.h>

#include <unistd.h>

#include <thread>

#include "orvel/base/process.h"
#include "store/downloads.h"
#include "store/store_install.h"
#include "store_test_support.h"

namespace orvel::store {
namespace {

using testing::base64;
using testing::EnvGuard;
using testing::read_file;
using testing::Scratch;
using testing::write_file;
namespace fs = std::filesystem;

// Drives a download through the store's three stages: begin and append fill the slot, taking
// empties it and moves the file aside, and installing consumes what was taken. The base fixture
// keeps HOME and the download folder inside one scratch folder, and its environment must be set
// before the first download begins. The derived fixture adds a replacement pkexec at the front of
// PATH and builds small real packages, so the apt-get path can be followed through its exit status
// and a log. The tests check the returned outcome or error and also what is left on disk and in
// the slot.
class StoreInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only the home folder is made here; the Applications folder inside it is left for the
    // installer to create.
    fs::create_directories(home());
    m_env.set("TMPDIR", m_tmp.path()).set("XDG_RUNTIME_DIR", std::nullopt).set("HOME", home());
  }
  std::string home() const { return m_tmp / "home"; }
  std::string apps() const { return home() + "/Applications"; }

  // A finished download of `bytes` under `name`; returns its path.
  std::string download(const std::string& name, const std::string& bytes, std::optional<uint64_t> total) {
    auto path = begin_download(m_slot, name, total);
    EXPECT_TRUE(path) << path.error();
    EXPECT_TRUE(append_chunk(m_slot, base64(bytes), std::nullopt));
    return *path;
  }

  // OV_TRY returns early when taking fails, so tests read errors of both the take and the install
  // from the same result. An empty kind leaves the choice to the file name's ending.
  ov::Result<InstallOutcome> install(const std::string& kind = "") {
    OV_TRY(taken, take_store_download(m_slot, std::nullopt));
    return install_package(taken, kind);
  }

  // Members are destroyed in reverse order, so the slot and the environment guard go before the
  // scratch folder they refer to.
  Scratch m_tmp;
  EnvGuard m_env;
  StoreDownloadSlot m_slot;
};

TEST_F(StoreInstall, AnAppImageIsInstalledWholeAndExecutable) {
  const std::string path = download("Tool-1.2.AppImage", "program bytes", std::nullopt);
  auto outcome = install();
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(outcome->exit, 0);
  EXPECT_EQ(outcome->path, apps() + "/Tool-1.2.AppImage");
  EXPECT_EQ(outcome_json(*outcome).dump(), "{\"exit\":0,\"path\":\"" + apps() + "/Tool-1.2.AppImage\"}");
  EXPECT_EQ(read_file(*outcome->path), "program bytes");
  EXPECT_EQ(testing::mode_of(*outcome->path), 0755u);
  EXPECT_FALSE(fs::exists(path));
  // Taking moves the file into a folder of its own next to the download, so an empty parent shows
  // that both the file and that folder were cleaned up.
  EXPECT_TRUE(fs::is_empty(fs::path(path).parent_path())) << "the install's own folder is gone too";
  EXPECT_EQ(take_store_download(m_slot, std::nullopt).error(), "no download in progress");
}

TEST_F(StoreInstall, TheKindAppImageWinsOverTheEnding) {
  // By their endings one name has no installable kind and the other would go to apt-get; the
  // explicit kind sends both to the Applications folder under their own names.
  for (const char* name : {"setup.exe", "tool.deb"}) {
    download(name, "x", std::nullopt);
    auto outcome = install("AppImage");
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(outcome->path, apps() + "/" + name);
  }
}

// The old copy is replaced by a rename: one that is running keeps its own file, and a
// link at the target is replaced, never written through.
TEST_F(StoreInstall, ReplacingAnInstalledCopyNeitherFailsNorFollowsLinks) {
  fs::create_directories(apps());
  const std::string running = apps() + "/orvel-old.AppImage";
  // Linux refuses to open a running executable for writing, so an installer that overwrote the
  // target in place would fail here. A rename gives the name to a new file and leaves the running
  // one alone.
  fs::copy_file("/bin/sleep", running);
  auto child = base::ChildProcess::spawn(base::Command{running, {"30"}, std::nullopt, std::nullopt});
  ASSERT_TRUE(child) << child.error();
  download("orvel-old.AppImage", "new version", std::nullopt);
  // The child is killed before the outcome is asserted, because a failed ASSERT leaves the test at
  // once and would otherwise leave the sleep running.
  auto outcome = install();
  (*child)->signal(SIGKILL);
  (void)(*child)->wait();
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(read_file(running), "new version");

  const std::string victim = m_tmp / "victim";
  write_file(victim, "precious");
  fs::create_symlink(victim, apps() + "/linked.AppImage");
  download("linked.AppImage", "program", std::nullopt);
  ASSERT_TRUE(install());
  // Writing through the link would have changed this file; unchanged contents and a regular file
  // at the target show that the link itself was replaced.
  EXPECT_EQ(read_file(victim), "precious");
  EXPECT_FALSE(fs::is_symlink(apps() + "/linked.AppImage"));
  EXPECT_EQ(read_file(apps() + "/linked.AppImage"), "program");
  for (const auto& entry : fs::directory_iterator(apps()))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << "a part file was left: " << entry.path();
}

TEST_F(StoreInstall, FailuresKeepOrRemoveTheDownloadAsTheyShould) {
  // Not installable: the download stays where it was downloaded.
  const std::string msi = download("setup.msi", "x", std::nullopt);
  EXPECT_EQ(install().error(), "unknown package kind");
  // Taking had moved the file away, so finding it here again means that the failed install put it
  // back under its first path.
  EXPECT_EQ(read_file(msi), "x");

  const std::string appimage = download("Tool.AppImage", "x", std::nullopt);
  {
    // The inner guard confines the missing HOME to this one install.
    EnvGuard no_home;
    no_home.set("HOME", std::nullopt);
    EXPECT_EQ(install().error(), "no home");
  }
  EXPECT_EQ(read_file(appimage), "x");

  // Incomplete: announced 1000, received 999; unknown size but the file emptied since.
  const std::string short_one = download("short.deb", std::string(999, 'a'), 1000);
  EXPECT_EQ(install().error(), "incomplete download");
  EXPECT_FALSE(fs::exists(short_one));
  EXPECT_EQ(take_store_download(m_slot, std::nullopt).error(), "no download in progress");
  // With no announced size there is no total to compare with. Three bytes arrived, yet the file is
  // empty at install time, which still has to count as incomplete.
  const std::string emptied = download("emptied.deb", "abc", std::nullopt);
  write_file(emptied, "");
  EXPECT_EQ(install().error(), "incomplete download");
  EXPECT_FALSE(fs::exists(emptied));
  // A download that was begun but got no chunk is refused too, although it has no announced size
  // to fall short of.
  ASSERT_TRUE(begin_download(m_slot, "nothing.AppImage", std::nullopt));
  EXPECT_EQ(install().error(), "incomplete download");

  // A caller holding an older download's path does not take the current one.
  const std::string current = download("current.AppImage", "x", std::nullopt);
  // A path that does not match fails without emptying the slot, which is why the next take, with
  // the right path, succeeds.
  EXPECT_EQ(take_store_download(m_slot, std::string("/tmp/orvel-tarnik/old.AppImage")).error(), "download replaced");
  EXPECT_TRUE(take_store_download(m_slot, current));
}

// A file put in place of the download, even one of the right length, is not installed
// and not removed: it stays where it was put.
TEST_F(StoreInstall, AFileSwappedInIsNeitherInstalledNorRemoved) {
  const std::string path = download("Tool.AppImage", "program", std::nullopt);
  const std::string other = m_tmp / "other";
  // "planted" and "program" are both seven bytes long, so a comparison of sizes could not tell
  // them apart.
  write_file(other, "planted");
  fs::rename(other, path);
  EXPECT_EQ(install().error(), "download replaced");
  EXPECT_EQ(read_file(path), "planted");
  EXPECT_FALSE(fs::exists(apps() + "/Tool.AppImage"));
  // The refusal still empties the slot, so the swapped file cannot be tried again through it.
  EXPECT_EQ(take_store_download(m_slot, std::nullopt).error(), "no download in progress");
  for (const auto& entry : fs::directory_iterator(fs::path(path).parent_path()))
    EXPECT_EQ(entry.path(), path) << "nothing else is left in the download folder";
}

// Once taken, the download is out of reach of a new begin of the same name.
TEST_F(StoreInstall, ANewBeginCannotTouchADownloadBeingInstalled) {
  const std::string path = download("Tool.AppImage", "first", std::nullopt);
  auto taken = take_store_download(m_slot, std::nullopt);
  ASSERT_TRUE(taken);
  EXPECT_NE(taken->path(), path);
  // The taken file has left its old path, so the new download gets exactly that path back. The two
  // now exist side by side, and the reads at the end show that neither wrote into the other.
  ASSERT_EQ(*begin_download(m_slot, "Tool.AppImage", std::nullopt), path);
  ASSERT_TRUE(append_chunk(m_slot, base64("second"), std::nullopt));
  auto outcome = install_package(*taken, "");
  ASSERT_TRUE(outcome);
  EXPECT_EQ(read_file(*outcome->path), "first");
  EXPECT_EQ(read_file(path), "second");
}

class DebianPackages : public StoreInstall {
 protected:
  void SetUp() override {
    // The base must run first, since it sets the scratch environment that the lines below extend.
    StoreInstall::SetUp();
    // The script uses mkdir as a lock: creating the folder succeeds for one process, and a second
    // one running meanwhile fails and logs "overlap". The 0.2 s sleep before rmdir widens the
    // window in which an overlap would show. The status is saved before that, so the script exits
    // with apt-get's own result.
    fs::create_directories(bin());
    // Stands in for pkexec: notes its arguments, refuses to run two at once, and runs the
    // program it is given with apt-get's simulation switch.
    write_file(bin() + "/pkexec",
               "#!/bin/sh\n"
               "echo \"$*\" >> '" +
                   log() +
                   "'\n"
                   "mkdir '" +
                   (m_tmp / "running") + "' 2>/dev/null || echo overlap >> '" + log() +
                   "'\n"
                   "prog=\"$1\"; shift\n"
                   "\"$prog\" -s \"$@\" >/dev/null 2>&1\n"
                   "status=$?\n"
                   "sleep 0.2\n"
                   "rmdir '" +
                   (m_tmp / "running") +
                   "'\n"
                   "exit $status\n",
               0755);
    // The folder goes in front of the old PATH: the replacement is found first, and tools such as
    // dpkg-deb, mkdir and sleep are still found behind it.
    m_env.set("PATH", bin() + ":" + std::string(::getenv("PATH") ? ::getenv("PATH") : "/usr/bin:/bin"));
  }
  std::string bin() const { return m_tmp / "bin"; }
  std::string log() const { return m_tmp / "pkexec.log"; }

  // A package built with dpkg-deb; `depends` names a package that does not exist.
  std::string package(const std::string& name, bool unmet) {
    const std::string root = m_tmp / ("pkg-" + name);
    fs::create_directories(root + "/DEBIAN");
    write_file(root + "/DEBIAN/control",
               "Package: " + name + "\nVersion: 1.0\nArchitecture: all\nMaintainer: Test <t@example.invalid>\n" +
                   (unmet ? "Depends: orvel-test-no-such-package\n" : "") + "Description: test package\n");
    const std::string deb = root + ".deb";
    auto built = base::run_and_wait(
        base::Command{"dpkg-deb", {"--root-owner-group", "--build", root, deb}, std::nullopt, std::nullopt},
        base::Streams::Null);
    EXPECT_TRUE(built && built->status.success());
    // The bytes are returned, not the path, so that the package travels through the slot like a
    // real download.
    return read_file(deb);
  }
};

TEST_F(DebianPackages, AptGetRunsUnderPkexecAndItsStatusIsTheExit) {
  const std::string ok = download("orvel-ok_1.0_all.deb", package("orvel-test-ok", false), std::nullopt);
  auto outcome = install();
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(outcome_json(*outcome).dump(), "{\"exit\":0}");
  EXPECT_FALSE(fs::exists(ok));
  // Later lines may come from other runs or be "overlap" notes, so just the first is compared. It
  // holds the arguments pkexec received: apt-get by its full path, then the package in its
  // .install- folder under its original name.
  const std::string first_line = read_file(log()).substr(0, read_file(log()).find('\n'));
  EXPECT_TRUE(first_line.starts_with("/usr/bin/apt-get install -y " + m_tmp.path() + "/orvel-tarnik/.install-"))
      << first_line;
  EXPECT_TRUE(first_line.ends_with("/orvel-ok_1.0_all.deb")) << first_line;

  download("unmet.deb", package("orvel-test-unmet", true), std::nullopt);
  outcome = install("deb");
  ASSERT_TRUE(outcome) << outcome.error();
  // apt-get ends with 100 on an error, here the dependency that cannot be met. That is still a
  // successful result with a non-zero exit; an error is for cases where nothing could be run.
  EXPECT_EQ(outcome->exit, 100);
  EXPECT_FALSE(outcome->path);
}

TEST_F(DebianPackages, OnlyOneAptGetRunsAtATime) {
  const std::string bytes = package("orvel-test-ok", false);
  std::vector<TakenDownload> taken;
  // Taking frees the slot after each download, so three packages can be held at once and installed
  // together.
  for (const char* name : {"a.deb", "b.deb", "c.deb"}) {
    download(name, bytes, std::nullopt);
    taken.push_back(*take_store_download(m_slot, std::nullopt));
  }
  std::vector<std::thread> threads;
  // The start value -2 differs from the expected 0, so an entry that no thread filled would show.
  // The vector has its full size before the threads start, and each thread writes just its own
  // element.
  std::vector<int> exits(taken.size(), -2);
  for (size_t i = 0; i < taken.size(); ++i)
    threads.emplace_back([&, i] { exits[i] = install_package(taken[i], "").value().exit; });
  for (auto& t : threads) t.join();
  EXPECT_EQ(exits, (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(read_file(log()).find("overlap"), std::string::npos) << read_file(log());
}

TEST_F(DebianPackages, WithoutPkexecTheDownloadStays) {
  // This folder is not created, so the lookup of pkexec fails with the system's error 2 and the
  // package's contents do not matter.
  m_env.set("PATH", m_tmp / "empty");
  const std::string path = download("tool.deb", "x", std::nullopt);
  EXPECT_EQ(install().error(), "No such file or directory (os error 2)");
  EXPECT_EQ(read_file(path), "x");
}

}  // namespace
}  // namespace orvel::store
