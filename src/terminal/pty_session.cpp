#include "terminal/pty_session.h"

#include <cerrno>

#include "orvel/base/sys.h"
#include "orvel/base/thread.h"
#include "terminal/pseudo_terminal.h"

namespace orvel::terminal {
namespace {
// What a write gets when its terminal has gone before it was sent.
std::string gone_text() { return ov::os_error_text(EIO); }
}  // namespace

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

PtySession::~PtySession() {
  std::unique_lock lock(m_io);
  auto answers = fail_writes_locked(gone_text());
  lock.unlock();
  answer_all(std::move(answers));
}

ov::Status PtySession::start_reader() {
  return base::start_thread([self = shared_from_this()] { self->run(); });
}

void PtySession::open_gate() {
  m_gate_open = true;
  wake();
}

void PtySession::wake() { base::sys::eventfd_signal(m_wake.get()); }

void PtySession::answer_all(std::vector<Answer> answers) {
  for (auto& a : answers)
    if (a.done) a.done(std::move(a.status));
}

void PtySession::write(std::string data, WriteDone done) {
  std::unique_lock lock(m_io);
  if (!m_master) {
    lock.unlock();
    done(ov::fail(gone_text()));
    return;
  }
  bool first = m_writes.empty();
  m_writes.push_back(PendingWrite{std::move(data), 0, std::move(done)});
  if (!first) return;  // behind earlier input: it goes out in order
  // Nothing waits: the terminal usually takes the text at once, and the caller is
  // answered here.
  std::vector<Answer> answers = flush_input_locked();
  bool waiting = !m_writes.empty();
  if (waiting && m_reader_done) answers = fail_writes_locked(gone_text());
  lock.unlock();
  answer_all(std::move(answers));
  // The shell is not reading; its reader thread sends the rest when it can.
  if (waiting) wake();
}

// A write error fails every waiting write: the terminal has gone and nobody is left to
// read them.
std::vector<PtySession::Answer> PtySession::flush_input_locked() {
  std::vector<Answer> answers;
  while (m_master && !m_writes.empty()) {
    PendingWrite& front = m_writes.front();
    while (front.sent < front.text.size()) {
      auto n = base::sys::write_some(m_master.get(), std::string_view(front.text).substr(front.sent));
      if (!n) {
        if (n.error().would_block()) return answers;
        auto failed = fail_writes_locked(n.error().text());
        answers.insert(answers.end(), std::make_move_iterator(failed.begin()), std::make_move_iterator(failed.end()));
        return answers;
      }
      front.sent += *n;
    }
    answers.push_back(Answer{std::move(front.done), {}});
    m_writes.pop_front();
  }
  return answers;
}

std::vector<PtySession::Answer> PtySession::fail_writes_locked(const std::string& error) {
  std::vector<Answer> answers;
  for (auto& w : m_writes) answers.push_back(Answer{std::move(w.done), ov::fail(error)});
  m_writes.clear();
  return answers;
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
  std::unique_lock lock(m_io);
  m_master.reset();
  auto answers = fail_writes_locked(gone_text());
  lock.unlock();
  answer_all(std::move(answers));
}

void PtySession::reader_ended() {
  std::unique_lock lock(m_io);
  m_reader_done = true;
  auto answers = fail_writes_locked(gone_text());
  lock.unlock();
  answer_all(std::move(answers));
}

void PtySession::delivered(size_t bytes) {
  size_t before = m_backlog.fetch_sub(bytes);
  size_t events_before = m_backlog_events.fetch_sub(1);
  m_pace.delivered(bytes, before - bytes, std::chrono::steady_clock::now());
  // The reader waits for these moments: reading may go on, or what it gathered may go.
  size_t resume = m_pace.budget() / 2;
  if ((before > resume && before - bytes <= resume) || events_before == kEventsResume + 1 || events_before == 1) wake();
}

}  // namespace orvel::terminal
