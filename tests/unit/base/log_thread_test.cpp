// The log on standard error and the thread starter, on real descriptors and threads.
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "orvel/base/log.h"
#include "orvel/base/thread.h"

namespace orvel::base {
namespace {

// Standard error goes into a pipe while it lives; `text()` gives what was written.
class StderrPipe {
 public:
  StderrPipe() {
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    m_saved = ::dup(STDERR_FILENO);
    ::dup2(ends[1], STDERR_FILENO);
    ::close(ends[1]);
    // Drained as it is written: long lines then reach the pipe in several pieces.
    m_reader = std::thread([this, fd = ends[0]] {
      char buffer[4096];
      for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) m_text.append(buffer, static_cast<size_t>(n));
      ::close(fd);
    });
  }
  ~StderrPipe() { restore(); }

  std::string text() {
    restore();
    return m_text;
  }

 private:
  void restore() {
    if (m_saved < 0) return;
    ::dup2(m_saved, STDERR_FILENO);
    ::close(m_saved);
    m_saved = -1;
    m_reader.join();
  }

  int m_saved = -1;
  std::thread m_reader;
  std::string m_text;
};

TEST(Log, LinesKeepTheirFormAndFailuresOnlyAreLogged) {
  StderrPipe captured;
  log("splash", "closed after 1500 ms (page ready)");
  log_line("[orvel-signin] start: own sign-in (no-record)");
  log_failure(ov::Status{}, "store", "not written");
  log_failure(ov::Result<int>(ov::fail("No space left on device (os error 28)")), "store", "a piece stays");
  EXPECT_EQ(captured.text(),
            "splash: closed after 1500 ms (page ready)\n"
            "[orvel-signin] start: own sign-in (no-record)\n"
            "store: a piece stays: No space left on device (os error 28)\n");
}

TEST(Log, LinesOfConcurrentThreadsNeverInterleave) {
  // Far longer than the pipe takes in one write.
  constexpr int kThreads = 6;
  constexpr size_t kLength = 200 * 1024;
  StderrPipe captured;
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([i] { log("room" + std::to_string(i), std::string(kLength, static_cast<char>('a' + i))); });
  for (auto& t : threads) t.join();

  std::istringstream lines(captured.text());
  std::vector<bool> seen(kThreads);
  for (std::string line; std::getline(lines, line);) {
    ASSERT_GE(line.size(), 7u);
    const int i = line[4] - '0';
    ASSERT_TRUE(i >= 0 && i < kThreads) << line.substr(0, 20);
    EXPECT_TRUE(line == "room" + std::to_string(i) + ": " + std::string(kLength, static_cast<char>('a' + i)))
        << "the line of room" << i << " is broken";
    seen[i] = true;
  }
  EXPECT_EQ(seen, std::vector<bool>(kThreads, true));
}

TEST(StartThread, RunsTheBodyDetachedWithTheStackAsked) {
  std::promise<size_t> stack;
  auto owned = std::make_unique<int>(7);  // a body that can only be moved
  auto started = start_thread(
      [&stack, owned = std::move(owned)] {
        pthread_attr_t attr;
        size_t size = 0;
        int detach_state = PTHREAD_CREATE_JOINABLE;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
          pthread_attr_getstacksize(&attr, &size);
          pthread_attr_getdetachstate(&attr, &detach_state);
          pthread_attr_destroy(&attr);
        }
        stack.set_value(*owned == 7 && detach_state == PTHREAD_CREATE_DETACHED ? size : 0);
      },
      8 * 1024 * 1024);
  ASSERT_TRUE(started) << started.error();
  EXPECT_GE(stack.get_future().get(), 8u * 1024 * 1024);
}

TEST(StartThread, ARefusedStartIsTheSystemErrorAndTheBodyIsDropped) {
  auto alive = std::make_shared<int>(0);
  bool ran = false;
  auto started = start_thread([&ran, held = alive] { ran = true; }, 1);  // below any stack's minimum
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "Invalid argument (os error 22)");
  EXPECT_FALSE(ran);
  EXPECT_EQ(alive.use_count(), 1) << "the body was destroyed";
}

}  // namespace
}  // namespace orvel::base
