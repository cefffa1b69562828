// The self-update install: the start rule, the checks of the update download, the exit
// 0.9 s after the installer starts, and the cases that keep the shell open.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "orvel/test_support/no_room_for_a_thread.h"
#include "store/downloads.h"
#include "store/update_install.h"
#include "store_test_support.h"

namespace orvel::store {
namespace {

using testing::base64;
using testing::EnvGuard;
using testing::read_file;
using testing::Scratch;
using testing::write_file;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Checks how a finished update is started and when the shell may exit afterwards. A download goes
// into the update slot, the install starts the installer and replies at once, and a callback
// standing for the shell's exit fires about 0.9 s later. The callback records its time and a
// count, which the tests poll. Unlike in the store installer, a refused or started update stays in
// its slot and on disk, so several tests call install again on the same download.
TEST(UpdateStartRule, ByTheFileNameEnding) {
  // Endings are matched without regard to case, as "Setup.MSI" shows. The two Windows kinds run
  // themselves with three switches, an AppImage runs itself without arguments once it is made
  // executable, and the Debian package is passed to xdg-open as its argument.
  const struct {
    std::string path, program;
    std::vector<std::string> args;
    bool executable;
  } cases[] = {
      {"/t/Orvel-Terminal-Setup.exe", "/t/Orvel-Terminal-Setup.exe", {"/S", "/UPDATE", "/R"}, false},
      {"/t/Setup.MSI", "/t/Setup.MSI", {"/S", "/UPDATE", "/R"}, false},
      {"/t/Orvel-1.0.6.AppImage", "/t/Orvel-1.0.6.AppImage", {}, true},
      {"/t/orvel_1.0.6_amd64.deb", "xdg-open", {"/t/orvel_1.0.6_amd64.deb"}, false},
  };
  for (const auto& c : cases) {
    const UpdateStart start = update_start_for(c.path);
    EXPECT_EQ(start.program, c.program);
    EXPECT_EQ(start.args, c.args);
    EXPECT_EQ(start.make_executable, c.executable);
  }
}

class UpdateInstall : public ::testing::Test {
 protected:
  void SetUp() override { m_env.set("TMPDIR", m_tmp.path()).set("XDG_RUNTIME_DIR", std::nullopt); }

  std::string download(const std::string& name, const std::string& bytes, std::optional<uint64_t> total) {
    auto path = begin_download(*m_slot, name, total);
    EXPECT_TRUE(path) << path.error();
    // With empty bytes no chunk is sent, which leaves a download that has begun but received
    // nothing.
    if (!bytes.empty()) {
      EXPECT_TRUE(append_chunk(*m_slot, base64(bytes), std::nullopt));
    }
    return *path;
  }

  ov::Result<std::string> install() {
    // The time is stored before the atomic counter goes up. A test that has seen the count above
    // zero may therefore read m_exit_at, even if the callback ran on another thread.
    return install_update(m_slot, std::nullopt, [this] {
      m_exit_at = Clock::now();
      ++m_exits;
    });
  }

  // Waits in steps of 5 ms and returns as soon as the callback has run. A limit of zero just looks
  // at the present count.
  bool exited_within(std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (m_exits == 0 && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return m_exits > 0;
  }

  Scratch m_tmp;
  EnvGuard m_env;
  std::shared_ptr<UpdateDownloadSlot> m_slot = std::make_shared<UpdateDownloadSlot>();
  std::atomic<int> m_exits{0};
  Clock::time_point m_exit_at;
};

TEST_F(UpdateInstall, AnIncompleteDownloadIsRefusedAndKept) {
  EXPECT_EQ(install().error(), "no download in progress");
  const std::string short_one = download("Orvel-Setup.exe", std::string(900, 'a'), 1000);
  // 900 bytes against an announced 1000 is a size mismatch; the next case receives all 1000 and is
  // emptied on disk afterwards, which gives the other error.
  EXPECT_EQ(install().error(), "size mismatch");
  const std::string emptied = download("Orvel-Setup.exe", std::string(1000, 'a'), 1000);
  write_file(emptied, "");
  EXPECT_EQ(install().error(), "incomplete download");
  EXPECT_TRUE(fs::exists(emptied));
  download("Orvel-Setup.exe", "", std::nullopt);
  EXPECT_EQ(install().error(), "incomplete download");
  EXPECT_FALSE(exited_within(std::chrono::milliseconds(0)));
}

TEST_F(UpdateInstall, AFileThatCannotRunIsReportedAndTheShellStays) {
  std::string noise;
  // The bytes run from 1 to 251, so there is no zero among them. The first two are 14 and 152,
  // which is neither a script's "#!" nor the start of an ELF file, so the system refuses to
  // execute it.
  for (int i = 0; i < 4096; ++i) noise.push_back(static_cast<char>((i * 7919 + 13) % 251 + 1));
  const std::string setup = download("Setup.exe", noise, noise.size());
  ::chmod(setup.c_str(), 0755);
  // An .exe is not made executable by the install, so the test sets the mode itself. With the
  // execute bit the system gets as far as the format, error 8; without it, it stops at the
  // permission, error 13.
  EXPECT_EQ(install().error(), "Failed to start installer: Exec format error (os error 8)");
  ::chmod(setup.c_str(), 0644);
  EXPECT_EQ(install().error(), "Failed to start installer: Permission denied (os error 13)");
  // 1200 ms is past the 0.9 s delay, so an exit that had been scheduled by mistake would be seen.
  EXPECT_FALSE(exited_within(std::chrono::milliseconds(1200)));
}

TEST_F(UpdateInstall, TheShellExitsAfterTheDelayAndASecondInstallStartsNothing) {
  const std::string marker = m_tmp / "runs";
  // The script appends to the marker, so a second start would add a second line. Its sleep of 3 s
  // keeps the installer running beyond the moment of the exit.
  const std::string path =
      download("Orvel-1.0.6.AppImage", "#!/bin/sh\necho \"$#\" >> '" + marker + "'\nsleep 3\n", std::nullopt);
  const auto started = Clock::now();
  auto reply = install();
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(*reply, path);
  EXPECT_EQ(testing::mode_of(path), 0755u);
  // An exit is already due, so this call answers with the same path and starts nothing.
  EXPECT_EQ(*install(), path);
  ASSERT_TRUE(exited_within(std::chrono::milliseconds(3000)));
  // The clock was read before the install, and 880 ms leaves a little slack below the nominal 900.
  EXPECT_GE(m_exit_at - started, std::chrono::milliseconds(880));
  EXPECT_EQ(read_file(marker), "0\n") << "started once, with no arguments";
  EXPECT_EQ(m_exits, 1);
  EXPECT_TRUE(fs::exists(path)) << "the update stays in its slot and on disk";
}

TEST_F(UpdateInstall, AnInstallerThatFailsAtOnceCancelsTheExit) {
  const std::string bin = m_tmp / "bin";
  fs::create_directories(bin);
  const std::string opened = m_tmp / "opened";
  // The desktop's opener with no handler for the file.
  write_file(bin + "/xdg-open", "#!/bin/sh\necho \"$@\" > '" + opened + "'\nexit 3\n", 0755);
  m_env.set("PATH", bin + ":/usr/bin:/bin");
  const std::string path = download("orvel_1.0.6_amd64.deb", "package", std::nullopt);
  ::testing::internal::CaptureStderr();
  // The opener did start, so the install reports success; its exit status 3 comes later and can
  // only cancel the pending exit.
  ASSERT_TRUE(install());
  EXPECT_FALSE(exited_within(std::chrono::milliseconds(1500)));
  const std::string logged = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(logged, "update: the installer ended with exit status 3 before the shell's exit; the shell stays open\n");
  EXPECT_EQ(read_file(opened), path + "\n");

  // The exit is no longer due: a new install starts the installer again.
  write_file(bin + "/xdg-open", "#!/bin/sh\nexit 0\n", 0755);
  const auto started = Clock::now();
  ASSERT_TRUE(install());
  EXPECT_TRUE(exited_within(std::chrono::milliseconds(3000)));
  EXPECT_GE(m_exit_at - started, std::chrono::milliseconds(880)) << "an opener done at once still waits the delay";
}

TEST_F(UpdateInstall, AThreadTheSystemRefusesIsReportedAndTheShellStays) {
  download("Orvel-1.0.6.AppImage", "#!/bin/sh\nexit 0\n", std::nullopt);
  ov::Result<std::string> reply;
  {
    // The cap lasts for this block, so the checks and the second install below run with threads
    // available again.
    orvel::test_support::NoRoomForAThread cap;
    if (!cap.refuses()) GTEST_SKIP() << "a thread starts all the same";
    reply = install();
  }
  ASSERT_FALSE(reply);
  // EAGAIN is the error with which the system refuses a new thread, and the reply passes on its
  // text.
  EXPECT_EQ(reply.error(), ov::os_error_text(EAGAIN));
  EXPECT_FALSE(exited_within(std::chrono::milliseconds(1200)));
  // With room again the install goes through and ends the shell as usual.
  ASSERT_TRUE(install());
  EXPECT_TRUE(exited_within(std::chrono::milliseconds(3000)));
}

}  // namespace
}  // namespace orvel::store
