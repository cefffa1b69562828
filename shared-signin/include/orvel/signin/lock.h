// The device lock: a file whose exclusive creation serialises every read-modify-write of
// the shared record across the user's processes and threads.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <ctime>
#include <expected>
#include <string>

#include "orvel/signin/directory.h"

namespace orvel::signin {

// Held from acquisition until dropped (or released). Release removes the lock file only
// while it is still this holder's file: a newer holder's file is left alone.
class DeviceLock {
 public:
  DeviceLock(DeviceLock&& other) noexcept;
  DeviceLock& operator=(DeviceLock&& other) noexcept;
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;
  ~DeviceLock();

  const std::string& path() const { return m_path; }
  bool held() const { return m_held; }
  // The checked directory the lock lives in.
  const SharedDir& dir() const { return m_dir; }
  void release();

 private:
  friend struct LockAccess;
  DeviceLock(SharedDir dir, std::string path, dev_t dev, ino_t ino, timespec mtime)
      : m_dir(std::move(dir)), m_path(std::move(path)), m_dev(dev), m_ino(ino), m_mtime(mtime) {}

  SharedDir m_dir;
  std::string m_path;
  bool m_held = true;
  dev_t m_dev;
  ino_t m_ino;
  timespec m_mtime;
};

struct LockFailure {
  enum class Kind { TimedOut, Error };
  Kind kind;
  std::string text;  // the operating system's text for Error
};

// How old a lock file must be (strictly more) before anyone may break it.
inline constexpr std::chrono::seconds kStaleLockAge{20};
inline constexpr std::chrono::milliseconds kLockRetry{40};

// Creates the directory when missing and the lock file "device.lock" in it exclusively
// (content: the process id and a line feed). A lock file older than 20 s is removed and
// the attempt repeated at once; otherwise retries every 40 ms until `timeout` has passed.
// At least one attempt is made.
std::expected<DeviceLock, LockFailure> acquire_device_lock(const std::string& dir, std::chrono::nanoseconds timeout);

void release_device_lock(DeviceLock& lock);

}  // namespace orvel::signin
