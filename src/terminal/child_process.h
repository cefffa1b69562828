// A shell started on the slave side of a pseudo-terminal, and the owner of its pid.
#pragma once

#include <sys/types.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ov/result.h"
#include "terminal/unique_fd.h"

namespace orvel::terminal {

struct ShellCommand {
  std::string program;            // a path, or a bare name looked up in the PATH
  std::vector<std::string> args;  // after argv[0], which is `program` itself
  std::optional<std::string> cwd;
  std::vector<std::string> env;  // "KEY=value" entries
};

// Owns one child. Signals go through a pidfd and only while the child is unreaped, so a
// recycled pid is never hit; reaping is by pid only.
class ChildProcess {
 public:
  // Starts `command` in its own session with `slave` as its controlling terminal and
  // standard streams, the default signal mask and dispositions, and no other descriptor.
  // A failure to start (exec included) comes back as its error text.
  static ov::Result<std::unique_ptr<ChildProcess>> spawn_on_pty(const ShellCommand& command, int slave);

  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // Never signals. An unreaped child is reaped at once when it has exited, else by a
  // detached waiter, so no zombie is left behind.
  ~ChildProcess();

  pid_t pid() const { return m_pid; }
  // Readable once the child has exited.
  int exit_fd() const { return m_pidfd.get(); }

  void signal(int sig);
  // Reaps the child when it has exited; true once it is reaped.
  bool try_reap();
  bool reaped() const;

 private:
  ChildProcess(pid_t pid, UniqueFd pidfd) : m_pid(pid), m_pidfd(std::move(pidfd)) {}

  const pid_t m_pid;
  UniqueFd m_pidfd;
  mutable std::mutex m_mutex;  // orders signals against the reap
  bool m_reaped = false;
};

}  // namespace orvel::terminal
