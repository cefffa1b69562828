// sysmon_processes' work (refresh, rows, reply text): on this computer beside
// `ps -eo pid,ppid,user,stat,rss,vsz,lstart,args` (the same processes, users and command
// lines) in the same run, and on a fixture /proc of 2,000 processes with 20,000 threads
// beside the 100 ms it may take there.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_stats.h"
#include "orvel/base/process.h"
#include "sysmon/process_rows.h"
#include "sysmon/process_table.h"
#include "sysmon/user_list.h"

using orvel::bench::die;
using orvel::bench::median;
using orvel::bench::ms_since;
namespace sysmon = orvel::sysmon;

namespace {

// One sysmon_processes call: the refresh, the user list, the rows and their text.
size_t list_once(sysmon::ProcessTable& table, const sysmon::SystemRoot& root) {
  table.refresh(root);
  // At most 16 MiB is asked for. When nothing can be read, the empty text stands in, so the
  // listing still runs.
  auto users = sysmon::parse_passwd(sysmon::read_small(root.path("/etc/passwd"), 16 << 20).value_or(""));
  // Building the reply text belongs to the timed work. Its length is returned so that main can
  // print it.
  return sysmon::process_rows(table, users).dump().size();
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) die("cannot write " + path);
}

// A /proc of `processes` processes with `threads_each` further threads each.
void make_fixture(const std::string& dir, int processes, int threads_each) {
  std::filesystem::create_directories(dir + "/proc");
  std::filesystem::create_directories(dir + "/etc");
  write_file(dir + "/proc/stat",
             "cpu 100000 0 50000 800000 0 0 0 0 0 0\ncpu0 100000 0 50000 800000 0 0 0 0 0 0\nbtime 1700000000\n");
  write_file(dir + "/proc/uptime", "86400.00 1000.00\n");
  std::string passwd;
  for (int u = 0; u < 50; ++u)
    passwd += "user" + std::to_string(u) + ":x:" + std::to_string(1000 + u) + ":100::/home:/bin/sh\n";
  write_file(dir + "/etc/passwd", passwd);
  // Further threads are numbered across all processes, well above the process ids. With 2,000
  // processes of 10 threads the pids run from 1000 to 2999 and these from 100000 to 119999, so
  // none meet.
  uint32_t next_tid = 100000;
  for (int i = 0; i < processes; ++i) {
    const uint32_t pid = 1000 + static_cast<uint32_t>(i);
    const std::string p = dir + "/proc/" + std::to_string(pid);
    // This makes the process's folder, its task folder and the main thread's entry in one call.
    // The files below need the process's folder to exist.
    std::filesystem::create_directories(p + "/task/" + std::to_string(pid));
    // The fields follow the order of /proc/PID/stat. Process 7 with 10 further threads is named
    // "worker 7", has 7 ticks of user time (field 14) and 3 of system time (field 15), a thread
    // count of 11 (field 20) and start time 5000 (field 22). The name holds a space, so splitting
    // the line on spaces alone would shift every later field.
    std::string stat = std::to_string(pid) + " (worker " + std::to_string(i) + ") S 1 0 0 0 -1 4194560 0 0 0 0 " +
                       std::to_string(i) + " 3 0 0 20 0 " + std::to_string(threads_each + 1) + " 0 5000 123456789 300";
    // The text so far ends at field 24, the resident pages. Zeros fill the rest up to field 52,
    // the last one of a full line.
    for (int f = 25; f <= 52; ++f) stat += " 0";
    write_file(p + "/stat", stat + "\n");
    write_file(p + "/io",
               "rchar: 1\nwchar: 1\nsyscr: 1\nsyscw: 1\nread_bytes: 4096\nwrite_bytes: 0\ncancelled_write_bytes: 0\n");
    // The user ids go round 1000 to 1049, the 50 users written to the fixture's passwd, so each
    // process has an owner with a name. With 2,000 processes each user owns 40.
    write_file(p + "/status", "Name:\tworker\nUid:\t" + std::to_string(1000 + i % 50) + "\t0\t0\t0\n");
    write_file(p + "/cmdline", std::string("/usr/bin/worker\0--id\0") + std::to_string(i) + std::string("\0", 1));
    // The link's target need not exist, as making a link does not look at it.
    std::filesystem::create_symlink("/usr/bin/worker", p + "/exe");
    // These threads are bare folders with no files in them. They can be listed, but there is
    // nothing to read for each.
    for (int t = 0; t < threads_each; ++t) std::filesystem::create_directory(p + "/task/" + std::to_string(next_tid++));
  }
}

double time_ps() {
  auto start = std::chrono::steady_clock::now();
  auto ps = orvel::base::run_and_capture({.program = "ps", .args = {"-eo", "pid,ppid,user,stat,rss,vsz,lstart,args"}},
                                         64 << 20, std::chrono::seconds(60));
  // The figure covers starting ps and collecting all its output, while list_once runs inside this
  // process.
  if (!ps || !ps->status.success()) die("ps did not run");
  return ms_since(start);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 20;

  // This computer, beside ps.
  sysmon::SystemRoot real;
  sysmon::ProcessTable table;
  // This first listing is not timed, so the rounds below measure calls on a table that has been
  // refreshed before.
  list_once(table, real);
  std::vector<double> ours, theirs;
  size_t bytes = 0;
  for (int i = 0; i < rounds; ++i) {
    // Each round times both sides one after the other, so they see nearly the same processes and
    // load.
    auto start = std::chrono::steady_clock::now();
    bytes = list_once(table, real);
    ours.push_back(ms_since(start));
    theirs.push_back(time_ps());
  }
  size_t threads = 0;
  // The comparison adds 1 for each entry that is a user thread and 0 for the others.
  for (const auto& e : table.entries()) threads += e.kind == sysmon::ThreadKind::User;
  std::printf("this computer: %zu entries (%zu threads), reply %zu bytes\n", table.entries().size(), threads, bytes);
  std::printf(
      "sysmon_processes: median %.2f ms; ps -eo pid,ppid,user,stat,rss,vsz,lstart,args: median %.2f ms; ratio %.2f "
      "(goal < 1; %d runs each)\n",
      median(ours), median(theirs), median(ours) / median(theirs), rounds);

  // The fixture.
  char tmpl[] = "/tmp/sysmon-bench-XXXXXX";
  if (!::mkdtemp(tmpl)) die("mkdtemp failed");
  const std::string dir = tmpl;
  make_fixture(dir, 2000, 10);
  sysmon::SystemRoot fixture(dir);
  sysmon::ProcessTable fixture_table;
  // The first reading fills a new table and is kept apart from the repeats, which go on with that
  // same table.
  auto start = std::chrono::steady_clock::now();
  list_once(fixture_table, fixture);
  const double first = ms_since(start);
  std::vector<double> repeat;
  for (int i = 0; i < rounds; ++i) {
    start = std::chrono::steady_clock::now();
    bytes = list_once(fixture_table, fixture);
    repeat.push_back(ms_since(start));
  }
  // sysmon_kill's refresh also lists every thread.
  std::vector<double> with_threads;
  size_t entries = 0;
  for (int i = 0; i < rounds; ++i) {
    // Each round refreshes a new copy of the table already read, so no round starts from one that
    // has its threads listed. The copy is made before the clock starts.
    sysmon::ProcessTable kill_table = fixture_table;
    start = std::chrono::steady_clock::now();
    kill_table.refresh(fixture, sysmon::Threads::Listed);
    with_threads.push_back(ms_since(start));
    entries = kill_table.entries().size();
  }
  // The figures are all in memory by now, so the fixture can go before they are printed.
  std::filesystem::remove_all(dir);
  const double ceiling = 100.0;
  // The fixture's rounds have replaced the value from this computer, so `bytes` is now the length
  // of the fixture's reply.
  std::printf("fixture: 2000 processes with 20000 threads, reply %zu bytes\n", bytes);
  std::printf("fixture refresh with the threads listed (sysmon_kill): median %.2f ms, %zu entries\n",
              median(with_threads), entries);
  std::printf("fixture first reading: %.2f ms\n", first);
  // A last figure below 1 means the median stayed under the ceiling.
  std::printf("fixture sysmon_processes: median %.2f ms, max %.2f ms; ceiling %.0f ms; median/ceiling %.2f\n",
              median(repeat), orvel::bench::maximum(repeat), ceiling, median(repeat) / ceiling);
  return 0;
}
