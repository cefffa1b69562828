// System calls wrapped once: errno becomes the error text ("<description> (os error N)").
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "orvel/base/result.h"
#include "orvel/base/unique_fd.h"

namespace orvel::base::sys {

// A pipe whose two ends are close-on-exec: {read, write}.
struct PipeEnds {
  UniqueFd read;
  UniqueFd write;
};
ov::Result<PipeEnds> pipe_cloexec();

// A non-blocking, close-on-exec eventfd used to wake a poll loop.
ov::Result<UniqueFd> eventfd_cloexec();
void eventfd_signal(int fd);
void eventfd_drain(int fd);

// A copy of `fd` numbered 3 or above, close-on-exec, so it never lands on a standard
// stream in a child.
ov::Result<UniqueFd> dup_above_stdio(int fd);
ov::Status set_nonblocking(int fd);

// Bytes read (0 at end of file); EINTR is retried. EAGAIN comes back as an error value
// with `would_block` set.
struct IoError {
  int err = 0;
  bool would_block() const;
  std::string text() const;
};
std::expected<size_t, IoError> read_some(int fd, std::span<char> buffer);
std::expected<size_t, IoError> write_some(int fd, std::span<const char> bytes);

// poll(2), retried on EINTR; returns the number of ready descriptors.
ov::Result<int> poll_fds(std::span<pollfd> fds, int timeout_ms);

// A descriptor that becomes readable when process `pid` exits.
ov::Result<UniqueFd> pidfd_open(pid_t pid);
ov::Status pidfd_send_signal(int pidfd, int sig);

// Fills `out` from the kernel's random source (getrandom(2)), fit for secrets.
ov::Status random_bytes(std::span<unsigned char> out);

}  // namespace orvel::base::sys
