// A program that exits while one of its children, started with a time-out, still runs:
// a shell that has started a sleep. It writes the shell's pid and the sleep's into the
// file named by its argument, waits for the capture on a thread, and exits once both run.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "orvel/base/process.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string pid_file = argv[1];
  std::thread([pid_file] {
    auto captured = orvel::base::run_and_capture(
        {"/bin/sh", {"-c", "sleep 300 & echo $$ $! > '" + pid_file + "'; wait"}}, 1024, std::chrono::minutes(10));
    (void)captured;
  }).detach();
  for (int i = 0; i < 1000; ++i) {
    pid_t shell = 0, sleep = 0;
    std::ifstream(pid_file) >> shell >> sleep;
    if (sleep != 0) std::exit(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 1;
}
