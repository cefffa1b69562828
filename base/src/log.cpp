#include "orvel/base/log.h"

#include <unistd.h>

#include <mutex>

#include "orvel/base/sys.h"

namespace orvel::base {

void log_line(std::string_view text) {
  std::string line(text);
  line += '\n';
  static std::mutex* mutex = new std::mutex;  // never destroyed: threads log until the end
  std::lock_guard lock(*mutex);
  ov::ignore(sys::write_all(STDERR_FILENO, line), "nowhere to write: the line is lost");
}

void log(std::string_view room, std::string_view text) {
  std::string line(room);
  line += ": ";
  line += text;
  log_line(line);
}

}  // namespace orvel::base
