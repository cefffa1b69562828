// The reader thread of one session: output to data events with flow control, queued
// input to the terminal, the kill sequence, the child's reaping and the one exit event.
// One turn of the loop takes its steps in order: a kill asked for, flow control, the
// gathered output that is due, the wait, the queued input, the read and its event.
#include <poll.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <thread>

#include "orvel/base/sys.h"
#include "terminal/pty_session.h"
#include "terminal/utf8_text.h"

namespace orvel::terminal {

struct PtySession::ReaderLoop {
  using Clock = std::chrono::steady_clock;
  // Output read but not yet sent: while the receiver keeps up, at most the start of one
  // character; while it is behind, what gathers for the next event. Each read lands
  // straight behind it, and whole text leaves it without a copy.
  std::string pending;
  bool reading = true;
  bool exit_sent = false;
  bool kill_seen = false;
  bool paused = false;
  bool kill_pending = false;  // SIGKILL still to come at kill_at
  Clock::time_point kill_at{};
  Clock::time_point send_by{};  // when gathered output goes at the latest; {} when none
};

// What one turn waits for: the wake-up descriptor, the child's end, the master.
struct PtySession::TurnWait {
  std::array<pollfd, 3> fds{};
  size_t count = 0;
  int child_slot = -1;
  int master_slot = -1;
  short master_events = 0;
  int timeout = -1;
};

void PtySession::run() {
  ReaderLoop loop;
  for (;;) {
    take_kill_request(loop);
    if (loop.exit_sent && m_child->reaped()) {
      reader_ended();
      return;
    }
    update_flow_control(loop);
    send_due(loop);

    int master_fd = -1;
    short master_events = 0;
    {
      std::lock_guard lock(m_io);
      master_fd = m_master.get();
      if (m_master && !m_writes.empty()) master_events |= POLLOUT;
    }
    if (loop.reading && !loop.paused && m_gate_open) master_events |= POLLIN;

    TurnWait wait = turn_wait(loop, master_fd, master_events);
    if (!base::sys::poll_fds(std::span(wait.fds.data(), wait.count), wait.timeout)) {
      // poll itself failing (out of memory) is not worth spinning on.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    after_wait(loop, wait);
    if (wait.master_slot < 0) continue;
    short revents = wait.fds[wait.master_slot].revents;
    if (master_events & POLLOUT && revents & (POLLOUT | POLLERR | POLLHUP)) write_input();
    if (master_events & POLLIN && revents & (POLLIN | POLLERR | POLLHUP)) read_output(loop, master_fd);
  }
}

// A kill asked for: SIGHUP now, SIGKILL after the grace time, reading ends at once and
// the end is announced.
void PtySession::take_kill_request(ReaderLoop& loop) {
  if (loop.kill_seen || !m_kill_requested) return;
  loop.kill_seen = true;
  m_child->signal(SIGHUP);
  loop.kill_pending = true;
  loop.kill_at = ReaderLoop::Clock::now() + kKillGrace;
  // Closing the master hangs the terminal up for whatever else holds it open, so a
  // background job cannot keep the session's reading alive.
  loop.reading = false;
  close_master();
  announce_exit(loop);
}

// Reading stops while more output waits for the receiver than it takes in within its
// budget's time, and starts again once half of that is left.
void PtySession::update_flow_control(ReaderLoop& loop) {
  size_t backlog = m_backlog.load();
  size_t backlog_events = m_backlog_events.load();
  size_t budget = m_pace.budget();
  if (loop.paused && backlog <= budget / 2 && backlog_events <= kEventsResume) loop.paused = false;
  if (!loop.paused && (backlog >= budget || backlog_events >= kEventsPause)) loop.paused = true;
}

// Gathered output goes once the receiver has taken in all it had, or at its deadline.
void PtySession::send_due(ReaderLoop& loop) {
  if (loop.send_by == ReaderLoop::Clock::time_point{}) return;
  if (m_backlog_events.load() == 0 || ReaderLoop::Clock::now() >= loop.send_by) send_gathered(loop);
}

PtySession::TurnWait PtySession::turn_wait(const ReaderLoop& loop, int master_fd, short master_events) {
  TurnWait wait;
  wait.master_events = master_events;
  wait.fds[wait.count++] = {m_wake.get(), POLLIN, 0};
  if (!m_child->reaped() && m_child->exit_fd() >= 0) {
    wait.child_slot = static_cast<int>(wait.count);
    wait.fds[wait.count++] = {m_child->exit_fd(), POLLIN, 0};
  }
  // The master is left out entirely while nothing is wanted from it: a hung-up master
  // reports POLLHUP whatever is asked, and would spin the loop.
  if (master_fd >= 0 && master_events != 0) {
    wait.master_slot = static_cast<int>(wait.count);
    wait.fds[wait.count++] = {master_fd, master_events, 0};
  }
  auto wait_until = [&](ReaderLoop::Clock::time_point at) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(at - ReaderLoop::Clock::now());
    int ms = static_cast<int>(std::max<long long>(0, left.count()));
    wait.timeout = wait.timeout < 0 ? ms : std::min(wait.timeout, ms);
  };
  if (loop.kill_pending) wait_until(loop.kill_at);
  if (loop.send_by != ReaderLoop::Clock::time_point{}) wait_until(loop.send_by);
  return wait;
}

// The wake-up is taken, the child reaped once it has ended, and SIGKILL sent when the
// grace time is over.
void PtySession::after_wait(ReaderLoop& loop, const TurnWait& wait) {
  if (wait.fds[0].revents) base::sys::eventfd_drain(m_wake.get());
  if (wait.child_slot >= 0 && wait.fds[wait.child_slot].revents) m_child->try_reap();
  if (loop.kill_pending && ReaderLoop::Clock::now() >= loop.kill_at) {
    loop.kill_pending = false;
    m_child->signal(SIGKILL);
  }
}

// Queued input goes out as the shell reads; each write is answered when its last byte
// has gone, or failed when the terminal refuses.
void PtySession::write_input() {
  std::unique_lock lock(m_io);
  auto answers = flush_input_locked();
  lock.unlock();
  answer_all(std::move(answers));
}

// One read: its whole characters go out at once while the receiver keeps up, else they
// gather; the end of the output (EIO once nothing holds the slave side open) or a read
// error ends the reading.
void PtySession::read_output(ReaderLoop& loop, int master_fd) {
  base::sys::Result<size_t> n = 0;
  size_t held = loop.pending.size();
  loop.pending.resize_and_overwrite(held + kReadChunk, [&](char* bytes, size_t) {
    n = base::sys::read_some(master_fd, std::span(bytes + held, kReadChunk));
    return held + (n ? *n : 0);
  });
  if (n && *n == 0) n = std::unexpected(base::sys::Error{0});
  if (!n) {
    if (n.error().would_block()) return;
    loop.reading = false;
    announce_exit(loop);
    return;
  }
  if (m_backlog_events.load() == 0 || loop.pending.size() >= kEventBytes) {
    send_gathered(loop);
  } else if (loop.send_by == ReaderLoop::Clock::time_point{}) {
    loop.send_by = ReaderLoop::Clock::now() + kGatherWait;
  }
}

// Everything read that makes whole characters, as one event; the start of a character
// cut short stays for the next read.
void PtySession::send_gathered(ReaderLoop& loop) {
  loop.send_by = {};
  emit_text(take_complete_text(loop.pending));
}

// The text counts against the backlog until the receiver reports it delivered.
void PtySession::emit_text(std::string text) {
  size_t bytes = text.size();
  m_pace.emitted(m_backlog.fetch_add(bytes), ReaderLoop::Clock::now());
  ++m_backlog_events;
  std::weak_ptr<PtySession> weak = weak_from_this();
  auto on_delivered = [weak, bytes] {
    if (auto self = weak.lock()) self->delivered(bytes);
  };
  if (m_sink.data) m_sink.data(m_id, std::move(text), on_delivered);
}

// Once per session, after what was gathered; bytes of a character that never completed
// are dropped.
void PtySession::announce_exit(ReaderLoop& loop) {
  if (loop.exit_sent) return;
  loop.exit_sent = true;
  if (loop.send_by != ReaderLoop::Clock::time_point{}) send_gathered(loop);
  loop.pending.clear();
  if (m_sink.exit) m_sink.exit(m_id);
}

}  // namespace orvel::terminal
