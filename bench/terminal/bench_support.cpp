/*
 * Gives the terminal benchmarks scripts to run, a direct way to run one on a pseudo-terminal, and
 * their statistics. Scripts live in a ScratchDir, whose destructor deletes the whole folder, so it
 * must outlive the starting of any program in it. A failure during set-up ends the process through
 * die.
 */
#include "bench_support.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "terminal/spawn_options.h"

extern char** environ;

namespace orvel::bench {

ScratchDir::ScratchDir() {
  char tmpl[] = "/tmp/ov-bench-XXXXXX";
  if (!::mkdtemp(tmpl)) die("mkdtemp failed");
  m_path = tmpl;
}

ScratchDir::~ScratchDir() { std::filesystem::remove_all(m_path); }

std::string ScratchDir::script(const std::string& name, const std::string& body) const {
  std::string path = m_path + "/" + name;
  // The unnamed stream closes at the end of this statement, so the text is complete before the
  // script can be run.
  std::ofstream(path) << "#!/bin/sh\n" << body;
  ::chmod(path.c_str(), 0755);
  return path;
}

BarePty start_bare(const std::string& program, terminal::PtySize size) {
  auto pair = terminal::open_pty(size);
  if (!pair) die(pair.error());
  base::Command command{program, {}, std::nullopt, terminal::shell_environment(environ)};
  auto child = base::ChildProcess::spawn(command, base::SpawnOptions::on_terminal(pair->slave.get()));
  if (!child) die(child.error());
  // With this copy closed, the terminal's slave side is no longer held open from here once the
  // child ends.
  pair->slave.reset();
  return BarePty{std::move(*pair), std::move(*child)};
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return NAN;
  std::sort(values.begin(), values.end());
  double rank = p / 100.0 * static_cast<double>(values.size() - 1);
  size_t lo = static_cast<size_t>(std::floor(rank)), hi = static_cast<size_t>(std::ceil(rank));
  // Interpolates between neighbours: for 10, 20, 30, 40 and p = 50 the rank is 1.5, which gives
  // 25.
  return values[lo] + (values[hi] - values[lo]) * (rank - static_cast<double>(lo));
}

void die(const std::string& message) {
  std::fprintf(stderr, "bench: %s\n", message.c_str());
  std::exit(1);
}

}  // namespace orvel::bench
