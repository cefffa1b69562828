#include "orvel/signin/enabled.h"

#include "orvel/base/env.h"
#include "orvel/base/text.h"

namespace orvel::signin {

bool shared_signin_enabled() {
  // Unset, or not text: on.
  auto value = base::env_text("ORVEL_SHARED_SIGNIN");
  if (!value) return true;
  return base::trim_white_space(*value) != "0";
}

}  // namespace orvel::signin
