// How much of a session's output may wait for its receiver: as much as the receiver takes
// in within a short time at the pace it has shown, so what is typed after a flood (an
// interrupt, then the prompt) is never stuck behind more than that. The pace depends on
// the text: a widget takes in long lines many times faster than one-character lines,
// each of which scrolls it.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>

namespace orvel::terminal {

// The output waiting for the receiver stays within this time of its work,
inline constexpr std::chrono::milliseconds kBacklogTime{40};
// but may always reach the floor (a receiver that has shown no pace yet gets the start),
// and never passes the ceiling.
inline constexpr size_t kBacklogFloor = 64 * 1024;
inline constexpr size_t kBacklogStart = 256 * 1024;
inline constexpr size_t kBacklogCeiling = 2 * 1024 * 1024;
// The pace is measured over at least this much of the receiver's busy time.
inline constexpr std::chrono::milliseconds kPaceSample{20};

class OutputPace {
 public:
  using Clock = std::chrono::steady_clock;

  // Text went to the receiver while `backlog_before` bytes still waited there.
  void emitted(size_t backlog_before, Clock::time_point now);
  // The receiver took `bytes` in; `backlog_after` bytes still wait.
  void delivered(size_t bytes, size_t backlog_after, Clock::time_point now);
  // How many bytes may wait now.
  size_t budget() const;
  // Bytes per second the receiver takes in; 0 until measured.
  double rate() const;

 private:
  mutable std::mutex m_mutex;
  // Since when the receiver has had text in hand; unset while it has none (its idle
  // time is not its pace).
  Clock::time_point m_busy_since{};
  size_t m_sample_bytes = 0;
  Clock::duration m_sample_time{};
  double m_rate = 0;
};

}  // namespace orvel::terminal
