// Internal: a move-only owner of a file descriptor.
#pragma once

#include <unistd.h>

#include <utility>

namespace orvel::signin::detail {

// Holds at most one descriptor, with -1 for none. Moving leaves -1 in the source, so exactly one
// owner closes it; reset does the same, so a second reset or the destructor does not close it
// again.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : m_fd(fd) {}
  Fd(Fd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }

  int get() const { return m_fd; }
  explicit operator bool() const { return m_fd >= 0; }
  void reset() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
  }

 private:
  int m_fd = -1;
};

}  // namespace orvel::signin::detail
