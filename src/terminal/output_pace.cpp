#include "terminal/output_pace.h"

#include <algorithm>

namespace orvel::terminal {

void OutputPace::emitted(size_t backlog_before, Clock::time_point now) {
  std::lock_guard lock(m_mutex);
  if (backlog_before == 0 || m_busy_since == Clock::time_point{}) m_busy_since = now;
}

void OutputPace::delivered(size_t bytes, size_t backlog_after, Clock::time_point now) {
  std::lock_guard lock(m_mutex);
  if (m_busy_since != Clock::time_point{}) {
    m_sample_time += now - m_busy_since;
    m_sample_bytes += bytes;
  }
  m_busy_since = backlog_after > 0 ? now : Clock::time_point{};
  if (m_sample_time < kPaceSample) return;
  double seconds = std::chrono::duration<double>(m_sample_time).count();
  double sample = static_cast<double>(m_sample_bytes) / seconds;
  // Half the weight on the newest sample: a change of text (a listing, then `yes`)
  // shows within a few samples.
  m_rate = m_rate == 0 ? sample : (m_rate + sample) / 2;
  m_sample_bytes = 0;
  m_sample_time = {};
}

size_t OutputPace::budget() const {
  std::lock_guard lock(m_mutex);
  if (m_rate == 0) return kBacklogStart;
  double bytes = m_rate * std::chrono::duration<double>(kBacklogTime).count();
  return std::clamp(static_cast<size_t>(bytes), kBacklogFloor, kBacklogCeiling);
}

double OutputPace::rate() const {
  std::lock_guard lock(m_mutex);
  return m_rate;
}

}  // namespace orvel::terminal
