#include "orvel/base/result.h"

#include <cerrno>
#include <cstring>

namespace ov {

std::string os_error_text(int err) {
  // The description is the C locale's, whatever locale the process runs in.
  const char* desc = strerrordesc_np(err);
  std::string text = desc ? desc : "Unknown error " + std::to_string(err);
  return text + " (os error " + std::to_string(err) + ")";
}

std::string last_os_error() { return os_error_text(errno); }

}  // namespace ov
