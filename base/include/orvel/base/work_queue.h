// Jobs served in order by a fixed number of threads, started at the first job and kept
// for the life of the process. With one thread the jobs also run one after another. A
// thread the system refuses is logged and tried again with the next job.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "orvel/base/log.h"
#include "orvel/base/thread.h"

namespace orvel::base {

class WorkQueue {
 public:
  explicit WorkQueue(unsigned threads) : m_threads(threads ? threads : 1) {}
  WorkQueue(const WorkQueue&) = delete;
  WorkQueue& operator=(const WorkQueue&) = delete;

  // The queue must outlive its threads, which never end: keep it for the whole process.
  void push(std::function<void()> job) {
    {
      std::lock_guard lock(m_mutex);
      m_jobs.push_back(std::move(job));
      for (; m_serving < m_threads; ++m_serving) {
        if (auto started = start_thread([this] { serve(); }); !started) {
          log_failure(started, "base", "a worker thread did not start");
          break;
        }
      }
    }
    m_ready.notify_one();
  }

 private:
  void serve() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [this] { return !m_jobs.empty(); });
        job = std::move(m_jobs.front());
        m_jobs.pop_front();
      }
      job();
    }
  }

  const unsigned m_threads;
  std::mutex m_mutex;
  std::condition_variable m_ready;
  std::deque<std::function<void()>> m_jobs;  // guarded by m_mutex
  unsigned m_serving = 0;                    // threads started; guarded by m_mutex
};

}  // namespace orvel::base
