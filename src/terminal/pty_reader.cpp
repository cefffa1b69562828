// The reader thread of one session: output to data events with flow control, queued
// input to the terminal, the kill sequence, the child's reaping and the one exit event.
#include <poll.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <thread>
#include <vector>

#include "orvel/base/sys.h"
#include "terminal/pty_session.h"
#include "terminal/utf8_text.h"

namespace orvel::terminal {

void PtySession::run() {
  using Clock = std::chrono::steady_clock;
  std::vector<char> buffer(kReadChunk);
  std::string pending;  // at most the start of one character between reads
  bool reading = true;
  bool exit_sent = false;
  bool kill_seen = false;
  bool paused = false;
  bool kill_pending = false;  // SIGKILL still to come at kill_at
  Clock::time_point kill_at{};
  Clock::time_point gather_until{};  // while output is left to gather; {} when not

  auto send_exit = [&] {
    if (exit_sent) return;
    exit_sent = true;
    pending.clear();
    if (m_sink.exit) m_sink.exit(m_id);
  };
  std::weak_ptr<PtySession> weak = weak_from_this();

  for (;;) {
    if (!kill_seen && m_kill_requested) {
      kill_seen = true;
      m_child->signal(SIGHUP);
      kill_pending = true;
      kill_at = Clock::now() + kKillGrace;
      // Closing the master hangs the terminal up for whatever else holds it open, so a
      // background job cannot keep the session's reading alive.
      reading = false;
      close_master();
      send_exit();
    }
    if (exit_sent && m_child->reaped()) return;

    size_t backlog = m_backlog.load();
    size_t backlog_events = m_backlog_events.load();
    if (paused && backlog <= kBacklogResume && backlog_events <= kEventsResume) paused = false;
    if (!paused && (backlog >= kBacklogPause || backlog_events >= kEventsPause)) paused = true;

    short master_events = 0;
    int master_fd;
    {
      std::lock_guard lock(m_io);
      master_fd = m_master.get();
      if (m_master && m_input_sent < m_input.size()) master_events |= POLLOUT;
    }
    bool want_read = reading && !paused && m_gate_open;
    bool held_to_gather = false;
    if (want_read && master_fd >= 0 && backlog_events >= kGatherBehind) {
      int waiting = 0;
      if (ioctl(master_fd, FIONREAD, &waiting) == 0 && waiting < kGatherBytes) {
        if (gather_until == Clock::time_point{}) gather_until = Clock::now() + kGatherWait;
        held_to_gather = Clock::now() < gather_until;
        if (held_to_gather) want_read = false;
      }
    }
    if (want_read) master_events |= POLLIN;

    std::array<pollfd, 3> fds{};
    size_t count = 0;
    fds[count++] = {m_wake.get(), POLLIN, 0};
    int child_slot = -1, master_slot = -1;
    if (!m_child->reaped() && m_child->exit_fd() >= 0) {
      child_slot = static_cast<int>(count);
      fds[count++] = {m_child->exit_fd(), POLLIN, 0};
    }
    // The master is left out entirely while nothing is wanted from it: a hung-up master
    // reports POLLHUP whatever is asked, and would spin the loop.
    if (master_fd >= 0 && master_events != 0) {
      master_slot = static_cast<int>(count);
      fds[count++] = {master_fd, master_events, 0};
    }

    int timeout = -1;
    auto wait_until = [&](Clock::time_point at) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(at - Clock::now());
      int ms = static_cast<int>(std::max<long long>(0, left.count()));
      timeout = timeout < 0 ? ms : std::min(timeout, ms);
    };
    if (kill_pending) wait_until(kill_at);
    if (held_to_gather) wait_until(gather_until);
    if (!base::sys::poll_fds(std::span(fds.data(), count), timeout)) {
      // poll itself failing (out of memory) is not worth spinning on.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }

    if (fds[0].revents) base::sys::eventfd_drain(m_wake.get());
    if (child_slot >= 0 && fds[child_slot].revents) m_child->try_reap();
    if (kill_pending && Clock::now() >= kill_at) {
      kill_pending = false;
      m_child->signal(SIGKILL);
    }
    if (master_slot < 0) continue;
    short revents = fds[master_slot].revents;

    if (master_events & POLLOUT && revents & (POLLOUT | POLLERR | POLLHUP)) {
      std::lock_guard lock(m_io);
      flush_input_locked();
    }
    if (!(master_events & POLLIN) || !(revents & (POLLIN | POLLERR | POLLHUP))) continue;

    gather_until = {};
    auto n = base::sys::read_some(master_fd, buffer);
    if (n && *n == 0) n = std::unexpected(base::sys::IoError{0});
    if (!n) {
      if (n.error().would_block()) continue;
      // End of output (EIO once nothing holds the slave side open) or a read error.
      reading = false;
      send_exit();
      continue;
    }
    pending.append(buffer.data(), *n);
    std::string text = take_complete_text(pending);
    size_t bytes = text.size();
    m_backlog += bytes;
    ++m_backlog_events;
    auto on_delivered = [weak, bytes] {
      if (auto self = weak.lock()) self->delivered(bytes);
    };
    if (m_sink.data) m_sink.data(m_id, std::move(text), on_delivered);
  }
}

}  // namespace orvel::terminal
