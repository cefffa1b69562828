// The device lock across processes, the shared directory's checks and the marker file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "orvel/signin/directory.h"
#include "orvel/signin/lock.h"
#include "orvel/signin/marker.h"
#include "support.h"

using namespace orvel::signin;
using namespace std::chrono_literals;
using signin_test::ScratchDir;
using Clock = std::chrono::steady_clock;

namespace {

// Backdates a file's modification time by `age`.
void set_age(const std::string& path, std::chrono::seconds age) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  timespec times[2] = {now, now};
  times[1].tv_sec -= age.count();
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

void plant_lock(const std::string& dir, std::chrono::seconds age = 0s) {
  ::mkdir(dir.c_str(), 0700);
  signin_test::write_file(dir + "/device.lock", "1\n");
  set_age(dir + "/device.lock", age);
}

// Forks `n` children running `body`; true when all of them exited with 0.
template <class Body>
bool in_children(int n, Body body) {
  std::vector<pid_t> pids;
  for (int i = 0; i < n; ++i) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body(i));
    pids.push_back(pid);
  }
  bool ok = true;
  for (pid_t pid : pids) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  return ok;
}

// The body of a holder: takes the lock, proves nobody else is inside by creating a
// marker file exclusively, holds it briefly and leaves.
int hold_once(const std::string& dir, const std::string& inside) {
  auto lock = acquire_device_lock(dir, 20s);
  if (!lock) return 2;
  const int fd = ::open(inside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return 1;  // two holders at once
  ::close(fd);
  std::this_thread::sleep_for(5ms);
  ::unlink(inside.c_str());
  return 0;
}

}  // namespace

TEST(DeviceLock, ExcludesOtherProcesses) {
  ScratchDir scratch;
  const std::string dir = scratch / "shared";
  EXPECT_TRUE(in_children(6, [&](int) {
    for (int i = 0; i < 8; ++i)
      if (int rc = hold_once(dir, scratch / "inside"); rc != 0) return rc;
    return 0;
  }));
  EXPECT_FALSE(signin_test::exists(dir + "/device.lock"));
}

TEST(DeviceLock, BreakingAStaleLockLetsOneHolderIn) {
  ScratchDir scratch;
  const std::string dir = scratch / "shared";
  plant_lock(dir, 60s);
  // Every child sees the same stale file at once; each must still be alone inside.
  EXPECT_TRUE(in_children(8, [&](int) { return hold_once(dir, scratch / "inside"); }));
}

TEST(DeviceLock, FreshForeignLockTimesOut) {
  ScratchDir scratch;
  const std::string dir = scratch / "shared";
  plant_lock(dir);
  const auto start = Clock::now();
  auto lock = acquire_device_lock(dir, 3s);
  const auto waited = Clock::now() - start;
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind, LockFailure::Kind::TimedOut);
  EXPECT_GE(waited, 3s);
  EXPECT_LT(waited, 3500ms);
  EXPECT_TRUE(signin_test::exists(dir + "/device.lock"));  // the foreign file stays
}

TEST(DeviceLock, ZeroTimeOutMakesOneAttempt) {
  ScratchDir scratch;
  const std::string dir = scratch / "shared";
  plant_lock(dir);
  auto lock = acquire_device_lock(dir, 0s);
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind, LockFailure::Kind::TimedOut);
  // No pause before giving up: a call that slept once between attempts would make these
  // calls together last at least kAttempts pauses, however fast the machine.
  constexpr int kAttempts = 25;
  const auto start = Clock::now();
  for (int i = 0; i < kAttempts; ++i) EXPECT_FALSE(acquire_device_lock(dir, 0s));
  EXPECT_LT(Clock::now() - start, kAttempts * kLockRetry);
  // With no lock file the one attempt succeeds.
  ::unlink((dir + "/device.lock").c_str());
  EXPECT_TRUE(acquire_device_lock(dir, 0s));
}

TEST(DeviceLock, StaleLockIsTakenOverAtOnce) {
  ScratchDir scratch;
  const std::string dir = scratch / "shared";
  plant_lock(dir, 21s);
  // With no time to wait, only the first attempt can take it.
  auto lock = acquire_device_lock(dir, 0s);
  ASSERT_TRUE(lock);
  EXPECT_EQ(signin_test::read_file(lock->path()), std::to_string(::getpid()) + "\n");
  lock->release();
  EXPECT_FALSE(signin_test::exists(lock->path()));
}

TEST(DeviceLock, LockTurningStaleWhileWaitingIsTaken) {
  ScratchDir scratch;
  const std::string dir = scratch / "shared";
  plant_lock(dir, 19s);
  const auto start = Clock::now();
  auto lock = acquire_device_lock(dir, 3s);
  const auto waited = Clock::now() - start;
  ASSERT_TRUE(lock);
  EXPECT_GE(waited, 900ms);
  EXPECT_LT(waited, 2500ms);
}

TEST(DeviceLock, ReleaseLeavesANewerHoldersLock) {
  ScratchDir scratch;
  const std::string dir = scratch / "shared";
  auto first = acquire_device_lock(dir, 0s);
  ASSERT_TRUE(first);
  // The first holder keeps it past the stale age; another process breaks it.
  set_age(first->path(), 30s);
  ASSERT_TRUE(in_children(1, [&](int) {
    auto second = acquire_device_lock(dir, 0s);
    if (!second) return 1;
    // Leave the file behind as a live holder would (its process still running).
    ::execl("/bin/true", "true", nullptr);  // exits without running destructors
    return 2;
  }));
  first->release();
  EXPECT_TRUE(signin_test::exists(dir + "/device.lock"));  // the newer holder's file
  EXPECT_FALSE(first->held());
}

TEST(SharedDirectory, CreatedPrivateAndModeResetAtEveryLock) {
  ScratchDir scratch;
  const std::string dir = scratch / "a/b/shared";
  ASSERT_TRUE(acquire_device_lock(dir, 0s));
  struct stat st {};
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  ::chmod(dir.c_str(), 0755);
  ASSERT_TRUE(acquire_device_lock(dir, 0s));
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST(SharedDirectory, ReadingTheMarkerChangesNothing) {
  ScratchDir scratch;
  auto mode_of = [](const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
  };
  // In a private place and in a shared one: the reader takes the folder as it is.
  const std::string shared_place = scratch / "tmp";
  ASSERT_EQ(::mkdir(shared_place.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(shared_place.c_str(), 01777), 0);
  for (const std::string& dir : {scratch / "private/shared", shared_place + "/orvel-signin-own"}) {
    ASSERT_TRUE(acquire_device_lock(dir, 0s)) << dir;
    signin_test::write_file(dir + "/signed-out-at", "42\n");
    ASSERT_EQ(::chmod(dir.c_str(), 0750), 0);
    EXPECT_EQ(read_signed_out_at(dir), 42) << dir;
    EXPECT_EQ(mode_of(dir), 0750u) << dir;
  }
  // A folder in a shared place that others may write in is not trusted, and still not
  // changed by a reader.
  const std::string open_dir = shared_place + "/orvel-signin-own";
  ASSERT_EQ(::chmod(open_dir.c_str(), 0770), 0);
  EXPECT_EQ(read_signed_out_at(open_dir), 0);
  EXPECT_EQ(mode_of(open_dir), 0770u);
  // The next writer repairs it.
  ASSERT_TRUE(acquire_device_lock(open_dir, 0s));
  EXPECT_EQ(mode_of(open_dir), 0700u);
}

TEST(SharedDirectory, FailuresAreErrorsNotTimeOuts) {
  auto lock = acquire_device_lock("/proc/orvel-signin-test/shared", 0s);
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind, LockFailure::Kind::Error);
  EXPECT_NE(lock.error().text.find("(os error "), std::string::npos);
}

TEST(SharedDirectory, InASharedPlaceOnlyAPrivateDirectoryOfThisUser) {
  ScratchDir scratch;
  const std::string shared_place = scratch / "tmp";
  ASSERT_EQ(::mkdir(shared_place.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(shared_place.c_str(), 01777), 0);

  // A link planted where the directory should be is refused, even to a good directory.
  const std::string target = scratch / "target";
  ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
  const std::string linked = shared_place + "/orvel-signin-link";
  ASSERT_EQ(::symlink(target.c_str(), linked.c_str()), 0);
  auto lock = acquire_device_lock(linked, 0s);
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind, LockFailure::Kind::Error);
  EXPECT_FALSE(signin_test::exists(target + "/device.lock"));

  // A directory made there by someone else.
  if (::geteuid() == 0) {
    const std::string foreign = shared_place + "/orvel-signin-foreign";
    ASSERT_EQ(::mkdir(foreign.c_str(), 0777), 0);
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    lock = acquire_device_lock(foreign, 0s);
    ASSERT_FALSE(lock);
    EXPECT_EQ(lock.error().kind, LockFailure::Kind::Error);
    // Its marker is not trusted either.
    signin_test::write_file(foreign + "/signed-out-at", "99\n");
    EXPECT_EQ(read_signed_out_at(foreign), 0);
  }

  // One this user creates there is fine, and private.
  const std::string own = shared_place + "/orvel-signin-own";
  ASSERT_TRUE(acquire_device_lock(own, 0s));
  struct stat st {};
  ASSERT_EQ(::lstat(own.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST(Marker, WrittenWholeAndNeverThroughALink) {
  ScratchDir scratch;
  const std::string dir = scratch / "shared";
  auto shared = SharedDir::open(dir, DirCreate::IfMissing);
  ASSERT_TRUE(shared);
  EXPECT_EQ(read_signed_out_at(dir), 0);
  ASSERT_EQ(write_signed_out_at(*shared, 1234), 0);
  EXPECT_EQ(signin_test::read_file(dir + "/signed-out-at"), "1234\n");
  EXPECT_EQ(read_signed_out_at(dir), 1234);

  // A link in the marker's place is replaced, and its target left as it was.
  const std::string victim = scratch / "victim";
  signin_test::write_file(victim, "keep");
  ::unlink((dir + "/signed-out-at").c_str());
  ASSERT_EQ(::symlink(victim.c_str(), (dir + "/signed-out-at").c_str()), 0);
  EXPECT_EQ(read_signed_out_at(dir), 0);  // not followed on reading either
  ASSERT_EQ(write_signed_out_at(*shared, -5), 0);
  EXPECT_EQ(signin_test::read_file(victim), "keep");
  EXPECT_EQ(read_signed_out_at(dir), -5);
  // No temporary file is left behind.
  int entries = 0;
  for (auto& e : std::filesystem::directory_iterator(dir)) entries += e.path().filename() != "." ? 1 : 0;
  EXPECT_EQ(entries, 1);
}

TEST(Marker, OnlyARegularFileOfAtMostFourKibibytesIsRead) {
  ScratchDir scratch;
  const std::string dir = scratch / "shared";
  ASSERT_TRUE(SharedDir::open(dir, DirCreate::IfMissing));
  const std::string marker = dir + "/signed-out-at";
  // Padded to exactly the limit, then one byte more.
  signin_test::write_file(marker, "77" + std::string(4094, ' '));
  EXPECT_EQ(read_signed_out_at(dir), 77);
  signin_test::write_file(marker, "77" + std::string(4095, ' '));
  EXPECT_EQ(read_signed_out_at(dir), 0);
  // A FIFO with no writer would block a plain open for reading.
  ::unlink(marker.c_str());
  ASSERT_EQ(::mkfifo(marker.c_str(), 0600), 0);
  EXPECT_EQ(read_signed_out_at(dir), 0);
}

TEST(Marker, ReaderNeverSeesPartOfANumber) {
  ScratchDir scratch;
  const std::string dir = scratch / "shared";
  auto shared = SharedDir::open(dir, DirCreate::IfMissing);
  ASSERT_TRUE(shared);
  const int64_t a = 1111111111111, b = 2222222222222;
  ASSERT_EQ(write_signed_out_at(*shared, a), 0);
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; !stop; ++i) (void)write_signed_out_at(*shared, i % 2 ? a : b);
  });
  bool torn = false;
  for (int i = 0; i < 3000; ++i) {
    const int64_t v = read_signed_out_at(dir);
    torn = torn || (v != a && v != b);
  }
  stop = true;
  writer.join();
  EXPECT_FALSE(torn);
}
