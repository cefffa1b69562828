/*
 * Records a session's events under one mutex and lets test threads wait for them. The sink's
 * callbacks store data and exits, raise a generation counter and wake the waiters, which then run
 * their predicate again over the locked snapshots. In held mode the delivered callbacks queue up
 * until deliver_held takes them out.
 */
#include "session_recorder.h"

namespace orvel::terminal::testing_support {

PtyEventSink SessionRecorder::sink(const std::shared_ptr<SessionRecorder>& recorder) {
  return PtyEventSink{
      [recorder](uint32_t id, std::string text, std::function<void()> delivered) {
        recorder->on_data(id, std::move(text), std::move(delivered));
      },
      [recorder](uint32_t id) { recorder->on_exit(id); },
  };
}

void SessionRecorder::on_data(uint32_t id, std::string text, std::function<void()> delivered) {
  std::unique_lock lock(m_mutex);
  if (m_exits > 0) m_data_after_exit = true;
  m_last_id = id;
  ++m_events;
  size_t bytes = text.size();
  m_text += text;
  ++m_generation;
  // The lock is still held here, so a woken waiter sees the held counts below already updated for
  // this event.
  m_changed.notify_all();
  if (m_delivery == Delivery::Held) {
    m_outstanding += bytes;
    m_max_outstanding = std::max(m_max_outstanding, m_outstanding);
    m_held.emplace_back(bytes, std::move(delivered));
    m_max_held = std::max(m_max_held, m_held.size());
    return;
  }
  // The callback runs unlocked because it may lead back into the recorder, and locking this mutex
  // twice on one thread would deadlock.
  lock.unlock();
  delivered();
}

void SessionRecorder::on_exit(uint32_t id) {
  std::lock_guard lock(m_mutex);
  m_last_id = id;
  ++m_exits;
  ++m_generation;
  m_changed.notify_all();
}

bool SessionRecorder::wait_until(const std::function<bool(const SessionRecorder&)>& pred,
                                 std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock lock(m_mutex);
  // The predicate reads the public snapshots, which lock again: check it unlocked, and
  // wait for a change made after the check began.
  for (;;) {
    // Read before unlocking: an event that arrives while the predicate runs changes the
    // generation, so the wait below returns at once instead of missing it.
    uint64_t seen = m_generation;
    lock.unlock();
    bool ok = pred(*this);
    lock.lock();
    if (ok) return true;
    if (!m_changed.wait_until(lock, deadline, [&] { return m_generation != seen; })) {
      lock.unlock();
      // The deadline passed with no new event; the predicate gets a last look, since its answer
      // may depend on more than the recorded events.
      return pred(*this);
    }
  }
}

bool SessionRecorder::wait_for_text(const std::string& needle, std::chrono::milliseconds timeout) {
  return wait_until([&](const SessionRecorder& r) { return r.text().find(needle) != std::string::npos; }, timeout);
}

bool SessionRecorder::wait_for_exit(std::chrono::milliseconds timeout) {
  return wait_until([](const SessionRecorder& r) { return r.exits() > 0; }, timeout);
}

size_t SessionRecorder::deliver_held(size_t at_most) {
  std::deque<std::pair<size_t, std::function<void()>>> batch;
  {
    std::lock_guard lock(m_mutex);
    while (!m_held.empty() && batch.size() < at_most) {
      // The bytes leave the count before their callbacks run, so new output those callbacks set
      // off is added to the lowered total.
      m_outstanding -= m_held.front().first;
      batch.push_back(std::move(m_held.front()));
      m_held.pop_front();
    }
  }
  // Run after the lock is released, for the same reason as in on_data.
  for (auto& [bytes, delivered] : batch) delivered();
  return batch.size();
}

// Applies to later events; those already held stay queued until deliver_held.
void SessionRecorder::set_delivery(Delivery delivery) {
  std::lock_guard lock(m_mutex);
  m_delivery = delivery;
}

std::string SessionRecorder::text() const {
  std::lock_guard l(m_mutex);
  return m_text;
}
int SessionRecorder::exits() const {
  std::lock_guard l(m_mutex);
  return m_exits;
}
size_t SessionRecorder::events() const {
  std::lock_guard l(m_mutex);
  return m_events;
}
bool SessionRecorder::data_after_exit() const {
  std::lock_guard l(m_mutex);
  return m_data_after_exit;
}
size_t SessionRecorder::outstanding() const {
  std::lock_guard l(m_mutex);
  return m_outstanding;
}
size_t SessionRecorder::max_outstanding() const {
  std::lock_guard l(m_mutex);
  return m_max_outstanding;
}
size_t SessionRecorder::held_events() const {
  std::lock_guard l(m_mutex);
  return m_held.size();
}
size_t SessionRecorder::max_held_events() const {
  std::lock_guard l(m_mutex);
  return m_max_held;
}
uint32_t SessionRecorder::last_id() const {
  std::lock_guard l(m_mutex);
  return m_last_id;
}

}  // namespace orvel::terminal::testing_support
