#include "orvel/base/sys.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/random.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace orvel::base::sys {

ov::Result<PipeEnds> pipe_cloexec() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return ov::fail(ov::last_os_error());
  return PipeEnds{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

ov::Result<UniqueFd> eventfd_cloexec() {
  int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) return ov::fail(ov::last_os_error());
  return UniqueFd(fd);
}

void eventfd_signal(int fd) {
  uint64_t one = 1;
  // A full counter already means "wake up"; nothing else can go wrong here.
  [[maybe_unused]] ssize_t n = ::write(fd, &one, sizeof one);
}

void eventfd_drain(int fd) {
  uint64_t value;
  [[maybe_unused]] ssize_t n = ::read(fd, &value, sizeof value);
}

ov::Result<UniqueFd> dup_above_stdio(int fd) {
  int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (copy < 0) return ov::fail(ov::last_os_error());
  return UniqueFd(copy);
}

ov::Status set_nonblocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return ov::fail(ov::last_os_error());
  return {};
}

bool IoError::would_block() const { return err == EAGAIN || err == EWOULDBLOCK; }
std::string IoError::text() const { return ov::os_error_text(err); }

std::expected<size_t, IoError> read_some(int fd, std::span<char> buffer) {
  for (;;) {
    ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) return std::unexpected(IoError{errno});
  }
}

std::expected<size_t, IoError> write_some(int fd, std::span<const char> bytes) {
  for (;;) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) return std::unexpected(IoError{errno});
  }
}

ov::Result<int> poll_fds(std::span<pollfd> fds, int timeout_ms) {
  for (;;) {
    int n = ::poll(fds.data(), fds.size(), timeout_ms);
    if (n >= 0) return n;
    if (errno != EINTR) return ov::fail(ov::last_os_error());
  }
}

ov::Result<UniqueFd> pidfd_open(pid_t pid) {
  long fd = ::syscall(SYS_pidfd_open, pid, 0);
  if (fd < 0) return ov::fail(ov::last_os_error());
  // pidfd_open sets close-on-exec by itself.
  return UniqueFd(static_cast<int>(fd));
}

ov::Status pidfd_send_signal(int pidfd, int sig) {
  if (::syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0) != 0) return ov::fail(ov::last_os_error());
  return {};
}

ov::Status random_bytes(std::span<unsigned char> out) {
  while (!out.empty()) {
    ssize_t n = ::getrandom(out.data(), out.size(), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return ov::fail(ov::last_os_error());
    out = out.subspan(static_cast<size_t>(n));
  }
  return {};
}

}  // namespace orvel::base::sys
