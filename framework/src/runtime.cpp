#include "ov/runtime.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "orvel/base/log.h"
#include "orvel/base/thread.h"
#include "orvel/base/work_queue.h"

namespace ov {
namespace {

// Idle threads wait a while for more work and end when none comes, so the pool grows
// with the blocking work and shrinks again.
class BlockingPool {
 public:
  void push(std::function<void()> fn) {
    std::unique_lock lock(m_mutex);
    m_queue.push_back(std::move(fn));
    if (m_idle > 0) {
      m_cv.notify_one();
      return;
    }
    lock.unlock();
    // Refused, the job waits for a thread that is busy now, or for the next job's thread.
    orvel::base::log_failure(orvel::base::start_thread([this] { work(); }), "framework",
                             "a blocking-pool thread did not start");
  }

 private:
  void work() {
    std::unique_lock lock(m_mutex);
    for (;;) {
      if (m_queue.empty()) {
        ++m_idle;
        bool woke = m_cv.wait_for(lock, std::chrono::seconds(10), [this] { return !m_queue.empty(); });
        --m_idle;
        if (!woke) return;
      }
      auto fn = std::move(m_queue.front());
      m_queue.pop_front();
      lock.unlock();
      fn();
      lock.lock();
    }
  }
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::deque<std::function<void()>> m_queue;
  unsigned m_idle = 0;
};

// A fixed set of workers for tasks. Tasks may block briefly; long blocking work belongs
// on the blocking pool.
orvel::base::WorkQueue& tasks() {
  static auto* pool = new orvel::base::WorkQueue(std::max(2u, std::min(8u, std::thread::hardware_concurrency())));
  return *pool;
}
BlockingPool& blocking() {
  static auto* pool = new BlockingPool();
  return *pool;
}

}  // namespace

void spawn_task(std::function<void()> fn) { tasks().push(std::move(fn)); }
void spawn_blocking(std::function<void()> fn) { blocking().push(std::move(fn)); }

}  // namespace ov
