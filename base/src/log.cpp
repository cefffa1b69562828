#include "orvel/base/log.h"

#include <unistd.h>

#include <mutex>
#include <span>

#include "orvel/base/sys.h"

namespace orvel::base {

void log_line(std::string_view text) {
  std::string line(text);
  line += '\n';
  static std::mutex* mutex = new std::mutex;  // never destroyed: threads log until the end
  std::lock_guard lock(*mutex);
  std::span<const char> left(line);
  while (!left.empty()) {
    auto written = sys::write_some(STDERR_FILENO, left);
    if (!written || *written == 0) return;  // nowhere to write: the line is lost
    left = left.subspan(*written);
  }
}

void log(std::string_view room, std::string_view text) {
  std::string line(room);
  line += ": ";
  line += text;
  log_line(line);
}

}  // namespace orvel::base
