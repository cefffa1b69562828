#include "terminal/child_process.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string_view>
#include <thread>

#include "terminal/sys.h"

namespace orvel::terminal {
namespace {

constexpr std::string_view kNulError = "file name contained an unexpected NUL byte";
constexpr std::string_view kDefaultPath = "/usr/local/bin:/usr/bin:/bin";

bool has_nul(std::string_view s) { return s.find('\0') != std::string_view::npos; }

std::string_view env_value(const std::vector<std::string>& env, std::string_view key) {
  for (const auto& kv : env)
    if (kv.size() > key.size() && kv.starts_with(key) && kv[key.size()] == '=')
      return std::string_view(kv).substr(key.size() + 1);
  return {};
}

bool is_executable_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// A bare program name is looked up in the shell's own PATH here, before the fork, so
// the child only has to call execve.
ov::Result<std::string> resolve_program(const ShellCommand& command) {
  const std::string& program = command.program;
  if (program.empty()) return ov::fail(ov::os_error_text(ENOENT));
  if (has_nul(program)) return ov::fail(std::string(kNulError));
  if (program.find('/') != std::string::npos) return program;
  std::string_view path = env_value(command.env, "PATH");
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

// Only async-signal-safe calls from here to exec: the parent may have other threads.
[[noreturn]] void exec_child(int slave, int error_pipe, const char* path, char* const argv[], char* const envp[],
                             const char* cwd, int fd_limit) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);

  int err = 0;
  if (::setsid() < 0 || ::ioctl(slave, TIOCSCTTY, 0) < 0) err = errno;
  for (int fd = 0; fd <= 2 && err == 0; ++fd)
    if (::dup2(slave, fd) < 0) err = errno;
  if (err == 0 && cwd && ::chdir(cwd) < 0) err = errno;
  if (err == 0) {
    // Everything above the standard streams goes at exec; the error pipe stays usable
    // until then.
    if (::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) != 0)
      for (int fd = 3; fd < fd_limit; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::execve(path, argv, envp);
    err = errno;
  }
  [[maybe_unused]] ssize_t n = ::write(error_pipe, &err, sizeof err);
  ::_exit(127);
}

int open_file_limit() {
  rlimit rl{};
  if (::getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY && rl.rlim_cur < 65536)
    return static_cast<int>(rl.rlim_cur);
  return 65536;
}

}  // namespace

ov::Result<std::unique_ptr<ChildProcess>> ChildProcess::spawn_on_pty(const ShellCommand& command, int slave) {
  OV_TRY(path, resolve_program(command));
  for (const auto& arg : command.args)
    if (has_nul(arg)) return ov::fail(std::string(kNulError));
  if (command.cwd && has_nul(*command.cwd)) return ov::fail(std::string(kNulError));

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(command.program.c_str()));
  for (const auto& arg : command.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& kv : command.env) envp.push_back(const_cast<char*>(kv.c_str()));
  envp.push_back(nullptr);
  const char* cwd = command.cwd ? command.cwd->c_str() : nullptr;
  int fd_limit = open_file_limit();

  OV_TRY(pipe_ends, sys::pipe_cloexec());
  OV_TRY(error_pipe, sys::dup_above_stdio(pipe_ends.write.get()));
  pipe_ends.write.reset();

  pid_t pid = ::fork();
  if (pid < 0) return ov::fail(ov::last_os_error());
  if (pid == 0) exec_child(slave, error_pipe.get(), path.c_str(), argv.data(), envp.data(), cwd, fd_limit);

  error_pipe.reset();
  int child_err = 0;
  ssize_t n;
  do {
    n = ::read(pipe_ends.read.get(), &child_err, sizeof child_err);
  } while (n < 0 && errno == EINTR);
  if (n == static_cast<ssize_t>(sizeof child_err)) {
    sys::reap_blocking(pid);
    return ov::fail(ov::os_error_text(child_err));
  }

  auto pidfd = sys::pidfd_open(pid);
  if (!pidfd) {
    // The shell runs but cannot be watched; hand it to a waiter and report the failure.
    std::unique_ptr<ChildProcess> orphan(new ChildProcess(pid, UniqueFd()));
    return ov::fail(pidfd.error());
  }
  return std::unique_ptr<ChildProcess>(new ChildProcess(pid, std::move(*pidfd)));
}

ChildProcess::~ChildProcess() {
  if (reaped() || try_reap()) return;
  pid_t pid = m_pid;
  std::thread([pid] { sys::reap_blocking(pid); }).detach();
}

void ChildProcess::signal(int sig) {
  std::lock_guard lock(m_mutex);
  if (m_reaped || !m_pidfd) return;
  // ESRCH (already exited, not yet reaped) is the only expected failure; nothing to do.
  [[maybe_unused]] auto sent = sys::pidfd_send_signal(m_pidfd.get(), sig);
}

bool ChildProcess::try_reap() {
  std::lock_guard lock(m_mutex);
  if (m_reaped) return true;
  auto done = sys::reap_if_exited(m_pid);
  // An unexpected waitpid error leaves the child marked running; the pidfd stays readable
  // and the next attempt retries.
  if (done && *done) m_reaped = true;
  return m_reaped;
}

bool ChildProcess::reaped() const {
  std::lock_guard lock(m_mutex);
  return m_reaped;
}

}  // namespace orvel::terminal
