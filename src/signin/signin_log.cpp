/*
 * Puts the fixed prefix before each message and hands the base logger one string.
 */
#include "signin/signin_log.h"

#include <string>

#include "orvel/base/log.h"

namespace orvel {

void signin_log(std::string_view message) { base::log_line("[orvel-signin] " + std::string(message)); }

}  // namespace orvel
