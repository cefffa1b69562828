// Child processes, started one way: fork and execve with an argument vector. A bare
// program name is looked up in the PATH here (never retried through /bin/sh), every
// descriptor above the standard streams is closed at exec, the child starts with the
// default signal mask and dispositions, and a failure up to exec comes back as its error
// text over a close-on-exec pipe. Children are waited for by pid only: no SIGCHLD
// handler, no waitpid(-1), so nobody else's exit status is ever taken.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "orvel/base/result.h"
#include "orvel/base/unique_fd.h"

namespace orvel::base {

struct Command {
  std::string program;            // a path, or a bare name looked up in the PATH
  std::vector<std::string> args;  // after argv[0], which is `program` itself
  std::optional<std::string> cwd;
  // "KEY=value" entries; none: this process's environment. The PATH lookup uses this
  // PATH, or "/usr/local/bin:/usr/bin:/bin" when it is unset or empty.
  std::optional<std::vector<std::string>> env;
};

// What a start of `command` would run: its program when that names a path, else the
// first executable regular file of that name in the PATH it would be looked up in (an
// empty entry is the working directory), as `which` finds it. Fails with the system's
// text for ENOENT when there is none.
ov::Result<std::string> find_program(const Command& command);

// How a child ended.
struct ExitStatus {
  enum class Kind { Exited, Signaled };
  Kind kind = Kind::Exited;
  int value = 0;  // the exit code, or the number of the signal that ended it

  static ExitStatus exited(int code) { return {Kind::Exited, code}; }
  static ExitStatus signaled(int sig) { return {Kind::Signaled, sig}; }
  bool success() const { return kind == Kind::Exited && value == 0; }
  bool operator==(const ExitStatus&) const = default;
};

// What one standard stream of a child is.
struct Stdio {
  enum class Kind { Inherit, Null, Fd };
  Kind kind = Kind::Inherit;
  int fd = -1;

  static Stdio inherit() { return {}; }
  static Stdio null() { return {Kind::Null}; }
  static Stdio from(int fd) { return {Kind::Fd, fd}; }
};

enum class Session { Same, New };

// Own: the child leads a process group of its own, so that what it starts can be ended
// with it. Such a child is ended with its whole group when its time-out passes, and when
// this process exits while it still runs. run_and_wait and run_and_capture give one to
// every child they wait for with a time-out.
enum class Group { Same, Own };

struct SpawnOptions {
  Stdio in, out, err;
  Session session = Session::Same;
  Group group = Group::Same;  // a new session is a group of its own already
  // With Session::New: a terminal made the child's controlling terminal.
  int controlling_terminal = -1;

  // A new session on the terminal `slave`, which is also the child's standard streams.
  static SpawnOptions on_terminal(int slave);
};

struct WaitOutcome {
  ExitStatus status;
  // The time-out passed and the child was killed (SIGKILL), with its process group when
  // it has one of its own.
  bool timed_out = false;
};

// Owns one child. Signals go through a pidfd and only while the child is unreaped, so a
// recycled pid is never hit.
class ChildProcess {
 public:
  static ov::Result<std::unique_ptr<ChildProcess>> spawn(const Command& command, const SpawnOptions& options = {});

  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // Never signals. A child still running is handed to the reaper thread, which reaps it
  // when it ends, so no zombie is left behind.
  ~ChildProcess();

  pid_t pid() const { return m_pid; }
  // Readable once the child has exited.
  int exit_fd() const { return m_pidfd.get(); }

  void signal(int sig);
  // The signal to the child's whole process group when it leads one of its own (while it
  // is unreaped its pid cannot name another group); to the child alone otherwise.
  void signal_group(int sig);
  // Reaps the child when it has exited; true once it is reaped.
  bool try_reap();
  bool reaped() const;
  // How it ended, once reaped.
  std::optional<ExitStatus> exit_status() const;

  // Waits until the child ends and reaps it. With a time-out, the child is killed
  // (SIGKILL) when it passes, with its group when it has one of its own, and then reaped.
  ov::Result<WaitOutcome> wait(std::optional<std::chrono::milliseconds> timeout = std::nullopt);

 private:
  ChildProcess(pid_t pid, UniqueFd pidfd, Group group) : m_pid(pid), m_pidfd(std::move(pidfd)), m_group(group) {}
  // Blocks until the pidfd is readable or `timeout_ms` has passed (-1: no limit).
  bool wait_exit_for(int timeout_ms);

  const pid_t m_pid;
  UniqueFd m_pidfd;
  const Group m_group;
  mutable std::mutex m_mutex;  // orders signals against the reap
  bool m_reaped = false;
  std::optional<ExitStatus> m_status;
};

enum class Streams { Inherit, Null };

// Runs `command` to its end, its three standard streams this process's own or
// /dev/null. With a time-out it runs in a process group of its own.
ov::Result<WaitOutcome> run_and_wait(const Command& command, Streams streams,
                                     std::optional<std::chrono::milliseconds> timeout = std::nullopt);

struct Captured {
  std::string output;      // standard output and standard error as they came, up to the cap
  bool truncated = false;  // more came and was read and dropped
  ExitStatus status;
  bool timed_out = false;  // the child's group was killed (SIGKILL) when the time-out passed
};

// Runs `command` with its standard input on /dev/null and its standard output and error
// into one buffer of at most `cap` bytes. Output past the cap is read and dropped, so the
// child never blocks on a full pipe. Once the child has ended, what it left in the pipe
// is read; a descendant still holding the pipe open does not hold the call up. With a
// time-out the child runs in a process group of its own.
//
// With CaptureStreams::Stdout only the standard output is kept, and the standard error
// goes to /dev/null: a listing that is parsed line by line cannot then take in a
// program's complaints.
enum class CaptureStreams { Both, Stdout };

ov::Result<Captured> run_and_capture(const Command& command, size_t cap,
                                     std::optional<std::chrono::milliseconds> timeout = std::nullopt,
                                     CaptureStreams streams = CaptureStreams::Both);

// Starts `command` and lets it run on its own; the reaper thread reaps it when it ends.
// Returns its pid, for messages only: it may be reused once the child has ended.
ov::Result<pid_t> spawn_detached(const Command& command, Streams streams);

}  // namespace orvel::base
