#include "orvel/base/process.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <string_view>

#include "orvel/base/env.h"
#include "orvel/base/nul.h"
#include "orvel/base/sys.h"
#include "own_groups.h"
#include "reaper.h"

extern char** environ;

namespace orvel::base {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kDefaultPath = "/usr/local/bin:/usr/bin:/bin";

std::optional<std::string_view> value_in(const std::vector<std::string>& env, std::string_view key) {
  for (const auto& kv : env)
    if (kv.size() > key.size() && kv.starts_with(key) && kv[key.size()] == '=')
      return std::string_view(kv).substr(key.size() + 1);
  return std::nullopt;
}

bool is_executable_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// A bare program name is looked up in the PATH here, before the fork, so the child only
// has to call execve: nothing is ever retried through /bin/sh.
ov::Result<std::string> resolve_program(const Command& command) {
  const std::string& program = command.program;
  if (program.empty()) return ov::fail(ov::os_error_text(ENOENT));
  OV_TRY_STATUS(refuse_nul(program));
  if (program.find('/') != std::string::npos) return program;
  std::string_view path = (command.env ? value_in(*command.env, "PATH") : env_value("PATH")).value_or("");
  if (path.empty()) path = kDefaultPath;
  while (true) {
    size_t colon = path.find(':');
    std::string_view dir = path.substr(0, colon);
    std::string candidate = dir.empty() ? "." : std::string(dir);
    candidate += '/';
    candidate += program;
    if (is_executable_file(candidate)) return candidate;
    if (colon == std::string_view::npos) break;
    path.remove_prefix(colon + 1);
  }
  return ov::fail(ov::os_error_text(ENOENT));
}

int open_file_limit() {
  rlimit rl{};
  if (::getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY && rl.rlim_cur < 65536)
    return static_cast<int>(rl.rlim_cur);
  return 65536;
}

// Everything the child needs, made before the fork: after it only async-signal-safe calls
// are allowed, since other threads of this process may hold locks.
struct ChildPlan {
  const char* path;
  char* const* argv;
  char* const* envp;
  const char* cwd;
  std::array<int, 3> streams;  // dup2'd onto 0, 1, 2; -1 leaves the stream as it is
  bool new_session;
  bool own_group;
  int controlling_terminal;
  int error_pipe;
  int fd_limit;
};

// The kernel's own sigaction record. The C library refuses the two real-time signals it
// keeps for itself, yet an ignored disposition of theirs would survive exec, so the child
// sets every signal through the system call.
struct KernelSigaction {
  void (*handler)(int);
  unsigned long flags;
  void (*restorer)();
  unsigned long mask;
};

void default_dispositions() {
  const KernelSigaction dfl{SIG_DFL, 0, nullptr, 0};
  for (int sig = 1; sig < NSIG; ++sig)
    if (sig != SIGKILL && sig != SIGSTOP) ::syscall(SYS_rt_sigaction, sig, &dfl, nullptr, sizeof dfl.mask);
}

[[noreturn]] void exec_child(const ChildPlan& plan) {
  default_dispositions();

  int err = 0;
  if (plan.new_session && ::setsid() < 0) err = errno;
  if (err == 0 && plan.own_group && ::setpgid(0, 0) < 0) err = errno;
  if (err == 0 && plan.controlling_terminal >= 0 && ::ioctl(plan.controlling_terminal, TIOCSCTTY, 0) < 0) err = errno;
  for (int fd = 0; fd <= 2 && err == 0; ++fd)
    if (plan.streams[fd] >= 0 && ::dup2(plan.streams[fd], fd) < 0) err = errno;
  if (err == 0 && plan.cwd && ::chdir(plan.cwd) < 0) err = errno;
  if (err == 0) {
    // Everything above the standard streams goes at exec; the error pipe stays usable
    // until then.
    if (::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) != 0)
      for (int fd = 3; fd < plan.fd_limit; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(plan.path, plan.argv, plan.envp);
    err = errno;
  }
  [[maybe_unused]] ssize_t n = ::write(plan.error_pipe, &err, sizeof err);
  ::_exit(127);
}

// The descriptor a stream is taken from, numbered 3 or above so that setting up one
// stream never overwrites the source of another.
ov::Result<UniqueFd> stream_source(const Stdio& stdio, const UniqueFd& null_fd) {
  switch (stdio.kind) {
    case Stdio::Kind::Inherit:
      return UniqueFd();
    case Stdio::Kind::Null: {
      OV_TRY(copy, sys::dup_above_stdio(null_fd.get()));
      return copy;
    }
    case Stdio::Kind::Fd: {
      OV_TRY(copy, sys::dup_above_stdio(stdio.fd));
      return copy;
    }
  }
  return UniqueFd();
}

ExitStatus exit_status_of(int wait_status) {
  if (WIFSIGNALED(wait_status)) return ExitStatus::signaled(WTERMSIG(wait_status));
  return ExitStatus::exited(WEXITSTATUS(wait_status));
}

// Milliseconds left until `deadline`, rounded up, for poll.
int ms_until(Clock::time_point deadline) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

SpawnOptions streams_options(Streams streams) {
  SpawnOptions options;
  if (streams == Streams::Null) options.in = options.out = options.err = Stdio::null();
  return options;
}

// A child that is waited for with a time-out leads a group of its own, so the time-out
// ends what it started as well.
Group group_for(std::optional<std::chrono::milliseconds> timeout) { return timeout ? Group::Own : Group::Same; }

}  // namespace

ov::Result<std::string> find_program(const Command& command) { return resolve_program(command); }

SpawnOptions SpawnOptions::on_terminal(int slave) {
  SpawnOptions options;
  options.in = options.out = options.err = Stdio::from(slave);
  options.session = Session::New;
  options.controlling_terminal = slave;
  return options;
}

ov::Result<std::unique_ptr<ChildProcess>> ChildProcess::spawn(const Command& command, const SpawnOptions& options) {
  OV_TRY(path, resolve_program(command));
  for (const auto& arg : command.args) OV_TRY_STATUS(refuse_nul(arg));
  if (command.cwd) OV_TRY_STATUS(refuse_nul(*command.cwd));
  if (command.env)
    for (const auto& kv : command.env.value()) OV_TRY_STATUS(refuse_nul(kv));

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(command.program.c_str()));
  for (const auto& arg : command.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  if (command.env) {
    for (const auto& kv : *command.env) envp.push_back(const_cast<char*>(kv.c_str()));
    envp.push_back(nullptr);
  }

  UniqueFd null_fd;
  const std::array<const Stdio*, 3> stdio = {&options.in, &options.out, &options.err};
  for (const Stdio* s : stdio)
    if (s->kind == Stdio::Kind::Null && !null_fd) {
      null_fd.reset(::open("/dev/null", O_RDWR | O_CLOEXEC));
      if (!null_fd) return ov::fail(ov::last_os_error());
    }
  std::array<UniqueFd, 3> sources;
  for (size_t i = 0; i < 3; ++i) {
    OV_TRY(source, stream_source(*stdio[i], null_fd));
    sources[i] = std::move(source);
  }
  UniqueFd terminal;
  if (options.controlling_terminal >= 0) {
    OV_TRY(copy, sys::dup_above_stdio(options.controlling_terminal));
    terminal = std::move(copy);
  }

  OV_TRY(pipe_ends, sys::pipe_cloexec());
  OV_TRY(error_pipe, sys::dup_above_stdio(pipe_ends.write.get()));
  pipe_ends.write.reset();

  ChildPlan plan{path.c_str(),
                 argv.data(),
                 command.env ? envp.data() : environ,
                 command.cwd ? command.cwd->c_str() : nullptr,
                 {sources[0].get(), sources[1].get(), sources[2].get()},
                 options.session == Session::New,
                 options.group == Group::Own && options.session == Session::Same,
                 terminal.get(),
                 error_pipe.get(),
                 open_file_limit()};

  // Every signal stays blocked across the fork, so none of this process's handlers can
  // run in the child before it has reset them.
  sigset_t all, old;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &old);
  pid_t pid = ::fork();
  if (pid == 0) exec_child(plan);
  const int fork_err = errno;
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (pid < 0) return ov::fail(ov::os_error_text(fork_err));

  error_pipe.reset();
  int child_err = 0;
  const auto read =
      sys::read_some(pipe_ends.read.get(), std::span(reinterpret_cast<char*>(&child_err), sizeof child_err));
  const ssize_t n = read ? static_cast<ssize_t>(*read) : -1;

  auto pidfd = sys::pidfd_open(pid);
  if (n == static_cast<ssize_t>(sizeof child_err) || !pidfd) {
    // Not started, or started but impossible to watch: end it (the pid stays ours until
    // reaped) and leave nothing behind.
    if (n != static_cast<ssize_t>(sizeof child_err)) ::kill(pid, SIGKILL);
    int status = 0;
    [[maybe_unused]] auto reaped = sys::wait_pid(pid, status);
    return ov::fail(n == static_cast<ssize_t>(sizeof child_err) ? ov::os_error_text(child_err) : pidfd.error().text());
  }
  // It has run exec (the error pipe closed), so its group is made: none of its own
  // children can have been left out of it.
  if (options.group == Group::Own) detail::track_own_group(pid);
  return std::unique_ptr<ChildProcess>(new ChildProcess(pid, std::move(*pidfd), options.group));
}

ChildProcess::~ChildProcess() {
  if (reaped() || try_reap()) return;
  detail::hand_to_reaper(m_pid, std::move(m_pidfd), m_group);
}

void ChildProcess::signal(int sig) {
  std::lock_guard lock(m_mutex);
  if (m_reaped) return;
  // ESRCH (already exited, not yet reaped) is the only expected failure; nothing to do.
  [[maybe_unused]] auto sent = sys::pidfd_send_signal(m_pidfd.get(), sig);
}

void ChildProcess::signal_group(int sig) {
  std::lock_guard lock(m_mutex);
  if (m_reaped) return;
  // Unreaped, the child's pid is still the group's number; ESRCH only when every member
  // has gone.
  if (m_group == Group::Own && ::kill(-m_pid, sig) == 0) return;
  [[maybe_unused]] auto sent = sys::pidfd_send_signal(m_pidfd.get(), sig);
}

bool ChildProcess::try_reap() {
  std::lock_guard lock(m_mutex);
  if (m_reaped) return true;
  int status = 0;
  const auto state = m_group == Group::Own ? detail::reap_group_leader(m_pid, status) : detail::reap_now(m_pid, status);
  switch (state) {
    case detail::ReapState::Reaped:
      m_status = exit_status_of(status);
      m_reaped = true;
      break;
    case detail::ReapState::Gone:
      m_reaped = true;  // nothing left under this pid; how it ended is not known
      break;
    case detail::ReapState::Running:
    case detail::ReapState::Failed:
      // An unexpected waitpid error leaves the child marked running; the pidfd stays
      // readable and the next attempt retries.
      break;
  }
  return m_reaped;
}

bool ChildProcess::reaped() const {
  std::lock_guard lock(m_mutex);
  return m_reaped;
}

std::optional<ExitStatus> ChildProcess::exit_status() const {
  std::lock_guard lock(m_mutex);
  return m_status;
}

bool ChildProcess::wait_exit_for(int timeout_ms) {
  pollfd p{m_pidfd.get(), POLLIN, 0};
  auto ready = sys::poll_fds(std::span(&p, 1), timeout_ms);
  return ready && *ready > 0;
}

ov::Result<WaitOutcome> ChildProcess::wait(std::optional<std::chrono::milliseconds> timeout) {
  WaitOutcome out;
  const auto deadline = timeout ? Clock::now() + *timeout : Clock::time_point::max();
  while (!try_reap()) {
    if (!timeout || out.timed_out) {
      wait_exit_for(-1);
    } else if (!wait_exit_for(ms_until(deadline)) && Clock::now() >= deadline) {
      signal_group(SIGKILL);
      out.timed_out = true;
    }
  }
  auto status = exit_status();
  if (!status) return ov::fail(ov::os_error_text(ECHILD));
  out.status = *status;
  return out;
}

ov::Result<WaitOutcome> run_and_wait(const Command& command, Streams streams,
                                     std::optional<std::chrono::milliseconds> timeout) {
  SpawnOptions options = streams_options(streams);
  options.group = group_for(timeout);
  OV_TRY(child, ChildProcess::spawn(command, options));
  return child->wait(timeout);
}

ov::Result<Captured> run_and_capture(const Command& command, size_t cap,
                                     std::optional<std::chrono::milliseconds> timeout, CaptureStreams streams) {
  OV_TRY(pipe_ends, sys::pipe_cloexec());
  OV_TRY_STATUS(sys::set_nonblocking(pipe_ends.read.get()));
  SpawnOptions options;
  options.in = Stdio::null();
  options.out = options.err = Stdio::from(pipe_ends.write.get());
  if (streams == CaptureStreams::Stdout) options.err = Stdio::null();
  options.group = group_for(timeout);
  OV_TRY(child, ChildProcess::spawn(command, options));
  pipe_ends.write.reset();

  Captured out;
  std::array<char, 16384> buffer;
  bool pipe_open = true;
  // Reads what the pipe holds now, in a bounded number of reads so that a fast writer
  // cannot keep the time-out from being looked at; false at its end or on an error.
  auto drain = [&] {
    for (int reads = 0; reads < 64; ++reads) {
      auto n = sys::read_some(pipe_ends.read.get(), buffer);
      if (!n) return n.error().would_block();
      if (*n == 0) return false;
      size_t keep = std::min(*n, cap - out.output.size());
      out.output.append(buffer.data(), keep);
      if (keep < *n) out.truncated = true;
    }
    return true;
  };

  const auto deadline = timeout ? Clock::now() + *timeout : Clock::time_point::max();
  bool exited = false;
  while (!exited) {
    std::array<pollfd, 2> fds = {{{child->exit_fd(), POLLIN, 0}, {pipe_open ? pipe_ends.read.get() : -1, POLLIN, 0}}};
    int wait_ms = timeout && !out.timed_out ? ms_until(deadline) : -1;
    auto ready = sys::poll_fds(fds, wait_ms);
    if (!ready) {
      child->signal_group(SIGKILL);
      return ov::fail(ready.error());  // the child is reaped by the reaper
    }
    if (fds[1].revents) pipe_open = drain();
    if (fds[0].revents) exited = true;
    if (!exited && timeout && !out.timed_out && Clock::now() >= deadline) {
      child->signal_group(SIGKILL);
      out.timed_out = true;
    }
  }
  if (pipe_open) drain();
  OV_TRY(waited, child->wait());
  out.status = waited.status;
  return out;
}

ov::Result<pid_t> spawn_detached(const Command& command, Streams streams) {
  OV_TRY(child, ChildProcess::spawn(command, streams_options(streams)));
  return child->pid();  // the destructor hands the running child to the reaper
}

}  // namespace orvel::base
