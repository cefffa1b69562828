#include "signin/signin_log.h"

#include <unistd.h>

#include <string>

#include "orvel/base/sys.h"

namespace orvel {

void signin_log(std::string_view message) {
  // One write per line, so lines of concurrent tasks do not interleave.
  std::string line = "[orvel-signin] ";
  line += message;
  line += '\n';
  // Nowhere to report a log line that could not be written.
  [[maybe_unused]] auto written = base::sys::write_all(STDERR_FILENO, line);
}

}  // namespace orvel
