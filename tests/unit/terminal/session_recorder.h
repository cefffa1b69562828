// A stand-in for the page: records a session's events, and either takes each text in at
// once or holds it until told, the way a slow page would.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "terminal/pty_event_sink.h"

namespace orvel::terminal::testing_support {

enum class Delivery { Immediate, Held };

class SessionRecorder {
 public:
  explicit SessionRecorder(Delivery delivery = Delivery::Immediate) : m_delivery(delivery) {}

  // A sink that records into this recorder; it keeps the recorder alive.
  static PtyEventSink sink(const std::shared_ptr<SessionRecorder>& recorder);

  // Waits until `pred` holds for the recorded state, at most `timeout`.
  bool wait_until(const std::function<bool(const SessionRecorder&)>& pred,
                  std::chrono::milliseconds timeout = std::chrono::seconds(10));
  bool wait_for_text(const std::string& needle, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  bool wait_for_exit(std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // Runs the held delivered callbacks, oldest first; returns how many ran.
  size_t deliver_held(size_t at_most = SIZE_MAX);
  void set_delivery(Delivery delivery);

  // Snapshots, under the lock.
  std::string text() const;
  int exits() const;
  size_t events() const;
  bool data_after_exit() const;
  size_t outstanding() const;      // bytes emitted whose delivery has not run
  size_t max_outstanding() const;  // the most that ever was
  size_t held_events() const;      // events whose delivery has not run
  size_t max_held_events() const;
  uint32_t last_id() const;

 private:
  void on_data(uint32_t id, std::string text, std::function<void()> delivered);
  void on_exit(uint32_t id);

  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  Delivery m_delivery;
  std::string m_text;
  int m_exits = 0;
  size_t m_events = 0;
  bool m_data_after_exit = false;
  size_t m_outstanding = 0;
  size_t m_max_outstanding = 0;
  size_t m_max_held = 0;
  uint32_t m_last_id = 0;
  uint64_t m_generation = 0;
  std::deque<std::pair<size_t, std::function<void()>>> m_held;
};

}  // namespace orvel::terminal::testing_support
