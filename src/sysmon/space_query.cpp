#include "sysmon/space_query.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>

#include "orvel/base/sys.h"
#include "orvel/base/thread.h"
#include "sysmon/text_fields.h"

namespace orvel::sysmon {
namespace {

// The device of what `path` names now, without mounting anything on the way.
std::optional<dev_t> device_at(const std::string& path) {
  struct stat info {};
  if (::fstatat(AT_FDCWD, path.c_str(), &info, AT_NO_AUTOMOUNT) != 0) return std::nullopt;
  return info.st_dev;
}

}  // namespace

struct SpaceQuery::Pending {
  std::mutex mutex;
  std::condition_variable done_cv;
  bool done = false;
  std::optional<FsSpace> answer;
};

void SpaceQuery::start(const std::string& mount_point) {
  if (m_pending) {
    std::lock_guard lock(m_pending->mutex);
    if (!m_pending->done) {
      m_started_now = false;  // still hanging: no second query behind it
      return;
    }
  }
  m_started_now = true;
  auto pending = std::make_shared<Pending>();
  auto started = base::start_thread([pending, mount_point, fn = m_statvfs] {
    const auto before = device_at(mount_point);
    struct statvfs st {};
    const int rc = base::sys::retry_interrupted([&] { return fn(mount_point.c_str(), &st); });
    const auto after = device_at(mount_point);
    std::optional<FsSpace> answer;
    if (rc == 0) {
      // f_frsize is the unit of the block counts; f_bsize is only the preferred I/O size.
      uint64_t unit = st.f_frsize ? st.f_frsize : st.f_bsize;
      answer = FsSpace{saturating_mul(unit, st.f_blocks), saturating_mul(unit, st.f_bavail),
                       before == after ? before : std::nullopt};
    }
    std::lock_guard lock(pending->mutex);
    pending->answer = answer;
    pending->done = true;
    pending->done_cv.notify_all();
  });
  if (!started) pending->done = true;  // no thread: no answer this time
  m_pending = std::move(pending);
}

std::optional<FsSpace> SpaceQuery::wait_until(Clock::time_point deadline) {
  if (!m_pending) return std::nullopt;
  std::unique_lock lock(m_pending->mutex);
  if (!m_started_now) deadline = Clock::now();
  if (!m_pending->done_cv.wait_until(lock, deadline, [&] { return m_pending->done; })) return std::nullopt;
  return m_pending->answer;
}

}  // namespace orvel::sysmon
