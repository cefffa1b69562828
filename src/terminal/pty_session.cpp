#include "terminal/pty_session.h"

#include <cerrno>
#include <system_error>
#include <thread>

#include "orvel/base/sys.h"
#include "terminal/pseudo_terminal.h"

namespace orvel::terminal {

ov::Result<std::shared_ptr<PtySession>> PtySession::create(uint32_t id, base::UniqueFd master,
                                                           std::unique_ptr<base::ChildProcess> child,
                                                           PtyEventSink sink) {
  OV_TRY(wake, base::sys::eventfd_cloexec());
  return std::shared_ptr<PtySession>(
      new PtySession(id, std::move(master), std::move(child), std::move(sink), std::move(wake)));
}

PtySession::PtySession(uint32_t id, base::UniqueFd master, std::unique_ptr<base::ChildProcess> child, PtyEventSink sink,
                       base::UniqueFd wake)
    : m_id(id),
      m_sink(std::move(sink)),
      m_child(std::move(child)),
      m_wake(std::move(wake)),
      m_master(std::move(master)) {}

PtySession::~PtySession() = default;

ov::Status PtySession::start_reader() {
  try {
    std::thread([self = shared_from_this()] { self->run(); }).detach();
  } catch (const std::system_error& e) {
    return ov::fail(ov::os_error_text(e.code().value()));
  }
  return {};
}

void PtySession::open_gate() {
  m_gate_open = true;
  wake();
}

void PtySession::wake() { base::sys::eventfd_signal(m_wake.get()); }

ov::Status PtySession::write(std::string_view data) {
  std::lock_guard lock(m_io);
  if (!m_master) return ov::fail(ov::os_error_text(EIO));
  if (m_input_sent < m_input.size()) {
    // Earlier input is still waiting: keep the order.
    m_input.append(data);
    return {};
  }
  m_input.clear();
  m_input_sent = 0;
  while (!data.empty()) {
    auto n = base::sys::write_some(m_master.get(), data);
    if (!n) {
      if (!n.error().would_block()) return ov::fail(n.error().text());
      // The shell is not reading; its reader thread sends the rest when it can.
      m_input.assign(data);
      wake();
      return {};
    }
    data.remove_prefix(*n);
  }
  return {};
}

// Sends what the terminal takes now; true while input is left over. A write error drops
// the queue: the terminal has gone and nobody is left to read it.
bool PtySession::flush_input_locked() {
  while (m_master && m_input_sent < m_input.size()) {
    std::string_view rest = std::string_view(m_input).substr(m_input_sent);
    auto n = base::sys::write_some(m_master.get(), rest);
    if (!n) {
      if (n.error().would_block()) return true;
      break;
    }
    m_input_sent += *n;
  }
  m_input.clear();
  m_input_sent = 0;
  return false;
}

ov::Status PtySession::resize(PtySize size) {
  std::lock_guard lock(m_io);
  if (!m_master) return ov::fail(ov::os_error_text(EIO));
  return set_pty_size(m_master.get(), size);
}

void PtySession::request_kill() {
  m_kill_requested = true;
  wake();
}

void PtySession::close_master() {
  std::lock_guard lock(m_io);
  m_master.reset();
  m_input.clear();
  m_input_sent = 0;
}

void PtySession::delivered(size_t bytes) {
  size_t before = m_backlog.fetch_sub(bytes);
  size_t events_before = m_backlog_events.fetch_sub(1);
  if ((before > kBacklogResume && before - bytes <= kBacklogResume) || events_before == kEventsResume + 1) wake();
}

}  // namespace orvel::terminal
