// The start-time renewal of the shared session: under the lock, refresh the stored
// refresh token with the platform, store the renewed record and mint a hand-off ticket.
#pragma once

#include <optional>
#include <string_view>

#include "orvel/signin/context.h"

namespace orvel {

enum class StartSigninReason { NoRecord = 0, Refused = 1, Offline = 2, Busy = 3, NoVault = 4 };

std::string_view start_signin_reason_word(StartSigninReason reason);

// The flow itself; none on success.
std::optional<StartSigninReason> start_signin_refresh(const signin::SigninContext& ctx);

// Notes the current marker as seen, runs the flow and logs its one line.
void run_start_signin_refresh(const signin::SigninContext& ctx);

}  // namespace orvel
