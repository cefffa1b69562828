// Output throughput: `cat` of a 64 MiB directory listing through the session's reader to
// a sink that takes each text in at once, beside a bare read loop on the same kind of
// pseudo-terminal. Usage: bench-terminal-throughput [MiB] [runs]
#include <poll.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <vector>

#include "bench_support.h"
#include "orvel/base/sys.h"
#include "terminal/pty_sessions.h"

using namespace orvel;
using namespace orvel::bench;
using Clock = std::chrono::steady_clock;

namespace {

// Lines in the shape of a long directory listing, with varying names and sizes.
void write_listing(const std::string& path, size_t bytes) {
  std::ofstream out(path, std::ios::binary);
  std::string line;
  // Whole lines are written until the total reaches `bytes`, so the file may run past the target
  // by part of one line; a target of 0 gives an empty file.
  size_t written = 0;
  for (unsigned i = 0; written < bytes; ++i) {
    char buf[160];
    // The product wraps in 32-bit unsigned arithmetic, which scatters the sizes while keeping the
    // listing identical from run to run. For i = 1 the size is 2654435761 % 100000000 = 54435761,
    // the date "Dec  2 01:01" and the path "src/module_001/file_000001.h".
    int n =
        std::snprintf(buf, sizeof buf, "-rw-r--r-- 1 user group %9u Dec %2u %02u:%02u src/module_%03u/file_%06u.%s\n",
                      (i * 2654435761u) % 100000000u, 1 + i % 28, i % 24, i % 60, i % 997, i,
                      i % 3 == 0   ? "cpp"
                      : i % 3 == 1 ? "h"
                                   : "txt");
    out.write(buf, n);
    written += static_cast<size_t>(n);
  }
}

// One measurement. `events` counts sink calls for the reader and successful reads for the bare
// loop, so the two are not the same unit.
struct Run {
  size_t bytes;
  size_t events;
  double seconds;
};

Run through_reader(const std::string& program) {
  // Shared by the two sink callbacks and the waiting function, and held through a shared_ptr so
  // that it lives as long as any copy of the sink. The counters are atomic because the text
  // callback updates them without taking `m`; `ended` is guarded by `m`.
  struct Counter {
    std::atomic<size_t> bytes{0}, events{0};
    std::mutex m;
    std::condition_variable cv;
    bool ended = false;
  };
  auto counter = std::make_shared<Counter>();
  terminal::PtyEventSink sink{
      [counter](uint32_t, std::string text, std::function<void()> delivered) {
        counter->bytes += text.size();
        ++counter->events;
        // Reporting the text as delivered before returning means the sink adds no wait of its own
        // to the measured time.
        delivered();
      },
      [counter](uint32_t) {
        // Setting the flag under the mutex keeps the notification from falling between the
        // waiter's check and its sleep.
        std::lock_guard lock(counter->m);
        counter->ended = true;
        counter->cv.notify_all();
      },
  };
  PtySessions sessions;
  // The clock starts before the spawn, as it does in `bare`, so both figures include process
  // start.
  auto start = Clock::now();
  auto spawned = sessions.spawn({.shell = program, .cols = 200, .rows = 50}, sink);
  if (!spawned) die(spawned.error());
  spawned->gate.open();
  std::unique_lock lock(counter->m);
  // The predicate covers an end that came before this wait as well as spurious wake-ups.
  counter->cv.wait(lock, [&] { return counter->ended; });
  // Taken before `kill`, so the session's cleanup is not counted.
  double seconds = seconds_since(start);
  sessions.kill(spawned->id);
  return {counter->bytes, counter->events, seconds};
}

Run bare(const std::string& program) {
  auto start = Clock::now();
  BarePty pty = start_bare(program, {200, 50});
  std::vector<char> buffer(terminal::kReadChunk);
  size_t bytes = 0, reads = 0;
  for (;;) {
    pollfd fd{pty.pair.master.get(), POLLIN, 0};
    if (!base::sys::poll_fds(std::span(&fd, 1), -1)) die("poll failed");
    auto n = base::sys::read_some(pty.pair.master.get(), buffer);
    // Readiness can turn out to be empty; that is no end of output, so the loop polls again.
    if (!n && n.error().would_block()) continue;
    // Any other error ends the loop just as a zero-byte read does. On Linux a pseudo-terminal
    // master reports EIO once the other side is closed, so an error is an ordinary end here.
    if (!n || *n == 0) break;
    bytes += *n;
    ++reads;
  }
  double seconds = seconds_since(start);
  return {bytes, reads, seconds};
}

double mib_per_s(const Run& r) { return static_cast<double>(r.bytes) / (1024.0 * 1024.0) / r.seconds; }

}  // namespace

int main(int argc, char** argv) {
  size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64;
  int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  ScratchDir dir;
  std::string listing = dir.path() + "/listing.txt";
  write_listing(listing, mib * 1024 * 1024);
  // `exec` replaces the shell with `cat`, so no shell stays behind waiting for it.
  std::string program = dir.script("cat-listing", "exec cat " + listing + "\n");

  std::vector<double> reader_rates, bare_rates;
  Run last_reader{}, last_bare{};
  for (int i = 0; i < runs; ++i) {
    last_bare = bare(program);
    last_reader = through_reader(program);
    // Rates are comparable only if both paths carried the same output, so a difference in byte
    // counts stops the benchmark.
    if (last_reader.bytes != last_bare.bytes)
      die("byte counts differ: reader " + std::to_string(last_reader.bytes) + ", bare " +
          std::to_string(last_bare.bytes));
    reader_rates.push_back(mib_per_s(last_reader));
    bare_rates.push_back(mib_per_s(last_bare));
  }
  double reader = percentile(reader_rates, 50), ceiling = percentile(bare_rates, 50);
  std::printf("listing: %zu MiB file, %zu bytes through the terminal (line ends as CR LF)\n", mib, last_reader.bytes);
  std::printf("runs: %d; events per run: %zu (%.0f bytes each on average)\n", runs, last_reader.events,
              static_cast<double>(last_reader.bytes) / last_reader.events);
  // The rate is the median of all runs, but the seconds come from the last run, so the two need
  // not agree.
  std::printf("reader to sink, median: %.1f MiB/s (%.3f s)\n", reader, last_reader.seconds);
  std::printf("bare pty read loop, median: %.1f MiB/s (%.3f s)\n", ceiling, last_bare.seconds);
  std::printf("ratio reader/bare: %.3f\n", reader / ceiling);
  return 0;
}
