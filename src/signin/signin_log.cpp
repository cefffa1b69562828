#include "signin/signin_log.h"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace orvel {

void signin_log(std::string_view message) {
  // One write per line, so lines of concurrent tasks do not interleave.
  std::string line = "[orvel-signin] ";
  line += message;
  line += '\n';
  size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace orvel
