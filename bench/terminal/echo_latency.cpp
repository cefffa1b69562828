// Keystroke echo latency: write one character to the session and time until the data
// event carrying its echo, over 1,000 keys; beside the same round trip on a bare
// pseudo-terminal. Usage: bench-terminal-echo-latency [keys]
#include <poll.h>

#include <csignal>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "bench_support.h"
#include "orvel/base/sys.h"
#include "terminal/pty_sessions.h"

using namespace orvel;
using namespace orvel::bench;
using Clock = std::chrono::steady_clock;

namespace {

// Non-canonical input with the terminal's own echo on, and a reader that discards what
// it gets: every key comes straight back, as it does at a shell prompt.
constexpr const char* kEchoScript = "stty -icanon\necho ready\nexec cat > /dev/null\n";

// Neighbouring keys always differ, so the echo of one cannot be taken for the next.
char key_for(int i) { return static_cast<char>('a' + i % 26); }

std::vector<double> through_reader(const std::string& program, int keys) {
  struct Inbox {
    std::mutex m;
    std::condition_variable cv;
    std::string text;
  };
  // Shared with the sink's callback, so the inbox lives as long as either of them still holds it.
  auto inbox = std::make_shared<Inbox>();
  terminal::PtyEventSink sink{
      [inbox](uint32_t, std::string text, std::function<void()> delivered) {
        {
          std::lock_guard lock(inbox->m);
          inbox->text += text;
        }
        // Notified after the lock is released, so the woken waiter does not run straight into a
        // held mutex.
        inbox->cv.notify_all();
        delivered();
      },
      [](uint32_t) {},
  };
  PtySessions sessions;
  auto spawned = sessions.spawn({.shell = program}, sink);
  if (!spawned) die(spawned.error());
  spawned->gate.open();
  auto wait_for = [&](const std::string& needle) {
    std::unique_lock lock(inbox->m);
    // The text is tested before sleeping, so an echo that came before this call is still found.
    // The limit is 10 seconds.
    if (!inbox->cv.wait_for(lock, std::chrono::seconds(10),
                            [&] { return inbox->text.find(needle) != std::string::npos; }))
      die("no echo of " + needle);
    // Emptied after each match, or a letter from an earlier round would satisfy a later wait at
    // once.
    inbox->text.clear();
  };
  // The script prints this after stty, so the terminal is out of line mode before the first key.
  // The terminal turns the line feed into "\r\n".
  wait_for("ready\r\n");
  std::vector<double> micros;
  for (int i = 0; i < keys; ++i) {
    std::string key(1, key_for(i));
    // The clock starts before the write, so the figure holds the whole way there and back,
    // including the wake-up of this thread.
    auto start = Clock::now();
    sessions.write(spawned->id, key, [](ov::Status w) {
      if (!w) die(w.error());
    });
    wait_for(key);
    micros.push_back(seconds_since(start) * 1e6);
  }
  sessions.kill(spawned->id);
  return micros;
}

std::vector<double> bare(const std::string& program, int keys) {
  BarePty pty = start_bare(program, {100, 30});
  int fd = pty.pair.master.get();
  std::string seen;
  std::vector<char> buffer(4096);
  auto wait_for = [&](const std::string& needle) {
    // Output may come in several pieces, so they are gathered until the needle is complete.
    while (seen.find(needle) == std::string::npos) {
      pollfd p{fd, POLLIN, 0};
      // A time-out of 10,000 ms, or a wake-up with nothing to read, ends the benchmark.
      if (!base::sys::poll_fds(std::span(&p, 1), 10000) || !(p.revents & POLLIN)) die("no bare echo of " + needle);
      auto n = base::sys::read_some(fd, buffer);
      if (n) seen.append(buffer.data(), *n);
    }
    seen.clear();
  };
  // The same starting point as in through_reader, so both time the same terminal settings.
  wait_for("ready\r\n");
  std::vector<double> micros;
  for (int i = 0; i < keys; ++i) {
    std::string key(1, key_for(i));
    auto start = Clock::now();
    if (!base::sys::write_some(fd, key)) die("bare write failed");
    wait_for(key);
    micros.push_back(seconds_since(start) * 1e6);
  }
  // The script has become a cat that waits for input, so it is ended here.
  pty.child->signal(SIGKILL);
  return micros;
}

}  // namespace

int main(int argc, char** argv) {
  int keys = argc > 1 ? std::atoi(argv[1]) : 1000;
  ScratchDir dir;
  std::string program = dir.script("echo", kEchoScript);
  auto reader = through_reader(program, keys);
  // Runs after the first measurement, not beside it, so the two do not compete for the processor.
  auto ceiling = bare(program, keys);
  double med = percentile(reader, 50), p99 = percentile(reader, 99);
  double bare_med = percentile(ceiling, 50), bare_p99 = percentile(ceiling, 99);
  std::printf("keys: %d\n", keys);
  std::printf("bare pty echo: median %.1f us, p99 %.1f us\n", bare_med, bare_p99);
  std::printf("write to echo event: median %.1f us, p99 %.1f us\n", med, p99);
  // 1 would mean nothing added to the bare terminal: 30 us against 20 us gives 1.50.
  std::printf("ratio reader/bare: median %.2f, p99 %.2f\n", med / bare_med, p99 / bare_p99);
  return 0;
}
