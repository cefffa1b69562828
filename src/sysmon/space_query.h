// The size and free space of a mounted file system, asked for on a thread of its own: a
// network or FUSE file system that stops answering would otherwise hold the caller for as
// long as it hangs. At most one query per mount point is outstanding.
#pragma once

#include <sys/statvfs.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace orvel::sysmon {

struct FsSpace {
  uint64_t total = 0;      // bytes: fragment size times blocks
  uint64_t available = 0;  // bytes available to unprivileged users
  // The device of the file system found at the mount point, the same before and after
  // the query; none when the mount point could not be examined or changed meanwhile.
  std::optional<dev_t> device;
};

// statvfs(2), or a stand-in for tests.
using StatvfsFn = int (*)(const char* path, struct statvfs* out);

class SpaceQuery {
 public:
  using Clock = std::chrono::steady_clock;

  explicit SpaceQuery(StatvfsFn statvfs_fn = ::statvfs) : m_statvfs(statvfs_fn) {}

  // Starts a query of `mount_point`, unless an earlier one has not come back yet.
  void start(const std::string& mount_point);
  // The answer of the latest query once it has come; nothing when it failed, has not come
  // by `deadline` or none was started. A query still hanging from an earlier start is not
  // waited for again.
  std::optional<FsSpace> wait_until(Clock::time_point deadline);

 private:
  struct Pending;
  StatvfsFn m_statvfs;
  std::shared_ptr<Pending> m_pending;
  bool m_started_now = false;  // the latest start() began m_pending
};

}  // namespace orvel::sysmon
