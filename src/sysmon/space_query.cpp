#include "sysmon/space_query.h"

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "sysmon/text_fields.h"

namespace orvel::sysmon {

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
  try {
    std::thread([pending, mount_point, fn = m_statvfs] {
      struct statvfs st {};
      int rc;
      do rc = fn(mount_point.c_str(), &st);
      while (rc != 0 && errno == EINTR);
      std::optional<FsSpace> answer;
      if (rc == 0) {
        // f_frsize is the unit of the block counts; f_bsize is only the preferred I/O size.
        uint64_t unit = st.f_frsize ? st.f_frsize : st.f_bsize;
        answer = FsSpace{saturating_mul(unit, st.f_blocks), saturating_mul(unit, st.f_bavail)};
      }
      std::lock_guard lock(pending->mutex);
      pending->answer = answer;
      pending->done = true;
      pending->done_cv.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    pending->done = true;  // no thread: no answer this time
  }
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
