#include "orvel/signin/lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <utility>

#include "orvel/base/result.h"
#include "orvel/base/sys_files.h"
#include "orvel/base/unique_fd.h"

namespace orvel::signin {

namespace {

constexpr char kLockName[] = "device.lock";

// Breaking a stale lock and releasing one are each a look at the file followed by its
// removal. Both run under an flock on the directory, so neither can remove a file that
// another process put in place between the look and the removal.
class DirGuard {
 public:
  enum class Wait { Block, TryOnce };
  DirGuard(int dirfd, Wait wait) : m_fd(dirfd) {
    m_locked = base::sys::lock_file(m_fd, LOCK_EX | (wait == Wait::TryOnce ? LOCK_NB : 0)).has_value();
  }
  ~DirGuard() {
    if (m_locked) ::flock(m_fd, LOCK_UN);
  }
  DirGuard(const DirGuard&) = delete;
  DirGuard& operator=(const DirGuard&) = delete;
  bool locked() const { return m_locked; }

 private:
  int m_fd;
  bool m_locked = false;
};

bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// More than 20 s old on the wall clock; a modification time in the future is not stale.
bool is_stale(const struct stat& st) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const auto mtime = std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
  const auto wall = std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
  if (mtime > wall) return false;
  return wall - mtime > kStaleLockAge;
}

// Removes the lock file when it is stale. True when the file is gone afterwards, so the
// caller should try to create it again at once.
bool break_if_stale(int dirfd) {
  DirGuard guard(dirfd, DirGuard::Wait::TryOnce);
  if (!guard.locked()) return false;  // someone else is looking at it; try again later
  struct stat st {};
  if (::fstatat(dirfd, kLockName, &st, 0) != 0) return errno == ENOENT;
  if (!is_stale(st)) return false;
  if (::unlinkat(dirfd, kLockName, 0) == 0) return true;
  return errno == ENOENT;
}

}  // namespace

struct LockAccess {
  static DeviceLock make(SharedDir dir, std::string path, const struct stat& st) {
    return DeviceLock(std::move(dir), std::move(path), st.st_dev, st.st_ino, st.st_mtim);
  }
};

DeviceLock::DeviceLock(DeviceLock&& other) noexcept
    : m_dir(std::move(other.m_dir)),
      m_path(std::move(other.m_path)),
      m_held(std::exchange(other.m_held, false)),
      m_dev(other.m_dev),
      m_ino(other.m_ino),
      m_mtime(other.m_mtime) {}

DeviceLock& DeviceLock::operator=(DeviceLock&& other) noexcept {
  if (this != &other) {
    release();
    m_dir = std::move(other.m_dir);
    m_path = std::move(other.m_path);
    m_held = std::exchange(other.m_held, false);
    m_dev = other.m_dev;
    m_ino = other.m_ino;
    m_mtime = other.m_mtime;
  }
  return *this;
}

DeviceLock::~DeviceLock() { release(); }

void DeviceLock::release() {
  if (!m_held) return;
  m_held = false;
  DirGuard guard(m_dir.fd(), DirGuard::Wait::Block);
  struct stat st {};
  if (::fstatat(m_dir.fd(), kLockName, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
  // Only our own file: after a holder kept it past the stale age, another process may
  // have broken it and made its own, which must survive this release.
  if (st.st_dev != m_dev || st.st_ino != m_ino || !same_time(st.st_mtim, m_mtime)) return;
  ov::ignore(base::sys::unlink_at(m_dir.fd(), kLockName), "a lock file left behind is broken as stale later");
}

void release_device_lock(DeviceLock& lock) { lock.release(); }

std::expected<DeviceLock, LockFailure> acquire_device_lock(const std::string& dir, std::chrono::nanoseconds timeout) {
  auto shared = SharedDir::open(dir, DirCreate::IfMissing);
  if (!shared) return std::unexpected(LockFailure{LockFailure::Kind::Error, shared.error()});
  std::string path = shared->path();
  if (path.empty() || path.back() != '/') path += '/';
  path += kLockName;

  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    auto opened = base::sys::open_at(shared->fd(), kLockName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    if (opened) {
      base::UniqueFd fd = std::move(*opened);
      const std::string pid = std::to_string(::getpid()) + "\n";
      ov::ignore(base::sys::write_all(fd.get(), pid), "the content is informative only");
      struct stat st {};
      const int stat_err = ::fstat(fd.get(), &st) == 0 ? 0 : errno;
      fd.reset();
      if (stat_err != 0) {
        // Without its identity the file could not be released safely; give it back.
        ov::ignore(base::sys::unlink_at(shared->fd(), kLockName), "a lock file left behind is broken as stale later");
        return std::unexpected(LockFailure{LockFailure::Kind::Error, ov::os_error_text(stat_err)});
      }
      return LockAccess::make(std::move(*shared), std::move(path), st);
    }
    const int err = opened.error().code;
    if (err != EEXIST) return std::unexpected(LockFailure{LockFailure::Kind::Error, ov::os_error_text(err)});
    if (break_if_stale(shared->fd())) continue;
    if (std::chrono::steady_clock::now() - start >= timeout)
      return std::unexpected(LockFailure{LockFailure::Kind::TimedOut, {}});
    std::this_thread::sleep_for(kLockRetry);
  }
}

}  // namespace orvel::signin
