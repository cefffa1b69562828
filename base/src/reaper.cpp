#include "reaper.h"

#include <sys/wait.h>

#include <cerrno>
#include <mutex>
#include <vector>

#include "orvel/base/log.h"
#include "orvel/base/sys.h"
#include "orvel/base/thread.h"
#include "own_groups.h"

namespace orvel::base::detail {
namespace {

class Reaper {
 public:
  void adopt(pid_t pid, UniqueFd pidfd, Group group) {
    std::lock_guard lock(m_mutex);
    m_children.push_back({pid, std::move(pidfd), group});
    if (!m_started) start_locked();
    if (m_wake) sys::eventfd_signal(m_wake.get());
  }

 private:
  struct Child {
    pid_t pid;
    UniqueFd pidfd;
    Group group;
  };

  void start_locked() {
    auto wake = sys::eventfd_cloexec();
    if (!wake) return;  // tried again with the next child
    m_wake = std::move(*wake);
    if (auto started = start_thread([this] { run(); }); !started) {
      // No thread now: the children wait in the list and the next hand-over tries again.
      log_failure(started, "base", "the reaper thread did not start");
      m_wake.reset();
      return;
    }
    m_started = true;
  }

  void run() {
    std::vector<pollfd> fds;
    for (;;) {
      {
        std::lock_guard lock(m_mutex);
        reap_finished_locked();
        fds.assign(1, pollfd{m_wake.get(), POLLIN, 0});
        for (const Child& c : m_children) fds.push_back({c.pidfd.get(), POLLIN, 0});
      }
      // Only a broken descriptor could fail here; the next round rebuilds the set.
      if (!sys::poll_fds(fds, -1)) continue;
      if (fds[0].revents) sys::eventfd_drain(m_wake.get());
    }
  }

  void reap_finished_locked() {
    std::erase_if(m_children, [](const Child& c) {
      int status = 0;
      const ReapState state = c.group == Group::Own ? reap_group_leader(c.pid, status) : reap_now(c.pid, status);
      return state != ReapState::Running;
    });
  }

  std::mutex m_mutex;
  std::vector<Child> m_children;
  UniqueFd m_wake;
  bool m_started = false;
};

Reaper& reaper() {
  // Never destroyed: the thread runs until the process ends.
  static Reaper* instance = new Reaper;
  return *instance;
}

}  // namespace

void hand_to_reaper(pid_t pid, UniqueFd pidfd, Group group) { reaper().adopt(pid, std::move(pidfd), group); }

ReapState reap_now(pid_t pid, int& status) {
  auto reaped = sys::wait_pid(pid, status, WNOHANG);
  if (!reaped) return reaped.error().code == ECHILD ? ReapState::Gone : ReapState::Failed;
  return *reaped == 0 ? ReapState::Running : ReapState::Reaped;
}

}  // namespace orvel::base::detail
