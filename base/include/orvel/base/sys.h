// System calls wrapped once. A failure is an Error that keeps its errno, so a caller can
// tell EEXIST from the rest and still hand the text ("<description> (os error N)") on.
// EINTR is retried here and nowhere else. The file calls are in sys_files.h, folder
// listings in sys_dir.h.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "orvel/base/result.h"
#include "orvel/base/unique_fd.h"

namespace orvel::base::sys {

struct Error {
  int code = 0;
  // errno, read at the call.
  static Error last() { return Error{errno}; }
  bool would_block() const;
  // Exactly ov::os_error_text(code).
  std::string text() const;
  bool operator==(const Error&) const = default;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail_last() { return std::unexpected(Error::last()); }

// Runs `call` again for as long as it fails (a negative answer) with EINTR.
template <class Call>
auto retry_interrupted(Call&& call) {
  for (;;) {
    auto answer = call();
    if (answer >= 0 || errno != EINTR) return answer;
  }
}

// A pipe whose two ends are close-on-exec: {read, write}.
struct PipeEnds {
  UniqueFd read;
  UniqueFd write;
};
[[nodiscard]] Result<PipeEnds> pipe_cloexec();

// A non-blocking, close-on-exec eventfd used to wake a poll loop.
[[nodiscard]] Result<UniqueFd> eventfd_cloexec();
void eventfd_signal(int fd);
void eventfd_drain(int fd);

// A copy of `fd` numbered 3 or above, close-on-exec, so it never lands on a standard
// stream in a child.
[[nodiscard]] Result<UniqueFd> dup_above_stdio(int fd);
[[nodiscard]] Status set_nonblocking(int fd);

// Bytes read (0 at end of file). EAGAIN comes back as an error with `would_block` set.
[[nodiscard]] Result<size_t> read_some(int fd, std::span<char> buffer);
[[nodiscard]] Result<size_t> write_some(int fd, std::span<const char> bytes);
// Writes every byte, repeating partial writes; a write that takes nothing is EIO.
[[nodiscard]] Status write_all(int fd, std::string_view bytes);

// poll(2); the number of ready descriptors.
[[nodiscard]] Result<int> poll_fds(std::span<pollfd> fds, int timeout_ms);

// waitpid(2): the pid reaped, or 0 when WNOHANG found it still running.
[[nodiscard]] Result<pid_t> wait_pid(pid_t pid, int& status, int options = 0);

// flock(2) on `fd` with `operation` (LOCK_EX, LOCK_NB, ...).
[[nodiscard]] Status lock_file(int fd, int operation);

// A descriptor that becomes readable when process `pid` exits.
[[nodiscard]] Result<UniqueFd> pidfd_open(pid_t pid);
[[nodiscard]] Status pidfd_send_signal(int pidfd, int sig);

// Fills `out` from the kernel's random source (getrandom(2)), fit for secrets.
[[nodiscard]] Status random_bytes(std::span<unsigned char> out);

}  // namespace orvel::base::sys

namespace ov {

// So that OV_TRY and OV_TRY_STATUS hand a system error on as its text.
inline std::unexpected<std::string> fail(orvel::base::sys::Error error) { return fail(error.text()); }

}  // namespace ov
