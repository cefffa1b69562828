// The framework's error text helpers, so the terminal core's tests build and run without
// the framework's GTK-bound library.
#include <cerrno>
#include <cstring>
#include <string>

#include "ov/result.h"

namespace ov {

std::string os_error_text(int err) {
  const char* desc = strerrordesc_np(err);
  std::string text = desc ? desc : "Unknown error " + std::to_string(err);
  return text + " (os error " + std::to_string(err) + ")";
}

std::string last_os_error() { return os_error_text(errno); }

}  // namespace ov
