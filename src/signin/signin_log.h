// Sign-in log lines on standard error: "[orvel-signin] " + message. No line ever carries
// a token, a ticket or a user id.
#pragma once

#include <string_view>

namespace orvel {

void signin_log(std::string_view message);

}  // namespace orvel
