#include "orvel/signin/enabled.h"

#include <cstdlib>
#include <string_view>

#include "orvel/signin/text.h"

namespace orvel::signin {

bool shared_signin_enabled() {
  const char* value = std::getenv("ORVEL_SHARED_SIGNIN");
  if (value == nullptr) return true;
  const std::string_view text(value);
  if (!is_valid_utf8(text)) return true;
  return trim_unicode_white_space(text) != "0";
}

}  // namespace orvel::signin
