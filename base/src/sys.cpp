/*
 * Thin wrappers over Linux system calls that turn a -1 answer into an Error holding errno, handed
 * back through Result or Status. New descriptors come back inside UniqueFd and are close-on-exec,
 * so no exec'd child inherits them. Calls that a signal may interrupt go through
 * retry_interrupted, and write_all and random_bytes loop on top of that until the whole span is
 * handled.
 */
#include "orvel/base/sys.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvel::base::sys {

bool Error::would_block() const { return code == EAGAIN || code == EWOULDBLOCK; }
std::string Error::text() const { return ov::os_error_text(code); }

Result<PipeEnds> pipe_cloexec() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return fail_last();
  return PipeEnds{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

Result<UniqueFd> eventfd_cloexec() {
  // Non-blocking, so draining a counter that is already zero returns at once instead of hanging
  // the thread.
  int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) return fail_last();
  return UniqueFd(fd);
}

void eventfd_signal(int fd) {
  uint64_t one = 1;
  // A full counter already means "wake up"; nothing else can go wrong here.
  [[maybe_unused]] ssize_t n = ::write(fd, &one, sizeof one);
}

void eventfd_drain(int fd) {
  uint64_t value;
  // One read takes the whole counter and resets it, so several signals before a drain make one
  // wake-up.
  [[maybe_unused]] ssize_t n = ::read(fd, &value, sizeof value);
}

Result<UniqueFd> dup_above_stdio(int fd) {
  // Takes the lowest free descriptor from 3 up, so the copy never lands on standard input, output
  // or error.
  int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (copy < 0) return fail_last();
  return UniqueFd(copy);
}

Status set_nonblocking(int fd) {
  // F_SETFL replaces the status flags, so the present ones are read first and kept.
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return fail_last();
  return {};
}

Result<size_t> read_some(int fd, std::span<char> buffer) {
  const ssize_t n = retry_interrupted([&] { return ::read(fd, buffer.data(), buffer.size()); });
  if (n < 0) return fail_last();
  return static_cast<size_t>(n);
}

Result<size_t> write_some(int fd, std::span<const char> bytes) {
  const ssize_t n = retry_interrupted([&] { return ::write(fd, bytes.data(), bytes.size()); });
  if (n < 0) return fail_last();
  return static_cast<size_t>(n);
}

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    auto n = write_some(fd, bytes);
    if (!n) return std::unexpected(n.error());
    // Without this, a write that takes nothing would loop forever.
    if (*n == 0) return std::unexpected(Error{EIO});
    bytes.remove_prefix(*n);
  }
  return {};
}

Result<int> poll_fds(std::span<pollfd> fds, int timeout_ms) {
  const int n = retry_interrupted([&] { return ::poll(fds.data(), fds.size(), timeout_ms); });
  if (n < 0) return fail_last();
  return n;
}

// With WNOHANG a result of 0 means the child is still running; reap_now relies on that.
Result<pid_t> wait_pid(pid_t pid, int& status, int options) {
  const pid_t reaped = retry_interrupted([&] { return ::waitpid(pid, &status, options); });
  if (reaped < 0) return fail_last();
  return reaped;
}

Status lock_file(int fd, int operation) {
  if (retry_interrupted([&] { return ::flock(fd, operation); }) != 0) return fail_last();
  return {};
}

Result<UniqueFd> pidfd_open(pid_t pid) {
  long fd = ::syscall(SYS_pidfd_open, pid, 0);
  if (fd < 0) return fail_last();
  // pidfd_open sets close-on-exec by itself.
  return UniqueFd(static_cast<int>(fd));
}

Status pidfd_send_signal(int pidfd, int sig) {
  if (::syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0) != 0) return fail_last();
  return {};
}

Status random_bytes(std::span<unsigned char> out) {
  while (!out.empty()) {
    const ssize_t n = retry_interrupted([&] { return ::getrandom(out.data(), out.size(), 0); });
    if (n < 0) return fail_last();
    out = out.subspan(static_cast<size_t>(n));
  }
  return {};
}

}  // namespace orvel::base::sys
